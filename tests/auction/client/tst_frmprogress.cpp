// The wait window follows the sale-list download chain step by step and ends full.
#include "auction/client/frmprogress.h"
#include "auction/net/qlxtypes.h"
#include "auction/session/salelistchain.h"

#include <QLabel>
#include <QProgressBar>
#include <QtTest>

class TestFrmProgress : public QObject
{
    Q_OBJECT
private slots:
    void namedParts();
    void followsTheDownloadChain_data();
    void followsTheDownloadChain();
};

void TestFrmProgress::namedParts()
{
    TdfrmProgress w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Bíða..."));
    auto *label = w.findChild<QLabel *>(QStringLiteral("Label1"));
    auto *bar = w.findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
    QVERIFY(label && bar);
    QCOMPARE(label->text(), QStringLiteral("Móttekur sølulista"));
    QVERIFY(label->font().bold());
    QCOMPARE(bar->maximum(), 100);
    w.SetLabel(QStringLiteral("Bíða.."));
    w.SetPosition(50);
    QCOMPARE(label->text(), QStringLiteral("Bíða.."));
    QCOMPARE(bar->value(), 50);
}

void TestFrmProgress::followsTheDownloadChain_data()
{
    QTest::addColumn<bool>("telephone");
    QTest::addColumn<int>("before");  // the bar before the chain ends
    QTest::newRow("full day") << true << 160;
    QTest::newRow("no telephone sale") << false << 110;
}

void TestFrmProgress::followsTheDownloadChain()
{
    QFETCH(bool, telephone);
    QFETCH(int, before);
    TdfrmProgress w;
    w.SetRange(salelisttexts::WaitMaximum, salelisttexts::WaitStep);
    w.show();
    SaleListRequest last;
    SaleListChain chain([&](const SaleListRequest &r) { last = r; });
    chain.NewSaleList();
    bool finished = false;
    // The cap of 40 answers makes a chain that never finishes fail at QVERIFY(finished) instead of
    // looping forever.
    for (int guard = 0; guard < 40 && !finished; ++guard) {
        SaleListChain::Outcome o;
        // Each answer makes the chain send its next request through the callback given at its
        // construction, so the opcode of the last request decides which answer comes next.
        if (last.opcode == tcGetSaleListSortorder)
            o = chain.SortOrderArrived();
        else if (last.opcode == tcGETSaleListTLF2)
            o = chain.TelephoneAnswer(last.step, last.step != 0 || telephone);
        else
            o = chain.FloorAnswer(last.step, true);
        if (o.waitStep)
            w.StepIt();
        // After every answer the bar must equal the chain's count of wait steps times WaitStep, so
        // window and chain agree at each step.
        QCOMPARE(w.Position(), chain.waitSteps() * salelisttexts::WaitStep);
        finished = o.finished;
    }
    QVERIFY(finished);
    QCOMPARE(w.Position(), before);
    w.StepIt(); // a stray step stays at the maximum
    // With no telephone sale the bar stands at 110 and a stray step moves it to 120. On the full
    // day it is already at 160 and stays there.
    QCOMPARE(w.Position(), qMin(before + 10, 160));
    w.Finish();
    QCOMPARE(w.Position(), 160);
}

QTEST_MAIN(TestFrmProgress)
#include "tst_frmprogress.moc"

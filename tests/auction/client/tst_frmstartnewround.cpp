/*
 * Tests the new-round dialog and the quota line picker. OpenNewRoundDialog is modal, so each test
 * registers a whenModal callback first. That callback reads and clicks inside the open window
 * before the call returns. RecordingSender captures the records sent through the session, and
 * ScopedPrompter captures message boxes and answers them. The quota tests build
 * TdfrmQuotaSelectLines directly, fill its tree through lv1() and press btnOk.
 */
#include "auction/client/frmquotaselectlines.h"
#include "auction/client/frmstartnewround.h"
#include "auction/session/sessiondoubles.h"

#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Both helpers find a child by object name and give null when no child has that name, so they are
// used only on names the dialogs are expected to carry.
QLineEdit *edit(QWidget *w, const char *name) { return w->findChild<QLineEdit *>(QLatin1String(name)); }
QPushButton *button(QWidget *w, const char *name) { return w->findChild<QPushButton *>(QLatin1String(name)); }

} // namespace

class tst_FrmStartNewRound : public QObject
{
    Q_OBJECT

private slots:
    void okSendsTheLotAndStaysOpen();
    void goneArticleOffersNoVessels();
    void quotaLinesNeedOneChecked();
    void quotaDialogShowsEveryColumn();
};

void tst_FrmStartNewRound::okSendsTheLotAndStaysOpen()
{
    ScopedPrompter prompter;
    RecordingHost host;
    RecordingSender r;
    RecordedSession session{host, 1};
    session.setSender(r.sender());
    NewRoundMemory memory;
    memory.LineIds = QStringList{"11"};

    NewRoundOpening opening;
    opening.LotText = QStringLiteral("Toskur");
    opening.Price = QStringLiteral("12,50");
    opening.IntervallDown = QStringLiteral("0,50");
    opening.IntervallUp = QStringLiteral("0,25");
    opening.FirstBuyerStops = true;
    opening.Quantity = 800;
    bool stayedOpen = false;
    bool stepUpHidden = false;
    bool drawn = false;
    // The callback runs while the dialog is modal. Pressing btnCancel at its end is what lets
    // OpenNewRoundDialog return. The visibility read right after btnOk shows that Ok sends without
    // closing the window.
    whenModal([&](QWidget *w) {
        stepUpHidden = edit(w, "edtIntervallUp")->isHidden();
        button(w, "btnOk")->click();
        stayedOpen = w->isVisible();
        // The grab is written into a temporary directory that is removed when the callback ends; a
        // successful save shows that the still-open window can be drawn.
        QTemporaryDir shots;
        drawn = w->grab().save(shots.filePath(QStringLiteral("newround.png")));
        button(w, "btnCancel")->click();
    });
    OpenNewRoundDialog(session, memory, nullptr, opening);

    QVERIFY(stepUpHidden);
    QVERIFY(stayedOpen);
    QVERIFY(drawn); // the window draws while it stays open
    // Exactly one record goes out, with header "342 0 0 0", and its payload is read back as a
    // TLotInfo.
    QCOMPARE(r.sent, QStringList{QStringLiteral("342 0 0 0")});
    RecordReader reader(r.payloads.first());
    const TLotInfo lot = TLotInfo::read(reader);
    QCOMPARE(lot.LotText, QStringLiteral("Toskur"));
    // The price typed as "12,50" uses a comma decimal and arrives as 12.5.
    QCOMPARE(lot.PriceBegin, 12.5);
    QCOMPARE(lot.StopPrice, 0.0); // the stop price shown was 0,00
    QVERIFY(lot.FirstBuyerStops);
    QCOMPARE(lot.Quantity, 800.0);
    QVERIFY(memory.LineIds.isEmpty()); // no vessels were checked in this round
    QVERIFY(prompter->seen.isEmpty());
}

void tst_FrmStartNewRound::goneArticleOffersNoVessels()
{
    RecordingHost host;
    RecordedSession session{host, 1}; // no sale list: the remembered article is not there
    // The memory holds article key {0, -1, 3} and two line ids. The session has no sale list to
    // find that article in, so the ships panel is hidden while the lot text passes through
    // unchanged.
    NewRoundMemory memory{NewRoundArticleKey{0, -1, 3}, QStringList{"21", "31"}};
    NewRoundOpening opening;
    opening.Article = memory.Article;
    opening.LineIds = memory.LineIds;
    opening.ShowShips = true;
    opening.LotText = QStringLiteral("Toskur (2 bátar)");
    QString lotText;
    bool shipsHidden = false;
    whenModal([&](QWidget *w) {
        lotText = edit(w, "edtLot")->text();
        shipsHidden = w->findChild<QWidget *>(QStringLiteral("panShips"))->isHidden();
        button(w, "btnCancel")->click();
    });
    OpenNewRoundDialog(session, memory, nullptr, opening);
    QVERIFY(shipsHidden);
    QCOMPARE(lotText, QStringLiteral("Toskur (2 bátar)"));
}

void tst_FrmStartNewRound::quotaLinesNeedOneChecked()
{
    ScopedPrompter prompter;
    // Ok is queued as the answer to the warning. The first click, with the only row unchecked,
    // warns and leaves the dialog open; after the row is checked, the second click accepts and
    // hides it.
    prompter->answer(mrOk);
    TdfrmQuotaSelectLines dialog;
    auto *row = new QTreeWidgetItem(dialog.lv1(), QStringList{"Makrelur", "1.000", "9,00", ""});
    row->setCheckState(0, Qt::Unchecked);
    dialog.show();
    button(&dialog, "btnOk")->click();
    QCOMPARE(prompter->lastText(), QStringLiteral("Vel í minstalagi eina linju"));
    QVERIFY(dialog.isVisible());
    row->setCheckState(0, Qt::Checked);
    button(&dialog, "btnOk")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

// The holder picks the lines by price and remark: the dialog opens wide enough for every column
// to show whole, without scrolling.
void tst_FrmStartNewRound::quotaDialogShowsEveryColumn()
{
    TdfrmQuotaSelectLines dialog;
    // One row carries a long remark, so the widths are checked against the widest text a column
    // must hold.
    for (const QStringList &cells : {QStringList{"Makrelur", "412.000", "9,00", "Góður fiskur, frá Norðborg TN 320"},
                                     QStringList{"Makrelur", "1.000", "10,25", "Smærri"}})
        (new QTreeWidgetItem(dialog.lv1(), cells))->setCheckState(0, Qt::Checked);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget *lv = dialog.lv1();
    // A scroll range of 0 means nothing is cut off sideways. Below, each column's right edge must
    // lie within the viewport, and each cell's text must be strictly narrower than its column.
    QCOMPARE(lv->horizontalScrollBar()->maximum(), 0);
    const QFontMetrics metrics(lv->font());
    for (int c = 0; c < lv->columnCount(); ++c) {
        QVERIFY2(lv->columnViewportPosition(c) + lv->columnWidth(c) <= lv->viewport()->width(),
                 qPrintable(lv->headerItem()->text(c)));
        for (int r = 0; r < lv->topLevelItemCount(); ++r)
            QVERIFY2(metrics.horizontalAdvance(lv->topLevelItem(r)->text(c)) < lv->columnWidth(c),
                     qPrintable(lv->topLevelItem(r)->text(c)));
    }
}

QTEST_MAIN(tst_FrmStartNewRound)
#include "tst_frmstartnewround.moc"

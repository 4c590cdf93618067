// The main window's side of the day's sale lists against the stand-in auction server: the panels
// of the download, the lot list and purchases list hidden in a mackerel sale for all but the
// auction holder and accounting, the purchases list as it draws, and the chooser of a day's
// purchase log.
#include "auction/client/cliMain.h"
#include "clientprogram.h"
#include "auction/client/frmselectboughtfiles.h"
#include "auction/client/lbbought.h"

#include "shared/prompt.h"
#include "standins/auction_server/auctionserver.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"
#include "support/ui/scriptedlogin.h"

#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

namespace {

enum Day { FullDay, NoSale, MackerelDay };

AuctionScenario scenarioOf(Day day)
{
    QString error;
    auto s = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
    if (!s)
        qFatal("demo scenario: %s", qPrintable(error));
    s->terms.clear(); // the buyer's terms window is another test's
    if (day == MackerelDay)
        s->telephoneSale->sale.insert(QStringLiteral("MackerelSale"), true);
    if (day == NoSale) {
        s->telephoneSale.reset();
        s->floorSale.reset();
    }
    return *s;
}

// A main window logged in to a stand-in server that holds the day.
struct Window
{
    ProgramFolder folder;
    std::unique_ptr<AuctionServer> server;
    ClientProgram main;

    Window(Day day, ScriptedLogin &login, const QString &user, const QString &password)
    {
        login.entries << LoginProvider::Entry{user, password, user == QLatin1String("512")};
        server = std::make_unique<AuctionServer>(scenarioOf(day));
        QString error;
        if (!server->start(0, &error))
            qFatal("server: %s", qPrintable(error));
        fixtures::writeAll(folder.file("Bidmoor.ini"),
                           QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(server->port()).toLatin1());
        main = ClientProgram(false, folder.path());
    }

    // Waits until the download is over and its wait window closed.
    bool downloaded()
    {
        return fixtures::waitFor([this] { return main->Session()->saleLists().downloaded() && !main->SaleListWaitWindow(); },
                                 15000);
    }

    template <class T>
    T *child(const char *name) const
    {
        return main->findChild<T *>(QLatin1String(name));
    }
};

// The list's messages, newest first: the lines of each group joined again, with their colour.
QList<QPair<QString, PurchaseColour>> messages(const QAbstractItemModel *model)
{
    QList<QPair<QString, PurchaseColour>> out;
    QVariant group;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex i = model->index(r, 0);
        if (out.isEmpty() || i.data(PurchaseListModel::GroupRole) != group)
            out.append({QString(), PurchaseColour(i.data(PurchaseListModel::ColourRole).toInt())});
        group = i.data(PurchaseListModel::GroupRole);
        out.last().first += i.data().toString();
    }
    return out;
}

QString shownText(const QLabel *l) { return l->isVisibleTo(l->window()) ? l->text() : QStringLiteral("(hidden)"); }

} // namespace

class SaleListWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir configHome;
    ScopedPrompter prompter;
    ScopedExit exitSeam;
    ScopedDesktop desktop;
    ScriptedLogin login;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
        LoginProvider::setCurrent(&login);
    }
    void cleanupTestCase() { LoginProvider::setCurrent(nullptr); }
    void init()
    {
        prompter.get() = ScriptedPrompter();
        login = ScriptedLogin();
    }

    void panelsAndListsByDayAndRole_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("listsShown");
        QTest::addColumn<QString>("telephonePanel"); // "(hidden)" when the sale list covers it
        QTest::addColumn<QString>("floorPanel");

        const QString hidden = QStringLiteral("(hidden)");
        QTest::newRow("full day, buyer") << int(FullDay) << "101" << "keyp101" << true << hidden << hidden;
        QTest::newRow("mackerel sale, buyer") << int(MackerelDay) << "101" << "keyp101" << false << hidden << hidden;
        QTest::newRow("mackerel sale, seller") << int(MackerelDay) << "512" << "selj512" << false << hidden << hidden;
        QTest::newRow("mackerel sale, auction holder") << int(MackerelDay) << "1" << "uppbod" << true << hidden
                                                       << hidden;
        QTest::newRow("no sale at all") << int(NoSale) << "101" << "keyp101" << true << salelisttexts::NoTelephoneSale
                                        << salelisttexts::NoFloorSale;
    }

    void panelsAndListsByDayAndRole()
    {
        QFETCH(int, day);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, listsShown);
        QFETCH(QString, telephonePanel);
        QFETCH(QString, floorPanel);

        Window w(Day(day), login, user, password);
        // While the floor download runs, its panel tells which step is under way.
        QStringList floorCaptions;
        connect(&w.main->Session()->saleLists(), &SessionSaleLists::saleListPanelsChanged, this, [&] {
            auto *floor = w.child<QLabel>("panGOLVLots");
            if (floor->isVisibleTo(w.main.get()) && !floor->text().isEmpty() && !floorCaptions.contains(floor->text()))
                floorCaptions << floor->text();
        });
        QVERIFY(w.downloaded());
        QVERIFY(w.main->isVisible());

        QCOMPARE(shownText(w.child<QLabel>("panTLFLots_2")), telephonePanel);
        QCOMPARE(shownText(w.child<QLabel>("panGOLVLots")), floorPanel);
        if (day != NoSale) {
            QCOMPARE(floorCaptions.size(), 10);
            QCOMPARE(floorCaptions.first(), QStringLiteral("Heintar partí..."));
        }
        auto *lots = w.child<QTreeView>("lvLots");
        auto *bought = w.child<PurchaseListView>("lbBought");
        QVERIFY(lots && bought);
        QCOMPARE(lots->isVisibleTo(w.main.get()), listsShown);
        QCOMPARE(bought->isVisibleTo(w.main.get()), listsShown);
        QCOMPARE(shownText(w.child<QLabel>("panLots")),
                 listsShown ? QStringLiteral("(hidden)") : QStringLiteral("Boðrundir eru ikki tøkar tá makrel søla er."));
        QCOMPARE(shownText(w.child<QLabel>("panBought")),
                 listsShown ? QStringLiteral("(hidden)") : QStringLiteral("Skrásett keyp eru ikki tøk tá makrel søla er."));
        QCOMPARE(prompter->unexpected, 0);
    }

    // A line after a quiet spell is drawn at once; the lines of a burst wait for the spacing to
    // end, and the list is drawn again then (it never stays undrawn).
    void purchasesListDrawsABurstTogether()
    {
        PurchaseListModel model;
        PurchaseListView view(&model);
        view.show();
        model.Add(QStringLiteral("first"), 1, 400, true);
        QVERIFY(view.updatesEnabled());
        model.Add(QStringLiteral("second"), 1, 400, true);
        model.Add(QStringLiteral("third"), 1, 400, true);
        QVERIFY(!view.updatesEnabled());
        QVERIFY(fixtures::waitFor([&] { return view.updatesEnabled(); }, PurchaseListView::RepaintSpacingMs * 10));
        QCOMPARE(model.rowCount(), 3);
    }

    // A line breaks at the first blank or comma after round(width / 6.67) characters of the list's
    // width: after the 100th in a list 667 pixels wide, after the 61st in one of 410. The list's
    // font is one in which the lines of a busy day, so wrapped, show whole beside the scroll bar.
    void purchasesListWrapsAtItsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("chars");
        QTest::newRow("667 px, after the 100th character") << 667 << 100;
        QTest::newRow("410 px, after the 61st character") << 410 << 61;
    }
    void purchasesListWrapsAtItsWidth()
    {
        QFETCH(int, width);
        QFETCH(int, chars);
        PurchaseListModel model;
        PurchaseListView view(&model);
        view.resize(width, 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Words of four letters and a blank: the first piece ends at the first blank after the
        // count; the blank at the count itself (the 100th) does not end it.
        QString words;
        while (words.size() < 3 * chars)
            words += QStringLiteral("Upsi ");
        model.Add(words, PurchaseNew, true);
        QCOMPARE(model.index(0, 0).data().toString(), words.left((chars / 5 + 1) * 5));

        const QStringList day{
            QStringLiteral("*Toskur (Sjúrðarberg - KG 690): Jóan við Á 1.500 kg á 12,50 kr fyri bát "),
            QStringLiteral("*Hýsa (Sjúrðarberg - KG 690): Sjúrður Hansen 1.300 kg á 15,25 kr --> Rógvi Joensen "
                           "1.300 kg á 15,75 kr Onkur viðmerking her"),
            QStringLiteral("*Toskur,Hýsa,Upsi,Kalvi (Tórshavn,Klaksvík): Jóan við Á keypti linju: "
                           "5,6,7,8,9,10,11,12,13 (12.500 kg) fyri: 12,50 kr. (broyting)"),
        };
        for (int i = 0; i < 3; ++i)
            for (const QString &text : day)
                model.Add(text, PurchaseChanged, true);
        QTRY_VERIFY(view.verticalScrollBar()->isVisible());
        QVERIFY(view.font().bold());
        const QFontMetricsF metrics(view.font());
        for (int r = 0; r < model.rowCount(); ++r) {
            const QString line = model.index(r, 0).data().toString();
            QVERIFY2(metrics.horizontalAdvance(line.trimmed()) + PurchaseListView::TextIndent <= view.viewport()->width(),
                     qPrintable(line));
        }
        QTRY_VERIFY(view.updatesEnabled()); // the burst is drawn
        if (qEnvironmentVariableIsSet("BIDMOOR_SHOTS")) {
            // In a folder of this run's own, kept for the one who asked to look.
            QTemporaryDir shots;
            shots.setAutoRemove(false);
            const QString shot = shots.filePath(QStringLiteral("purchases-%1.png").arg(width));
            QVERIFY(view.grab().save(shot));
            qInfo("%s", qPrintable(shot));
        }
    }

    // Purchases arrive and a new sale list is announced: the list shows the messages newest on
    // top, each in its colour, wrapped to the list's width, the banner between empty lines.
    void purchasesListDrawsTheMessages()
    {
        Window w(FullDay, login, QStringLiteral("101"), QStringLiteral("keyp101"));
        QVERIFY(w.downloaded());
        auto *list = w.child<PurchaseListView>("lbBought");
        QVERIFY(list && list->isVisible());
        QVERIFY(list->font().bold());
        QCOMPARE(list->sizeHintForRow(0), -1); // empty until the first message
        QVERIFY(w.server->sendTelephonePurchase(
            1, QJsonObject{{"Id", 5999}, {"LineId", 1001}, {"BuyerNo", 101}, {"BuyerName", "Jóan við Á"},
                           {"Qty", 500}, {"Price", 20.5}, {"BasePrice", 0}, {"Note", ""}}));
        QVERIFY(w.server->sendTelephonePurchase(
            0, QJsonObject{{"Id", 5002}, {"LineId", 1002}, {"BuyerNo", 102}, {"BuyerName", "Sjúrður Hansen"},
                           {"Qty", 1300}, {"Price", 15.25}, {"BasePrice", 0}, {"Note", ""}}));
        QAbstractItemModel *model = list->model();
        QVERIFY(fixtures::waitFor([&] { return messages(model).size() >= 2; })); // a message may wrap over rows
        QCOMPARE(list->sizeHintForRow(0), PurchaseListView::ItemHeight);

        // Newest on top: the deletion in red, then the purchase (marked: it is this buyer's) in green.
        const QModelIndex top = model->index(0, 0);
        QCOMPARE(messages(model),
                 (QList<QPair<QString, PurchaseColour>>{
                     {"Hýsa (Sjúrðarberg - KG 690): Sjúrður Hansen 1.300 kg á 15,25 kr", PurchaseColour::Red},
                     {"*Toskur (Sjúrðarberg - KG 690): Jóan við Á 500 kg á 20,50 kr ", PurchaseColour::Green}}));
        // The list draws each line in its colour on white.
        const QImage shot = list->viewport()->grab().toImage();
        const QRect topRow = list->visualRect(top);
        QSet<QRgb> colours;
        for (int x = topRow.left(); x < topRow.right(); ++x)
            for (int y = topRow.top(); y <= topRow.bottom(); ++y)
                colours.insert(shot.pixel(x, y) & 0xFFFFFF);
        QVERIFY(colours.contains(0xFFFFFF));
        QVERIFY(std::any_of(colours.begin(), colours.end(), [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; }));

        if (qEnvironmentVariableIsSet("BIDMOOR_SHOTS"))
            w.main->grab().save(QStringLiteral("/tmp/salelists_buyer_wide.png"));

        // A narrow list wraps the next message into more lines.
        const int before = model->rowCount();
        list->setFixedWidth(120);
        w.server->replaceSaleDay(w.server->scenario().telephoneSale, w.server->scenario().floorSale);
        QVERIFY(fixtures::waitFor([&] { return model->rowCount() == before + 3; }));
        QCOMPARE(model->index(1, 0).data().toString(), salelisttexts::NewSaleListBanner);
        QCOMPARE(PurchaseColour(model->index(1, 0).data(PurchaseListModel::ColourRole).toInt()), PurchaseColour::Maroon);
        QVERIFY(w.downloaded());
        QVERIFY(w.server->sendTelephonePurchase(
            1, QJsonObject{{"Id", 6000}, {"LineId", 1004}, {"BuyerNo", 103}, {"BuyerName", "Rógvi Joensen"},
                           {"Qty", 800}, {"Price", 11}, {"BasePrice", 0}, {"Note", ""}}));
        QVERIFY(fixtures::waitFor([&] { return model->rowCount() > before + 3; }));
        QCOMPARE(messages(model).first(),
                 (QPair<QString, PurchaseColour>{"Upsi (Norðborg - TN 320): Rógvi Joensen 800 kg á 11,00 kr ",
                                                 PurchaseColour::Green}));
        QVERIFY(model->rowCount() > before + 4); // more than one line for the message
        QCOMPARE(prompter->unexpected, 0);
        if (qEnvironmentVariableIsSet("BIDMOOR_SHOTS"))
            w.main->grab().save(QStringLiteral("/tmp/salelists_buyer.png"));
    }

    // The chooser lists the days' logs newest first, leaves out what is not a day's log, and
    // closes with OK only with a day chosen.
    void logChooser()
    {
        QTemporaryDir dir;
        for (const char *name : {"20240102.xml", "20240103.XML", "notes.txt", "kopi.xml", "20241399.xml"})
            fixtures::writeAll(dir.filePath(QLatin1String(name)), "<?xml version=\"1.0\"?><log/>");
        TdfrmSelectBoughtFiles chooser(dir.path());
        QCOMPARE(chooser.windowTitle(), QStringLiteral("Vel log frá ávísum søludegi"));
        QTreeWidget *lv1 = chooser.List();
        QCOMPARE(lv1->headerItem()->text(0), QStringLiteral("Søludagur"));

        // OK without a row says so and stays open; then a row and OK.
        prompter->answer(mrOk);
        whenModal([](QWidget *w) {
            auto *list = w->findChild<QTreeWidget *>(QStringLiteral("lv1"));
            QCOMPARE(list->topLevelItemCount(), 2);
            QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("03-01-2024"));
            QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("02-01-2024"));
            auto *ok = w->findChild<QPushButton *>(QStringLiteral("btnOK"));
            ok->click();
            QVERIFY(w->isVisible());
            list->setCurrentItem(list->topLevelItem(0));
            ok->click();
        });
        QVERIFY(chooser.Execute());
        QCOMPARE(chooser.SelectedFile(), QStringLiteral("20240103.XML"));
        QCOMPARE(chooser.SelectedPath(), dir.filePath(QStringLiteral("20240103.XML")));
        QCOMPARE(prompter->seen.size(), 1);
        QCOMPARE(prompter->seen.first().caption, QStringLiteral("Feilboð"));
        QCOMPARE(prompter->seen.first().text, QStringLiteral("Vel ein linju fyrst"));

        // Angra: nothing chosen.
        whenModal([](QWidget *w) { w->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click(); });
        QVERIFY(!chooser.Execute());
    }
};

QTEST_MAIN(SaleListWindow)
#include "tst_salelistwindow.moc"

// The auction holder starts bid rounds from the sale-list frame's trees; the trees' hints and the
// expanding by colour. First on a small day with the main window's part played by the test, then
// against the stand-in auction server: Enter on a sale line opens the dialog, the server's 342
// closes it and the round runs; Enter during a running round resets it without a winner window;
// F3 after the sale list was rebuilt offers the vessels of the last round again.
#include "auction/client/auctionclock.h"
#include "auction/client/cliMain.h"
#include "clientprogram.h"
#include "auction/client/frmquotaselectlines.h"
#include "auction/client/frmstartnewround.h"
#include "auction/client/hintwindow.h"
#include "auction/client/salelistframe.h"
#include "auction/client/terms.h"
#include "auction/client/winnerform.h"

#include "standins/auction_server/auctionserver.h"
#include "auction/net/qlxprotocol.h"

#include "support/children.h"
#include "support/fixtures.h"
#include "support/saleday.h"
#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"
#include "support/ui/scriptedlogin.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Species 3 in two landings of 12000 kg (8000 kg of the first sold), sampled species 2, species 4
// sold out, species 6 on the floor (a parti of two landing lines), species 1 the main species.
std::unique_ptr<SaleData> smallDay(bool mackerel)
{
    SaleDayBuilder b;
    b.mackerel = mackerel;
    b.landing(1, QStringLiteral("Nakkur"), 1, QStringLiteral("Tórshavn"));
    b.line(11, 1, 1, 1000, true, 10);
    b.line(12, 1, 2, 500).Sampled = true;
    b.detail(12, 3, 60, 1);
    b.line(14, 1, 3, 12000, false, 5).LineRemark = QStringLiteral("A");
    b.line(15, 1, 4, 400);
    b.line(16, 1, 5, 100, true, 4);
    b.landing(2, QStringLiteral("Tindur"), 2, QStringLiteral("Klaksvík"));
    b.line(24, 2, 3, 12000, false, 7).LineRemark = QStringLiteral("B");
    b.purchase(14, 7, 8000, 9);
    b.purchase(15, 7, 400, 3);
    b.avr(71, 1, 600, QStringLiteral("Bátur A"), 1);
    b.avr(72, 1, 601, QStringLiteral("Bátur B"), 1);
    b.parti(2, 2, {{72, 6, 250}});
    b.parti(3, 3, {{71, 6, 100}, {72, 6, 50}}, 8, 11);
    return b.build();
}

// The frame over the small day, with the main window's side recorded.
struct Frame
{
    std::unique_ptr<SaleData> data;
    TOUser user;
    std::unique_ptr<TfrmMergedSalelist> frame;
    QStringList calls; // "reset", then "open <lot text>"
    QList<NewRoundOpening> opened;
    bool running = false;

    explicit Frame(bool mackerel = false, UserRole role = UserRole::AuctionHolder) : data(smallDay(mackerel))
    {
        user.UserNo = 1;
        user.Role = qint32(role);
        SaleListSource source;
        source.sale = [this]() -> const SaleData * { return data.get(); };
        source.user = [this]() -> const TOUser * { return &user; };
        frame = std::make_unique<TfrmMergedSalelist>(source);
        NewRoundHost host;
        host.counterRunning = [this] { return running; };
        host.resetRunningRound = [this] { calls << QStringLiteral("reset"); };
        host.intervallPrice = [](qint32 fishId) -> std::optional<TIntervallPrice> {
            if (fishId != 1)
                return std::nullopt;
            TIntervallPrice p;
            p.Key = 1;
            p.PriceBegin = 24;
            p.IntervallDown = 0.5;
            p.IntervallUp = 0.25;
            p.FirstBuyerStops = true;
            return p;
        };
        host.openDialog = [this](const NewRoundOpening &o) {
            calls << QStringLiteral("open ") + o.LotText;
            opened << o;
        };
        frame->SetNewRoundHost(host);
        frame->SetMackerelSale(mackerel);
        frame->Refresh();
        frame->resize(900, 600);
        frame->show();
        frame->activateWindow();
        if (!QTest::qWaitForWindowActive(frame.get()))
            qWarning("the frame did not become active");
    }
    QTreeView *tree(const char *name) const { return support::child<QTreeView>(frame.get(), name); }
    // Selects the node of the key in its tree (main species "m...", else the sale list), focused.
    QTreeView *select(const QString &key)
    {
        const bool main = key.startsWith(QLatin1Char('m'));
        QTreeView *view = tree(main ? "tvMainSpiec" : "tvSaleList");
        SaleTreeModel *model = main ? frame->MainModel() : frame->SaleListModel();
        support::child<QTabWidget>(frame.get(), "PageControl1")->setCurrentWidget(view->parentWidget());
        view->setFocus();
        const QModelIndex index = model->IndexOfKey(key);
        if (!index.isValid())
            qWarning("no node %s", qPrintable(key));
        view->scrollTo(index);
        view->setCurrentIndex(index);
        return view;
    }
    void enterOn(const QString &key) { QTest::keyClick(select(key), Qt::Key_Return); }
    QString hint() const
    {
        const TdfrmCustomHint *h = TdfrmCustomHint::OpenHint(frame.get());
        return h ? h->Text() : QStringLiteral("(none)");
    }
};

AuctionScenario demoScenario()
{
    QString error;
    auto s = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
    if (!s)
        qFatal("demo scenario: %s", qPrintable(error));
    return *s;
}

// The first node whose key ends so.
QString keyEnding(const SaleTreeModel &model, const QString &end, const QModelIndex &parent = {})
{
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        if (model.Key(index).endsWith(end))
            return model.Key(index);
        if (const QString below = keyEnding(model, end, index); !below.isEmpty())
            return below;
    }
    return {};
}

} // namespace

class SaleListRounds : public QObject
{
    Q_OBJECT

    ScopedPrompter m_prompter;
    ScopedExit m_exit;
    ScriptedLogin m_login;
    QTemporaryDir m_configHome;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_configHome.path().toUtf8());
        LoginProvider::setCurrent(&m_login);
    }
    void init()
    {
        m_prompter.get() = ScriptedPrompter();
        m_login = ScriptedLogin();
    }
    void cleanupTestCase() { LoginProvider::setCurrent(nullptr); }

    void enterOpensTheDialog_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("lotText");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("mainSpecies");
        QTest::addColumn<bool>("firstBuyerStops");
        QTest::addColumn<double>("stopPrice");

        QTest::newRow("main line: interval price, no stop price")
            << "m1/l11" << "Fiskur 1 Nakkur (høvuðsfiskaslag)" << "24,00" << true << true << 0.0;
        QTest::newRow("sale line: its minimum price stops the counter")
            << "b1/a3/t/p1/l14" << "Fiskur 3 (Nakkur - VN)" << "" << false << false << 5.0;
        QTest::newRow("article: the lowest minimum price left") << "b1/a3" << "Fiskur 3" << "" << false << false << 5.0;
    }

    void enterOpensTheDialog()
    {
        QFETCH(QString, key);
        QFETCH(QString, lotText);
        QFETCH(QString, price);
        QFETCH(bool, mainSpecies);
        QFETCH(bool, firstBuyerStops);
        QFETCH(double, stopPrice);

        Frame f;
        f.enterOn(key);
        QCOMPARE(f.calls, QStringList{"open " + lotText});
        const NewRoundOpening &o = f.opened.first();
        QCOMPARE(o.Price, price);
        QCOMPARE(o.MainSpecies, mainSpecies);
        QCOMPARE(o.FirstBuyerStops, firstBuyerStops);
        QCOMPARE(o.StopPrice, stopPrice);
        QVERIFY(!o.ShowShips);

        // A double click is Enter on the tree clicked.
        QTreeView *view = f.select(key);
        emit view->doubleClicked(view->currentIndex());
        QCOMPARE(f.calls.size(), 2);
        QCOMPARE(f.calls.last(), f.calls.first());
    }

    // Only the auction holder opens rounds; the Enter is swallowed for everybody.
    void othersOpenNothing()
    {
        Frame f(false, UserRole::Buyer);
        QTreeView *view = f.select(QStringLiteral("b1/a3"));
        QVERIFY(!view->isExpanded(view->currentIndex()));
        f.enterOn(QStringLiteral("b1/a3"));
        f.enterOn(QStringLiteral("m1/l11"));
        QVERIFY(f.calls.isEmpty());
    }

    void soldOutAsksFirst()
    {
        Frame f;
        m_prompter->answer(mrNo);
        f.enterOn(QStringLiteral("b1/a4/t/p1/l15"));
        QVERIFY(f.calls.isEmpty());
        m_prompter->answer(mrYes);
        f.enterOn(QStringLiteral("b1/a4/t/p1/l15"));
        QCOMPARE(f.calls, QStringList{"open Fiskur 4 (Nakkur - VN)"});
        QCOMPARE(m_prompter->seen.size(), 2);
        QCOMPARE(m_prompter->seen.last().text, QStringLiteral("Øll linjan er seld, vil tú byrja nýggja boðrundu allíkavæl?"));
    }

    // While the counter runs, Enter resets the round before the dialog opens.
    void enterWhileTheCounterRunsResetsFirst()
    {
        Frame f;
        f.running = true;
        f.enterOn(QStringLiteral("b1/a3/t/p2/l24"));
        QCOMPARE(f.calls, (QStringList{"reset", "open Fiskur 3 (Tindur - VN)"}));
        f.running = false;
        f.enterOn(QStringLiteral("b1/a3/t/p2/l24"));
        QCOMPARE(f.calls.size(), 3);
    }

    // A mackerel-sale article: the lines left are offered; the checked ones make the lot.
    void mackerelArticleThroughTheQuotaDialog()
    {
        Frame f(true);
        QStringList rows;
        whenModal([&](QWidget *w) {
            auto *quota = qobject_cast<TdfrmQuotaSelectLines *>(w);
            QVERIFY(quota);
            QTreeWidget *lv = quota->lv1();
            for (int i = 0; i < lv->topLevelItemCount(); ++i) {
                QTreeWidgetItem *item = lv->topLevelItem(i);
                rows << item->text(0) + "|" + item->text(1) + "|" + item->text(2) + "|" + item->text(3)
                            + (item->checkState(0) == Qt::Checked ? "|x" : "|.");
            }
            lv->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
            support::child<QPushButton>(quota, "btnOk")->click();
        });
        f.enterOn(QStringLiteral("b1/a3"));
        QCOMPARE(rows, (QStringList{"Fiskur 3|12.000|5,00|A|x", "Fiskur 3|12.000|7,00|B|x"}));
        QCOMPARE(f.calls, QStringList{"open Fiskur 3, linja A. 12 tons"});
        QCOMPARE(f.opened.first().Quantity, 12000.0);
        QCOMPARE(f.opened.first().RemainingQty, 4000.0);
        QVERIFY(!f.frame->findChild<TdfrmQuotaSelectLines *>()); // destroyed after use
    }

    // A hint of a sale line: six lines, 82 pixels high, 16 pixels off the node; shown only while
    // the tree has the focus and while the box is checked.
    void hintsOfTheTrees()
    {
        Frame f;
        QTreeView *view = f.select(QStringLiteral("b1/a3/t/p1/l14"));
        QCOMPARE(f.hint(), QStringLiteral("Nakkur - VN\nVeiðuháttur: Lína\nVeiðuendi: 30-12-2023\nHøvuðsviðmerking: \n"
                                          "Linjuviðmerking: A\nSelt fyri: 72.000,00 kr. (9,00 kr./kg.)"));
        const TdfrmCustomHint *hint = TdfrmCustomHint::OpenHint(f.frame.get());
        const QRect node = view->visualRect(view->currentIndex());
        const QPoint corner = view->viewport()->mapToGlobal(node.topLeft());
        QCOMPARE(hint->geometry(), QRect(corner.x() + 16, corner.y() + 16, 400, 82));
        QVERIFY(f.frame->window()->isActiveWindow());

        view->setCurrentIndex(f.frame->SaleListModel()->IndexOfKey(QStringLiteral("b1/a3")));
        QCOMPARE(f.hint(), QStringLiteral("(none)"));
        view->setCurrentIndex(f.frame->SaleListModel()->IndexOfKey(QStringLiteral("b2/a6/g/p1/cLína/f3/s0")));
        QVERIFY(f.hint().startsWith(QStringLiteral("Bátur A - B\nVeiðuendi: ")));

        // The main-species tree: eight lines; the sale-list tree lost the focus and shows none.
        QTreeView *main = f.select(QStringLiteral("m1/l11"));
        QVERIFY(f.hint().startsWith(QStringLiteral("Nakkur - VN\nVeiðuháttur: Lína\nVeiðubyrjan: ")));
        QCOMPARE(TdfrmCustomHint::OpenHint(f.frame.get())->height(), 109); // 8 x 13.6
        view->setCurrentIndex(f.frame->SaleListModel()->IndexOfKey(QStringLiteral("b1/a3/t/p2/l24")));
        QVERIFY(f.hint().startsWith(QStringLiteral("Nakkur")));
        main->expand(f.frame->MainModel()->IndexOfKey(QStringLiteral("m5")));
        QCOMPARE(f.hint(), QStringLiteral("(none)"));
        main->setCurrentIndex(f.frame->MainModel()->IndexOfKey(QStringLiteral("m5/l16")));
        QVERIFY(f.hint() != QStringLiteral("(none)"));
        support::child<QCheckBox>(f.frame.get(), "chShowHint")->click();
        QCOMPARE(f.hint(), QStringLiteral("(none)"));
        f.select(QStringLiteral("b1/a3/t/p1/l14"));
        QCOMPARE(f.hint(), QStringLiteral("(none)"));
    }

    void expandAndCollapseByColour()
    {
        Frame f;
        QTreeView *view = f.tree("tvSaleList");
        SaleTreeModel *model = f.frame->SaleListModel();
        auto expanded = [&](const char *key) { return view->isExpanded(model->IndexOfKey(QString::fromUtf8(key))); };
        auto run = [&](const char *name) { support::child<QAction>(f.frame->PopLeyst(), name)->trigger(); };
        QStringList items;
        for (QAction *a : f.frame->PopLeyst()->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items, (QStringList{"Expand full", "Collapse full", "-", "Expand bláar linjur", "Collapse bláar linjur",
                                     "-", "Expand svartar linjur", "Collapse svartar linjur", "-",
                                     "Expand reyðar linjur", "Collapse reyðar linjur"}));

        // Red: the sold-out article and every line with sample details or sub-lines.
        run("Expandreyarlinjur1");
        QVERIFY(expanded("b1/a4"));
        QVERIFY(expanded("b1/a2/t/p1/l12"));
        QVERIFY(expanded("b2/a6/g/p1/cLína/f3"));
        QVERIFY(!expanded("b1/a3") && !expanded("b1/a2"));
        run("Expandbluelines1");
        QVERIFY(expanded("b1") && expanded("b1/a3") && expanded("b1/a3/t/p1"));
        QVERIFY(!expanded("b1/a3/t/p2"));
        run("Expandsvartarlinjur1");
        QVERIFY(expanded("b1/a3/t/p2") && expanded("b1/a2"));
        run("Collapsereyarlinjur1");
        QVERIFY(!expanded("b1/a2/t/p1/l12") && !expanded("b1/a4"));
        QVERIFY(expanded("b1/a3"));
        QVERIFY(view->updatesEnabled()); // drawn again after the walk
        run("Collapse1");
        QVERIFY(!expanded("b1"));
        run("Expandfull1");
        QVERIFY(expanded("b1/a2/t/p1/l12") && expanded("b2"));
    }

    // Against the stand-in: the holder opens a round from a sale line with Enter, the server's 342
    // closes the dialog and the round runs; Enter on the next line resets the running round, whose
    // result comes without a winner window, before the dialog opens again.
    void holderRunsARoundFromTheSaleList()
    {
        m_prompter->allowUnexpected(); // the start-up's information boxes are not this test's
        AuctionServer server(demoScenario());
        QVERIFY(server.start());
        server.setTickInterval(30);
        ProgramFolder folder;
        fixtures::writeAll(folder.file("Bidmoor.ini"),
                           QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(server.port()).toLatin1());
        m_login.entries = {{QStringLiteral("1"), QStringLiteral("uppbod"), false}};
        ClientProgram program(false, folder.path());
        TdfrmCliMain &main = *program;
        QVERIFY(fixtures::waitFor([&] { return main.SaleListFrame() != nullptr; }, 20000));
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        TfrmMergedSalelist *frame = main.SaleListFrame();
        BiddingState &bidding = main.Session()->Bidding();

        const QString longa = keyEnding(*frame->SaleListModel(), QStringLiteral("/l1003"));
        QVERIFY(!longa.isEmpty());
        auto *tree = support::child<QTreeView>(frame, "tvSaleList");
        support::child<QTabWidget>(frame, "PageControl1")->setCurrentWidget(tree->parentWidget());
        tree->setFocus();
        tree->setCurrentIndex(frame->SaleListModel()->IndexOfKey(longa));

        QString shownLot;
        bool closedByServer = false;
        whenModal([&](QWidget *w) {
            auto *dialog = qobject_cast<TdfrmStartNewRound *>(w);
            QVERIFY(dialog);
            shownLot = support::child<QLineEdit>(dialog, "edtLot")->text();
            support::child<QLineEdit>(dialog, "edtPrice")->setText(QStringLiteral("20"));
            support::child<QLineEdit>(dialog, "edtIntervallDown")->setText(QStringLiteral("0,5"));
            support::child<QLineEdit>(dialog, "edtIntervallUp")->setText(QStringLiteral("0,5"));
            QPointer<QWidget> open(dialog);
            support::child<QPushButton>(dialog, "btnOk")->click();
            closedByServer = fixtures::waitFor([&] { return open.isNull() || !open->isVisible(); }, 5000);
        });
        QTest::keyClick(tree, Qt::Key_Return);
        QVERIFY(closedByServer);
        QCOMPARE(shownLot, QStringLiteral("Longa (Sjúrðarberg - KG 690)"));
        QVERIFY(bidding.CurrentLot());
        QCOMPARE(bidding.CurrentLot()->LotText, shownLot);

        support::child<QAction>(&main, "acStartAuction")->trigger();
        QVERIFY(fixtures::waitFor([&] { return bidding.CounterRunning(); }, 5000));

        // Enter while the counter runs: the round is reset and its result shows no winner window.
        auto *winner = main.findChild<TformHagstaBod *>();
        bool resetFirst = false;
        bool winnerShown = false;
        whenModal([&](QWidget *w) {
            resetFirst = fixtures::waitFor([&] { return !bidding.CounterRunning(); }, 5000);
            QTest::qWait(100); // the result's window would be up by now
            winner = main.findChild<TformHagstaBod *>();
            winnerShown = winner && winner->isVisible();
            qobject_cast<QDialog *>(w)->reject();
        });
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Return);
        QVERIFY(resetFirst);
        QVERIFY(!winnerShown);
        QVERIFY(!bidding.SuppressWinnerWindow()); // for that one result only
    }

    // A sampled article is offered by vessels; after the sale list is rebuilt, F3 offers the
    // same vessels again.
    void resellOffersTheSameVesselsAfterARebuild()
    {
        m_prompter->allowUnexpected();
        AuctionScenario scenario = demoScenario();
        // Longa sampled in both telephone landings.
        for (QJsonObject &line : scenario.telephoneSale->lines)
            if (line.value("Id").toInt() == 1003)
                line.insert(QStringLiteral("Sampled"), true);
        scenario.telephoneSale->lines.append(QJsonObject{{"Id", 1009}, {"FishId", 14}, {"FishName", "Longa"},
                                                         {"FishGroupId", 1}, {"MainSpecies", false}, {"Qty", 500},
                                                         {"LandingId", 702}, {"LineNo", 9}, {"Sampled", true}});
        scenario.telephoneSale->details.append(QJsonObject{{"Id", 6101}, {"LineId", 1003}, {"FishId", 14},
                                                           {"FishName", "Longa"}, {"Qty", 350}, {"Percent", 100}});
        scenario.telephoneSale->details.append(QJsonObject{{"Id", 6102}, {"LineId", 1009}, {"FishId", 14},
                                                           {"FishName", "Longa"}, {"Qty", 500}, {"Percent", 100}});
        AuctionServer server(scenario);
        QVERIFY(server.start());
        server.setTickInterval(30);
        ProgramFolder folder;
        fixtures::writeAll(folder.file("Bidmoor.ini"),
                           QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(server.port()).toLatin1());
        m_login.entries = {{QStringLiteral("1"), QStringLiteral("uppbod"), false}};
        ClientProgram program(false, folder.path());
        TdfrmCliMain &main = *program;
        QVERIFY(fixtures::waitFor([&] { return main.SaleListFrame() != nullptr; }, 20000));
        TfrmMergedSalelist *frame = main.SaleListFrame();
        const QString article = keyEnding(*frame->SaleListModel(), QStringLiteral("/a14"));
        QVERIFY(!article.isEmpty());
        auto *tree = support::child<QTreeView>(frame, "tvSaleList");
        tree->setCurrentIndex(frame->SaleListModel()->IndexOfKey(article));

        auto vessels = [](QWidget *dialog) {
            QStringList rows;
            auto *lv = support::child<QTreeWidget>(dialog, "lvShips");
            for (int i = 0; lv->isVisibleTo(dialog) && i < lv->topLevelItemCount(); ++i)
                rows << lv->topLevelItem(i)->text(0) + (lv->topLevelItem(i)->checkState(0) == Qt::Checked ? " x" : " .");
            return rows;
        };
        QStringList first;
        QList<int> widths;
        whenModal([&](QWidget *w) {
            support::child<QAction>(w, "miSelectAll")->trigger();
            first = vessels(w);
            auto *lv = support::child<QTreeWidget>(w, "lvShips");
            for (int c = 0; c < lv->columnCount(); ++c)
                widths << lv->columnWidth(c);
            support::child<QLineEdit>(w, "edtPrice")->setText(QStringLiteral("20"));
            support::child<QLineEdit>(w, "edtIntervallDown")->setText(QStringLiteral("0,5"));
            support::child<QLineEdit>(w, "edtIntervallUp")->setText(QStringLiteral("0,5"));
            support::child<QPushButton>(w, "btnOk")->click();
        });
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(first, (QStringList{"Sjúrðarberg - KG 690 x", "Norðborg - TN 320 x"}));
        // "Skip" 200 pixels; the sample kind, "Kg" and "Kg eftir" 51 each, in a wider dialog too.
        QCOMPARE(widths, (QList<int>{200, 51, 51, 51}));
        QVERIFY(main.Session()->Bidding().CurrentLot());
        QCOMPARE(main.Session()->Bidding().CurrentLot()->LotText, QStringLiteral("Longa (2 bátar)"));

        // The round runs and is reset: the latest lot may be sold again.
        support::child<QAction>(&main, "acStartAuction")->trigger();
        QVERIFY(fixtures::waitFor([&] { return main.Session()->Bidding().CounterRunning(); }, 5000));
        support::child<QAction>(&main, "acResetAuction")->trigger();
        QVERIFY(main.Session()->Bidding().ResellEnabled());

        // A new floor sale: the lists are downloaded and the merged list built anew.
        const TMergedSaleList *before = main.Session()->saleLists().mergedSaleList();
        server.sendPacket(server.clients().last(), MakeHeader(tcNEWSaleGOLV, 0, 0, 0));
        QVERIFY(fixtures::waitFor([&] {
            return main.Session()->saleLists().mergedSaleList() != before && main.Session()->saleLists().downloaded()
                   && !main.SaleListWaitWindow();
        }, 20000));
        QStringList again;
        QString lot;
        whenModal([&](QWidget *w) {
            again = vessels(w);
            lot = support::child<QLineEdit>(w, "edtLot")->text();
            qobject_cast<QDialog *>(w)->reject();
        });
        support::child<QAction>(&main, "acReselLatestLot")->trigger();
        QCOMPARE(again, first);
        QCOMPARE(lot, QStringLiteral("Longa (2 bátar)"));
    }
};

QTEST_MAIN(SaleListRounds)
#include "tst_salelistrounds.moc"

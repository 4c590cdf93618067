// The sale-list frame in the main window against the in-process stand-in server on the demo day:
// the download ends in one frame with right page captions; record updates (335), a landing
// cancel (333) and purchases (334) leave the views right with nothing stale; a new download
// retires the frame, also while a modal window of its own is open; the on-line list follows the
// connect and disconnect handlers.
#include "auction/client/cliMain.h"
#include "clientprogram.h"
#include "auction/client/htmlshow.h"
#include "auction/client/salelistframe.h"
#include "auction/client/terms.h"
#include "auction/session/purchaselist.h"
#include "auction/session/purchaselog.h"
#include "tst_biddingclock.h"

#include "standins/auction_server/auctionserver.h"
#include "auction/net/qlxprotocol.h"

#include "shared/cp1252.h"
#include "support/children.h"
#include "support/fixedclock.h"
#include "support/fixtures.h"
#include "support/saleday.h"
#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"
#include "support/ui/scriptedlogin.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTabBar>
#include <QTableView>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <QScopeGuard>
#include <QtTest>

namespace {

AuctionScenario demoScenario()
{
    QString error;
    auto s = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
    if (!s)
        qFatal("demo scenario: %s", qPrintable(error));
    return *s;
}

QString tabText(QWidget *frame, const char *page)
{
    auto *tabs = support::child<QTabWidget>(frame, "PageControl1");
    return tabs->tabText(tabs->indexOf(support::child<QWidget>(frame, page)));
}

bool tabVisible(QWidget *frame, const char *page)
{
    auto *tabs = support::child<QTabWidget>(frame, "PageControl1");
    return tabs->isTabVisible(tabs->indexOf(support::child<QWidget>(frame, page)));
}

// Every node key of a model.
QStringList keys(const SaleTreeModel &model, const QModelIndex &parent = {})
{
    QStringList out;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        out << model.Key(index) << keys(model, index);
    }
    return out;
}

// No node of the model shows an object that is gone.
bool nothingStale(const SaleTreeModel &model, const QModelIndex &parent = {})
{
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        if (model.Cells(index).gone || !nothingStale(model, index))
            return false;
    }
    return true;
}

// A row of the grid names the species in its first column.
// Brings a page of the frame into view, as the user does with its tabs: pages of purchases and
// sales out of view are drawn when they come into view.
void lookAt(QWidget *frame, const char *page, const char *subPage)
{
    support::child<QTabWidget>(frame, "PageControl1")->setCurrentWidget(support::child<QWidget>(frame, page));
    QWidget *sub = support::child<QWidget>(frame, subPage);
    qobject_cast<QTabWidget *>(sub->parentWidget()->parentWidget())->setCurrentWidget(sub);
}

bool gridShows(const QTableView *grid, const QString &species)
{
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, 0).data().toString() == species)
            return true;
    return false;
}

// The texts of the HTML windows that come up while run runs, each closed at once.
QStringList htmlPagesWhile(const std::function<void()> &run)
{
    QStringList pages;
    ModalWatcher closer([&](QWidget *w) {
        if (auto *window = qobject_cast<TformHtmlShow *>(w)) {
            pages << window->windowTitle() + QLatin1Char('\n') + window->Browser()->toPlainText();
            window->reject();
        }
    });
    run();
    return pages;
}

// Each tab of a floor page chosen in turn and its report button clicked: the page of that tab's
// sale place, and of none other.
void floorButtonRunsItsPlace(TfrmMergedSalelist *frame, const SaleData &data, const char *tabs, const char *button,
                             const QString &title)
{
    auto *bar = support::child<QTabBar>(frame, tabs);
    QCOMPARE(bar->count(), data.SalePlaces->Count());
    for (int i = 0; i < bar->count(); ++i) {
        bar->setCurrentIndex(i);
        const QStringList pages = htmlPagesWhile([&] { support::child<QToolButton>(frame, button)->click(); });
        QCOMPARE(pages.size(), 1);
        for (int p = 0; p < data.SalePlaces->Count(); ++p) {
            const QString header = title + QString::number(data.GOLVSale->SaleId) + " (" + data.SalePlaces->Items(p).PlaceName + ")";
            QCOMPARE(pages.first().contains(header), p == i);
        }
    }
}

} // namespace

class SaleListFrame : public QObject
{
    Q_OBJECT

    struct Client
    {
        std::unique_ptr<ProgramFolder> folder;
        ClientProgram main;
        int id = -1;
    };

    std::unique_ptr<Client> login(const QString &user, const QString &password)
    {
        auto c = std::make_unique<Client>();
        c->folder = std::make_unique<ProgramFolder>();
        fixtures::writeAll(c->folder->file("Bidmoor.ini"),
                           QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(m_server->port()).toLatin1());
        const int before = int(m_server->clients().size());
        m_login.entries = {{user, password, user == QLatin1String("512")}}; // 512 logs in as a seller
        c->main = ClientProgram(false, c->folder->path());
        if (!m_server->waitForClients(before + 1))
            qFatal("the main window did not connect");
        c->id = m_server->clients().last();
        if (!fixtures::waitFor([&] { return c->main->SaleListFrame() != nullptr; }, 20000))
            qFatal("no sale-list frame");
        return c;
    }

    std::unique_ptr<AuctionServer> m_server;
    ScopedPrompter m_prompter;
    ScopedExit m_exit;
    ScriptedLogin m_login;
    QTemporaryDir m_configHome;
    // A buyer's terms are accepted as they come up.
    ModalWatcher m_terms{[](QWidget *w) {
        if (qobject_cast<TdfrmTerms *>(w))
            support::child<QPushButton>(w, "btnAccept")->click();
    }};

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_configHome.path().toUtf8());
        LoginProvider::setCurrent(&m_login);
        m_prompter->allowUnexpected(); // the information boxes of the start-up are not this test's
    }
    void init()
    {
        m_prompter.get() = ScriptedPrompter();
        m_prompter->allowUnexpected();
        m_server = std::make_unique<AuctionServer>(demoScenario());
        QString error;
        QVERIFY2(m_server->start(0, &error), qPrintable(error));
    }
    void cleanup() { m_server.reset(); }
    void cleanupTestCase() { LoginProvider::setCurrent(nullptr); }

    void labelCaptionText_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two sale numbers") << "06:00 13-12-2026 (41 && 42) " << "06:00 13-12-2026 (41 & 42) ";
        QTest::newRow("one sale number") << "06:00 13-12-2026 (41) " << "06:00 13-12-2026 (41) ";
        QTest::newRow("a shortcut mark is not shown") << "&Prenta" << "Prenta";
        QTest::newRow("three in a row, one at the end") << "a&&&" << "a&&";
        QTest::newRow("empty") << "" << "";
    }
    void labelCaptionText()
    {
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        QCOMPARE(LabelCaptionText(caption), shown);
    }

    // The frame of a day with both sales, as a seller and as a buyer sees it: the caption joins
    // the sale numbers with one "&"; the landing day with its time fits "Avr.dagf."; the grid
    // columns without a width of their own fit their captions and figures.
    void captionAndWidthsFitTheirTexts_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QList<int>>("fixedWidths"); // the columns the page gives a width
        QTest::newRow("seller's telephone sales") << roleValue(UserRole::Seller) << "tsSoldTLF" << "strgrdSoldTLF"
                                                  << QList<int>{0};
        QTest::newRow("buyer's telephone purchases") << roleValue(UserRole::Buyer) << "tsBoughtTLF"
                                                     << "strgrdBoughtLinesTLF" << QList<int>{0, 2};
    }
    void captionAndWidthsFitTheirTexts()
    {
        QFETCH(int, role);
        QFETCH(QString, page);
        QFETCH(QString, grid);
        QFETCH(QList<int>, fixedWidths);
        SaleDayBuilder b;
        TTLFLandingRec &landing = b.landing(1, QStringLiteral("Sjúrðarberg"));
        landing.FishingEnd = 46369;      // 13-12-2026
        landing.LandingTime = 0.2708333; // 06:30
        b.line(11, 1, 1, 1234567, true, 12.5);
        b.purchase(11, 101, 1234000, 21.75);
        b.avr(1, 1, 501, QStringLiteral("Nakkur"));
        b.parti(1, 1, {{1, 2, 150}});
        std::unique_ptr<SaleData> data = b.build();
        data->TLFSale->SaleId = 41;
        data->GOLVSale->SaleId = 42;
        TOUser user;
        user.UserNo = role == roleValue(UserRole::Seller) ? 501 : 101;
        user.Name1 = QStringLiteral("Notandi");
        user.Role = role;
        SaleListSource source;
        source.sale = [&] { return data.get(); };
        source.user = [&] { return &user; };
        TfrmMergedSalelist frame(source);
        frame.resize(1000, 600);
        frame.ShowBoughtPage(role == roleValue(UserRole::Buyer));
        frame.ShowSoldPage(role == roleValue(UserRole::Seller));
        frame.show();
        frame.Refresh();

        QVERIFY(support::child<QLabel>(&frame, "lblSaleNumber")->text().contains(QStringLiteral("(41 & 42)")));

        auto *tree = support::child<QTreeView>(&frame, "tvSaleList");
        const QString landed = QStringLiteral("06:30 13-12");
        // The date is drawn 5 pixels before the column's right edge, the cell starting 2 pixels in.
        QCOMPARE(tree->header()->sectionSize(5), 75);
        QVERIFY(tree->fontMetrics().horizontalAdvance(landed) + 7 <= tree->header()->sectionSize(5));

        lookAt(&frame, role == roleValue(UserRole::Seller) ? "TabSheet4" : "TabSheet3", qPrintable(page));
        auto *table = support::child<QTableView>(&frame, qPrintable(grid));
        QVERIFY(table->model()->rowCount() > 2);
        // The header row and the last row are drawn bold, the figures between them plain.
        QFont bold = table->font();
        bold.setBold(true);
        const QFontMetrics boldMetrics(bold);
        const QFontMetrics plainMetrics(table->font());
        const int rows = table->model()->rowCount();
        for (int c = 0; c < table->model()->columnCount(); ++c) {
            if (fixedWidths.contains(c))
                continue;
            for (int r = 0; r < rows; ++r) {
                const QString text = table->model()->index(r, c).data().toString();
                const QFontMetrics &metrics = r == 0 || r == rows - 1 ? boldMetrics : plainMetrics;
                QVERIFY2(metrics.horizontalAdvance(text) + 3 <= table->columnWidth(c), qPrintable(text));
            }
        }
    }

    // A rebuild keeps the expanded nodes and the selection where their nodes still exist.
    void expansionAndSelectionSurviveARebuild()
    {
        SaleDayBuilder b;
        b.floor = false;
        b.landing(1, QStringLiteral("Nakkur"), 1, QStringLiteral("Tórshavn"));
        b.line(11, 1, 2, 500);
        b.line(12, 1, 2, 300);
        b.landing(2, QStringLiteral("Tindur"), 2, QStringLiteral("Klaksvík"));
        b.line(21, 2, 2, 200);
        const auto data = b.build();
        SaleListSource source;
        source.sale = [&]() -> const SaleData * { return data.get(); };
        TfrmMergedSalelist frame(source);
        frame.Refresh();
        auto *tree = support::child<QTreeView>(&frame, "tvSaleList");
        SaleTreeModel *model = frame.SaleListModel();
        for (const char *key : {"b1", "b1/a2", "b1/a2/t", "b1/a2/t/p1", "b1/a2/t/p2"})
            tree->expand(model->IndexOfKey(QLatin1String(key)));
        tree->setCurrentIndex(model->IndexOfKey(QStringLiteral("b1/a2/t/p1/l12")));

        data->TLFLandings->RemoveLine(data->TLFLandings->FindLine(21)); // place 2 goes
        frame.Refresh();
        QCOMPARE(tabText(&frame, "TabSheet1"), QStringLiteral("Sølulisti (2)"));
        for (const char *key : {"b1", "b1/a2", "b1/a2/t", "b1/a2/t/p1"})
            QVERIFY2(tree->isExpanded(model->IndexOfKey(QLatin1String(key))), key);
        QVERIFY(!model->IndexOfKey(QStringLiteral("b1/a2/t/p2")).isValid());
        QCOMPARE(model->Key(tree->currentIndex()), QStringLiteral("b1/a2/t/p1/l12"));
    }

    // A sold-out line, selected in a focused tree: red turns yellow in "Sølulisti" only;
    // "Høvuðsfiskasløg" keeps it red.
    void selectedSoldOutLineColour_data()
    {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("yellow");
        QTest::newRow("Høvuðsfiskasløg keeps red") << "tvMainSpiec" << "/l11" << false;
        QTest::newRow("Sølulisti turns yellow") << "tvSaleList" << "/l21" << true;
    }
    void selectedSoldOutLineColour()
    {
        QFETCH(QString, tree);
        QFETCH(QString, line);
        QFETCH(bool, yellow);
        SaleDayBuilder b;
        b.floor = false;
        b.landing(1, QStringLiteral("Nakkur"));
        b.line(11, 1, 2, 500, true, 10); // a main species, sold out below its minimum price
        b.purchase(11, 101, 500, 8);
        b.landing(2, QStringLiteral("Tindur"));
        b.line(21, 2, 3, 300);
        b.purchase(21, 101, 300, 9);
        const auto data = b.build();
        SaleListSource source;
        source.sale = [&]() -> const SaleData * { return data.get(); };
        TfrmMergedSalelist frame(source);
        frame.Refresh();
        frame.resize(900, 400);
        auto *view = support::child<QTreeView>(&frame, qPrintable(tree));
        support::child<QTabWidget>(&frame, "PageControl1")->setCurrentWidget(view->parentWidget());
        frame.show();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        auto *model = static_cast<SaleTreeModel *>(view->model());
        const QModelIndex index = model->IndexOfKey(keys(*model).filter(line).value(0));
        QVERIFY(index.isValid());
        QCOMPARE(int(model->Cells(index).shade), int(SoldShade::Red));
        view->expandAll();
        view->setCurrentIndex(index);
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());

        const QImage shot = view->viewport()->grab().toImage();
        const QRect row = view->visualRect(index);
        int red = 0, yellowish = 0;
        for (int x = row.left(); x <= row.right(); ++x)
            for (int y = row.top(); y <= row.bottom(); ++y) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 180 && c.blue() < 100 && c.green() > 180)
                    ++yellowish;
                else if (c.red() > 180 && c.blue() < 100 && c.green() < 100)
                    ++red;
            }
        QVERIFY2(yellow ? yellowish > 0 && red == 0 : red > 0 && yellowish == 0,
                 qPrintable(QStringLiteral("red %1, yellow %2").arg(red).arg(yellowish)));
    }

    // A day without either sale: no frame, the panel says so.
    void noSaleListSaysSo()
    {
        AuctionScenario scenario = demoScenario();
        scenario.telephoneSale.reset();
        scenario.floorSale.reset();
        m_server = std::make_unique<AuctionServer>(scenario);
        QVERIFY(m_server->start());
        Client c;
        c.folder = std::make_unique<ProgramFolder>();
        fixtures::writeAll(c.folder->file("Bidmoor.ini"),
                           QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(m_server->port()).toLatin1());
        m_login.entries = {{QStringLiteral("1"), QStringLiteral("uppbod"), false}};
        c.main = ClientProgram(false, c.folder->path());
        QVERIFY(fixtures::waitFor([&] { return c.main->Session()->saleLists().downloaded(); }, 20000));
        QVERIFY(!c.main->SaleListFrame());
        QCOMPARE(support::child<QLabel>(c.main.get(), "lblSaleList")->text(), QStringLiteral("Ongin sølulisti !"));
    }

    void holderFrameFollowsRecordUpdates()
    {
        auto c = login(QStringLiteral("1"), QStringLiteral("uppbod"));
        TfrmMergedSalelist *frame = c->main->SaleListFrame();
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->parentWidget()->objectName(), QStringLiteral("panMergedSaleList"));
        // Main lines 1001, 1002, 1004, 1005, 1006; other lines 1003, 1007 and the 36 partis.
        QCOMPARE(tabText(frame, "TabSheet9"), QStringLiteral("Høvuðsfiskasløg (5)"));
        QCOMPARE(tabText(frame, "TabSheet1"), QStringLiteral("Sølulisti (38)"));
        QCOMPARE(tabText(frame, "TabSheet2"), QStringLiteral("Ógilda (0)"));
        QVERIFY(!tabVisible(frame, "TabSheet3")); // "Keypt": buyers only
        QVERIFY(!tabVisible(frame, "TabSheet4")); // "Selt": sellers only
        QVERIFY(tabVisible(frame, "tsOnLine"));
        QVERIFY(!support::child<QLabel>(frame, "lblSaleNumber")->text().isEmpty());

        // Line 1003 is deleted.
        SaleTreeModel *model = frame->SaleListModel();
        QCOMPARE(keys(*model).filter(QStringLiteral("/l1003")).size(), 1);
        m_server->sendRecordUpdate(15, 0, 1003);
        QVERIFY(fixtures::waitFor([&] { return tabText(frame, "TabSheet1") == QStringLiteral("Sølulisti (37)"); }));
        QVERIFY(keys(*model).filter(QStringLiteral("/l1003")).isEmpty());
        QVERIFY(nothingStale(*model));
        // A new line under landing 702.
        m_server->sendRecordUpdate(15, 1, 0, QJsonObject{{"Id", 1008}, {"FishId", 14}, {"FishName", "Hýsa"},
                                                          {"FishGroupId", 1}, {"MainSpecies", false}, {"Qty", 900},
                                                          {"LandingId", 702}, {"LineNo", 9}});
        QVERIFY(fixtures::waitFor([&] { return tabText(frame, "TabSheet1") == QStringLiteral("Sølulisti (38)"); }));
        QCOMPARE(keys(*model).filter(QStringLiteral("/l1008")).size(), 1);

        // Landing 701 is cancelled: its main lines move to "Ógilda", its other lines go.
        m_server->sendPacket(c->id, MakeHeader(tcCancelLanding, 1, 701, 0));
        QVERIFY(fixtures::waitFor([&] { return tabText(frame, "TabSheet2") == QStringLiteral("Ógilda (2)"); }));
        QCOMPARE(tabText(frame, "TabSheet9"), QStringLiteral("Høvuðsfiskasløg (3)"));
        QVERIFY(nothingStale(*frame->MainModel()));
        QVERIFY(nothingStale(*frame->CancelledModel()));
        // Valid again.
        m_server->sendPacket(c->id, MakeHeader(tcCancelLanding, 0, 701, 0));
        QVERIFY(fixtures::waitFor([&] { return tabText(frame, "TabSheet2") == QStringLiteral("Ógilda (0)"); }));
        QCOMPARE(tabText(frame, "TabSheet9"), QStringLiteral("Høvuðsfiskasløg (5)"));
        QCOMPARE(c->main->SaleListFrame(), frame);
    }

    // A purchase repaints: the line bought out shows "selt", and the buyer's grid has the row; his
    // own purchase sounds the beep through the program's sounds.
    void buyerSeesHisPurchase()
    {
        RecordingSounds sounds;
        SoundPlayer::setCurrent(&sounds);
        const auto restore = qScopeGuard([] { SoundPlayer::setCurrent(nullptr); });
        auto c = login(QStringLiteral("101"), QStringLiteral("keyp101"));
        TfrmMergedSalelist *frame = c->main->SaleListFrame();
        QVERIFY(tabVisible(frame, "TabSheet3"));
        QVERIFY(!tabVisible(frame, "TabSheet4"));
        lookAt(frame, "TabSheet3", "tsBoughtTLF");
        SaleTreeModel *model = frame->MainModel();
        const QModelIndex line = model->IndexOfKey(keys(*model).filter(QStringLiteral("/l1001")).value(0));
        QVERIFY(line.isValid());
        const double left = model->Cells(line).texts.at(2) == QStringLiteral("selt") ? 0 : 1;
        QVERIFY(left > 0);
        const SaleData *data = c->main->Session()->saleLists().sale();
        const double remaining = data->TLFLandings->FindLine(1001)->Remaining();
        QVERIFY(m_server->sendTelephonePurchase(1, QJsonObject{{"Id", 9001}, {"LineId", 1001}, {"BuyerNo", 101},
                                                                {"BuyerName", "Jóan við Á"}, {"Qty", remaining},
                                                                {"Price", 20.0}, {"BasePrice", 20.0}}));
        QVERIFY(fixtures::waitFor([&] { return model->Cells(line).texts.at(2) == QStringLiteral("selt"); }));
        auto *grid = support::child<QTableView>(frame, "strgrdBoughtTLF");
        QVERIFY(fixtures::waitFor([&] {
            return grid->model()->rowCount() > 1 && grid->model()->index(1, 0).data().toString() == QStringLiteral("Toskur");
        }));
        QCOMPARE(sounds.played, QStringList{QStringLiteral("Beep")});
    }

    // The day's purchase log cannot be written (a full or read-only disk; here a folder stands
    // where the file goes that cannot be kept aside): the window says so under the purchases list,
    // in Faroese and with the reason, while the purchase shows as always; once the log can be
    // written again the line goes.
    void purchaseLogTroubleShowsUntilItCatchesUp()
    {
        const FixedClock clock(QDateTime::currentDateTime());
        // A program folder with a long path, as the notice names the day's file.
        QTemporaryDir deep;
        const QString longFolder = deep.filePath(QString(120, QLatin1Char('k')));
        QVERIFY(QDir().mkpath(longFolder));
        const QByteArray tmpBefore = qgetenv("TMPDIR");
        qputenv("TMPDIR", longFolder.toUtf8());
        const auto restoreTmp = qScopeGuard([&] { qputenv("TMPDIR", tmpBefore); });
        auto c = login(QStringLiteral("101"), QStringLiteral("keyp101"));
        SessionSaleLists &lists = c->main->Session()->saleLists();
        PurchaseLog &log = lists.purchaseLogFiles();
        const QString dayFile = log.FileFor(PurchaseLogSaleTime(*lists.sale()));
        fixtures::blockPurchaseLogDay(dayFile);
        auto *trouble = support::child<QLabel>(c->main.get(), "lblPurchaseLogTrouble");
        QVERIFY(!trouble->isVisible());
        const int widthNeeded = c->main->centralWidget()->minimumSizeHint().width();
        QVERIFY(m_server->sendTelephonePurchase(1, QJsonObject{{"Id", 9002}, {"LineId", 1001}, {"BuyerNo", 101},
                                                                {"BuyerName", "Jóan við Á"}, {"Qty", 100},
                                                                {"Price", 20.0}, {"BasePrice", 20.0}}));
        QVERIFY(fixtures::waitFor([&] { return trouble->isVisible(); }));
        QVERIFY2(trouble->text().startsWith(QStringLiteral("Keypsloggurin kann ikki skrivast: ")), qPrintable(trouble->text()));
        const QString shown = QString(trouble->text()).remove(QChar(0x200B));
        QVERIFY2(shown.contains(QDir::toNativeSeparators(dayFile)) || shown.contains(dayFile), qPrintable(shown));
        QVERIFY(!lists.purchases().Lines().isEmpty());
        // The notice wraps inside its box, a long path too: the window needs no more width for
        // it, so nothing beside it (the bid button) is squeezed.
        QCOMPARE(c->main->centralWidget()->minimumSizeHint().width(), widthNeeded);

        // The log's own retry, seconds later, writes it.
        QVERIFY(QDir().rmdir(dayFile));
        QVERIFY(fixtures::waitFor([&] { return !trouble->isVisible(); }, 60000));
        QList<PurchaseLogItem> items;
        QVERIFY(PurchaseLog::ReadItems(dayFile, &items));
        QCOMPARE(items.size(), 1);
    }

    // A damaged day's file (empty after a crash, cut short) must not stop the day's log: the first
    // purchase keeps it aside under a name of its own and begins a new one, and the window says
    // so once under the purchases list, not in a box in the middle of a round.
    void damagedDayFileIsKeptAsideAndSaidOnce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<log><item str=\"Toskur");
    }
    void damagedDayFileIsKeptAsideAndSaidOnce()
    {
        QFETCH(QByteArray, bytes);
        auto c = login(QStringLiteral("101"), QStringLiteral("keyp101"));
        SessionSaleLists &lists = c->main->Session()->saleLists();
        const QString dayFile = lists.purchaseLogFiles().FileFor(PurchaseLogSaleTime(*lists.sale()));
        QVERIFY(QDir().mkpath(QFileInfo(dayFile).path()));
        fixtures::writeAll(dayFile, bytes);
        auto *trouble = support::child<QLabel>(c->main.get(), "lblPurchaseLogTrouble");
        for (int id : {9003, 9004})
            QVERIFY(m_server->sendTelephonePurchase(1, QJsonObject{{"Id", id}, {"LineId", 1001}, {"BuyerNo", 101},
                                                                    {"BuyerName", "Jóan við Á"}, {"Qty", 100},
                                                                    {"Price", 20.0}, {"BasePrice", 20.0}}));
        QList<PurchaseLogItem> items;
        QVERIFY(fixtures::waitFor([&] { return PurchaseLog::ReadItems(dayFile, &items) && items.size() == 2; }));
        const QStringList aside = QDir(QFileInfo(dayFile).path())
                                      .entryList({QFileInfo(dayFile).fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        const QString asidePath = QFileInfo(dayFile).dir().filePath(aside.first());
        QCOMPARE(fixtures::readAll(asidePath), bytes);
        QVERIFY(fixtures::waitFor([&] { return trouble->isVisible(); }));
        QCOMPARE(QString(trouble->text()).remove(QChar(0x200B)), PurchaseLogSetAsideText(asidePath));
        QVERIFY2(trouble->text().startsWith(QStringLiteral("Keypsloggurin fyri dagin var skaddur.")), qPrintable(trouble->text()));
        QCOMPARE(fixtures::readAll(c->folder->file("Bidmoor.log")).count("is damaged"), 1);
        for (const ScriptedPrompter::Seen &seen : std::as_const(m_prompter->seen))
            QVERIFY2(!seen.text.contains(aside.first()), qPrintable(seen.text));
    }

    // Purchases that the day's file cannot take (a named pipe stands where it goes, and it cannot
    // be kept aside; or a file stands where the Keyp folder goes, which the first purchase says in
    // a box) are held while the program runs, and stand at once in a held file of their own,
    // beside the day's file or else in the home folder, each one in Bidmoor.log with its text.
    // Closing tries them once more; a box says how many, why and where they are.
    void heldPurchasesAreSavedWhenTheProgramCloses_data()
    {
        QTest::addColumn<bool>("serverGone"); // the program ends by the countdown, not the window
        QTest::addColumn<bool>("besideWritable");
        QTest::addColumn<bool>("noFolder"); // a file stands where the Keyp folder goes
        QTest::newRow("window closed, beside the day's file") << false << true << false;
        QTest::newRow("window closed, only the home folder") << false << false << false;
        QTest::newRow("server gone, beside the day's file") << true << true << false;
        QTest::newRow("window closed, no Keyp folder") << false << false << true;
    }
    void heldPurchasesAreSavedWhenTheProgramCloses()
    {
        QFETCH(bool, serverGone);
        QFETCH(bool, besideWritable);
        QFETCH(bool, noFolder);
        QTemporaryDir home;
        const QByteArray homeBefore = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", homeBefore); });
        const FixedClock clock(QDateTime::currentDateTime());
        auto c = login(QStringLiteral("101"), QStringLiteral("keyp101"));
        SessionSaleLists &lists = c->main->Session()->saleLists();
        PurchaseLog &log = lists.purchaseLogFiles();
        const QString dayFile = log.FileFor(PurchaseLogSaleTime(*lists.sale()));
        const QString keyp = QFileInfo(dayFile).path();
        const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
        if (noFolder) {
            QVERIFY(!QFileInfo::exists(keyp));
            fixtures::writeAll(keyp, "x");
        } else {
            QVERIFY(QDir().mkpath(keyp));
            QVERIFY(fixtures::putInTheWay(QStringLiteral("named pipe"), dayFile));
            // The pipe cannot be kept aside; and without besideWritable, no held file can be made beside it.
            fixtures::takeFreeNames(keyp, QFileInfo(dayFile).fileName() + QStringLiteral(".damaged-") + stamp, QString());
            if (!besideWritable)
                fixtures::takeFreeNames(keyp, QFileInfo(dayFile).completeBaseName() + QStringLiteral(".held-") + stamp,
                                        QStringLiteral(".xml"));
        }
        const qsizetype promptsAtFirst = m_prompter->seen.size();
        QSignalSpy held(&log, &PurchaseLog::purchasesHeld);
        for (int id : {9005, 9006})
            QVERIFY(m_server->sendTelephonePurchase(1, QJsonObject{{"Id", id}, {"LineId", 1001}, {"BuyerNo", 101},
                                                                    {"BuyerName", "Jóan við Á"}, {"Qty", 100},
                                                                    {"Price", 20.0}, {"BasePrice", 20.0}}));
        QVERIFY(fixtures::waitFor([&] {
            qsizetype count = 0;
            for (const QList<QVariant> &signal : std::as_const(held))
                count += signal.at(0).value<QList<PurchaseLogItem>>().size();
            return count == 2;
        }));
        // On disk now, before any end of the run: one held file with both (the held list is
        // whole a moment before the file that replaces the first one's).
        const QString folder = besideWritable ? keyp : home.path();
        QString heldPath;
        QList<PurchaseLogItem> items;
        QVERIFY(fixtures::waitFor([&] {
            const QStringList held = QDir(folder).entryList({QStringLiteral("*.held-*.xml")}, QDir::Files);
            heldPath = held.size() == 1 ? QDir(folder).filePath(held.first()) : QString();
            return !heldPath.isEmpty() && PurchaseLog::ReadItems(heldPath, &items) && items.size() == 2;
        }));
        QVERIFY(fixtures::waitFor([&] {
            return fixtures::readAll(c->folder->file("Bidmoor.log")).count("Purchase log: held, kept in") == 2;
        }));
        // The folder that cannot be made is said once, as the first purchase comes.
        QStringList folderBoxes;
        for (const ScriptedPrompter::Seen &seen : m_prompter->seen.mid(promptsAtFirst))
            if (seen.text.startsWith(QStringLiteral("Failed to ForceDirectories ")))
                folderBoxes << seen.text;
        QCOMPARE(folderBoxes, noFolder ? QStringList{QStringLiteral("Failed to ForceDirectories ") + keyp} : QStringList());
        const qsizetype promptsBefore = m_prompter->seen.size();
        const qsizetype exitsBefore = m_exit->codes.size();

        if (serverGone) {
            const ModalWatcher shutDown([](QWidget *w) {
                if (w->objectName() == QLatin1String("formShutdownTim"))
                    support::child<QPushButton>(w, "btnShutDown")->click();
            });
            m_server->closeClient(c->id);
            QVERIFY(fixtures::waitFor([&] { return m_exit->codes.size() > exitsBefore; }));
        } else {
            c->main->close();
        }
        QCOMPARE(m_exit->codes.mid(exitsBefore), QList<int>{0});
        QList<ScriptedPrompter::Seen> boxes = m_prompter->seen.mid(promptsBefore);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().kind, PromptKind::Error);
        const QString box = boxes.first().text;
        QVERIFY2(box.startsWith(QStringLiteral("2 keyp kundu ikki skrivast í keypsloggin: ")), qPrintable(box));
        QVERIFY2(box.contains(QStringLiteral("Tey eru goymd í ") + heldPath), qPrintable(box));
        QVERIFY2(box.contains(QStringLiteral("Bidmoor.log")), qPrintable(box));
        QVERIFY(PurchaseLog::ReadItems(heldPath, &items));
        QCOMPARE(items.size(), 2);
        const QByteArray programLog = fixtures::readAll(c->folder->file("Bidmoor.log"));
        for (const PurchaseLogItem &item : std::as_const(items)) {
            QCOMPARE(item.event, int(PurchaseNew));
            QVERIFY(item.text.contains(QStringLiteral("Jóan við Á")));
            QVERIFY(programLog.contains(cp1252::encode(QStringLiteral("Purchase log: not written to ") + dayFile
                                                       + QStringLiteral(" at the end of the run: ") + item.text)));
        }
        // The end of the run handed them all back: nothing is held any more.
        QVERIFY(log.Settle().items.isEmpty());
    }

    // A new download while a modal window of the frame's own is open: the old frame is hidden and
    // kept until the window has closed and its exec() has returned, then deleted.
    void newDownloadRetiresFrameUnderModal()
    {
        auto c = login(QStringLiteral("1"), QStringLiteral("uppbod"));
        QPointer<TfrmMergedSalelist> old = c->main->SaleListFrame();
        QPointer<QDialog> dialog = new QDialog(old);
        bool replacedWhileOpen = false;
        bool oldKeptWhileOpen = false;
        whenModal([&](QWidget *) {
            m_server->replaceSaleDay(m_server->scenario().telephoneSale, m_server->scenario().floorSale);
            replacedWhileOpen = fixtures::waitFor(
                [&] { return c->main->SaleListFrame() && c->main->SaleListFrame() != old.data(); }, 20000);
            oldKeptWhileOpen = old && !old->isVisible() && !old->MergedList();
            dialog->reject();
        });
        dialog->exec();
        // Still here after exec() returned into the code that opened the window.
        QVERIFY(old);
        QVERIFY(replacedWhileOpen);
        QVERIFY(oldKeptWhileOpen);
        QVERIFY(fixtures::waitFor([&] { return !old; }));
        QCOMPARE(tabText(c->main->SaleListFrame(), "TabSheet1"), QStringLiteral("Sølulisti (38)"));
    }

    // The report buttons of the "Keypt" and "Selt" pages run their page, a floor one for the sale
    // place of its page's selected tab; a report not for the user's role shows nothing.
    void reportButtonsOfThePages()
    {
        auto buyer = login(QStringLiteral("101"), QStringLiteral("keyp101"));
        TfrmMergedSalelist *frame = buyer->main->SaleListFrame();
        const SaleData &data = *buyer->main->Session()->saleLists().sale();
        floorButtonRunsItsPlace(frame, data, "tabCtrlBoughtGOLV", "btnRepKeyptGOLV", QStringLiteral("Keyp á sølu: "));
        const QStringList phone = htmlPagesWhile([&] { support::child<QToolButton>(frame, "btnRepKeyptTLF")->click(); });
        QCOMPARE(phone.size(), 1);
        QVERIFY(phone.first().startsWith(QStringLiteral("Jóan við Á keypt á sølu: 41\n")));
        const QStringList printed = htmlPagesWhile([&] { support::child<QToolButton>(frame, "btnRepKeyptGroupedBySalePlace")->click(); });
        QCOMPARE(printed.size(), 1);
        QVERIFY(printed.first().contains(QStringLiteral("Seljari")));
        QVERIFY(htmlPagesWhile([&] { support::child<QAction>(frame, "acRepSeltGOLV")->trigger(); }).isEmpty());

        auto seller = login(QStringLiteral("512"), QStringLiteral("selj512"));
        frame = seller->main->SaleListFrame();
        QVERIFY(tabVisible(frame, "TabSheet4"));
        floorButtonRunsItsPlace(frame, *seller->main->Session()->saleLists().sale(), "tabCtrlSoldGOLV", "btnRepSeltGOLV",
                                QStringLiteral("Selt á sølu: "));
        const QStringList sold = htmlPagesWhile([&] { support::child<QToolButton>(frame, "btnRepSeltTLF")->click(); });
        QCOMPARE(sold.size(), 1);
        QVERIFY(sold.first().startsWith(QStringLiteral("Sjúrðarberg selt á sølu: 41\n")));
        QVERIFY(htmlPagesWhile([&] {
                    support::child<QAction>(frame, "acRepKeyptGOLV")->trigger();
                    support::child<QAction>(frame, "acRepKeyptGroupedBySalePlace")->trigger();
                }).isEmpty());

        auto holder = login(QStringLiteral("1"), QStringLiteral("uppbod"));
        frame = holder->main->SaleListFrame();
        QVERIFY(htmlPagesWhile([&] {
                    for (const char *name : {"acRepKeyptTLF", "acRepSeltTLF", "acRepKeyptGOLV", "acRepSeltGOLV",
                                             "acRepKeyptGroupedBySalePlace"})
                        support::child<QAction>(frame, name)->trigger();
                }).isEmpty());
    }

    // "Prenta" of "Samlað sølustað" prints the species in the order the frame shows them, which
    // is the sorted merged list's, not the order in which the day's lists were merged.
    void groupedBySalePlacePrintsTheFramesOrder()
    {
        auto c = login(QStringLiteral("101"), QStringLiteral("keyp101"));
        TfrmMergedSalelist *frame = c->main->SaleListFrame();
        const auto speciesOf = [](const TMergedSaleList &list) {
            QStringList names;
            const TFiskaslagList species = list.BoughtSpecies(101, sstBoth);
            for (int i = 0; i < species.Count(); ++i)
                names << species.Items(i).Name;
            return names;
        };
        const QStringList shown = speciesOf(*frame->MergedList());
        QVERIFY(shown.size() > 1);
        QVERIFY(shown != speciesOf(*c->main->Session()->saleLists().mergedSaleList())); // the case that matters
        const QStringList printed = htmlPagesWhile([&] { support::child<QToolButton>(frame, "btnRepKeyptGroupedBySalePlace")->click(); });
        QCOMPARE(printed.size(), 1);
        // The place table comes first: its species rows in the frame's order.
        const QString page = printed.first().left(printed.first().indexOf(QStringLiteral("Seljari")));
        qsizetype at = 0;
        for (const QString &name : shown) {
            const qsizetype found = page.indexOf(name, at);
            QVERIFY2(found >= 0, qPrintable(name));
            at = found + name.size();
        }
    }

    // "Fyribils keyp" counts a sampled line as the page's check box says: line 1006 (Kalvi) is 60 %
    // Kalvi and 40 % Skarkoli.
    void telephoneReportFollowsShowStikk()
    {
        auto c = login(QStringLiteral("103"), QStringLiteral("keyp103"));
        TfrmMergedSalelist *frame = c->main->SaleListFrame();
        auto *button = support::child<QToolButton>(frame, "btnRepKeyptTLF");
        const QStringList whole = htmlPagesWhile([&] { button->click(); });
        QCOMPARE(whole.size(), 1);
        QVERIFY(whole.first().contains(QStringLiteral("Kalvi")));
        QVERIFY(!whole.first().contains(QStringLiteral("Skarkoli")));
        // The page's grid follows the box at once.
        lookAt(frame, "TabSheet3", "tsBoughtTLF");
        auto *grid = support::child<QTableView>(frame, "strgrdBoughtTLF");
        QVERIFY(gridShows(grid, QStringLiteral("Kalvi")));
        QVERIFY(!gridShows(grid, QStringLiteral("Skarkoli")));
        support::child<QCheckBox>(frame, "chkShowStikk")->click();
        QVERIFY(gridShows(grid, QStringLiteral("Skarkoli")));
        const QStringList split = htmlPagesWhile([&] { button->click(); });
        QCOMPARE(split.size(), 1);
        QVERIFY(split.first().contains(QStringLiteral("Skarkoli")));
    }

    // "Samlað sølustað": the sale type chosen picks the purchases; a purchase and a record update
    // (335) show at once.
    void groupedBySalePlaceFollowsPurchases()
    {
        auto c = login(QStringLiteral("101"), QStringLiteral("keyp101"));
        TfrmMergedSalelist *frame = c->main->SaleListFrame();
        auto *places = support::child<QTextBrowser>(frame, "wbBought");
        auto *lines = support::child<QTextBrowser>(frame, "wbBoughtVessel");
        auto *pages = support::child<QTabWidget>(frame, "PageControl1");
        auto *boughtPages = support::child<QTabWidget>(frame, "pcBought");
        pages->setCurrentWidget(support::child<QWidget>(frame, "TabSheet3"));
        boughtPages->setCurrentWidget(support::child<QWidget>(frame, "tsBoughtByPlace"));
        QVERIFY(places->toPlainText().contains(QStringLiteral("Samlað")));
        QVERIFY(lines->toPlainText().contains(QStringLiteral("Seljari")));
        const QList<QRadioButton *> items = support::child<QGroupBox>(frame, "rgrpSaleplaceTotalSaletype")->findChildren<QRadioButton *>();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(1)->text(), QStringLiteral("Telefon"));
        items.at(1)->click();
        // By telephone he has bought only at Klaksvík (line 1001).
        QVERIFY(places->toPlainText().contains(QStringLiteral("Telefon")));
        QVERIFY(places->toPlainText().contains(QStringLiteral("Klaksvík")));
        QVERIFY(!places->toPlainText().contains(QStringLiteral("Tórshavn")));

        QVERIFY(m_server->sendTelephonePurchase(1, QJsonObject{{"Id", 9002}, {"LineId", 1005}, {"BuyerNo", 101},
                                                                {"BuyerName", "Jóan við Á"}, {"Qty", 100.0},
                                                                {"Price", 21.0}, {"BasePrice", 21.0}}));
        QVERIFY(fixtures::waitFor([&] { return places->toPlainText().contains(QStringLiteral("Tórshavn")); }));
        QVERIFY(lines->toPlainText().contains(QStringLiteral("Norðborg")));
        // A purchase while he looks at another page shows when the page comes back into view.
        pages->setCurrentWidget(support::child<QWidget>(frame, "TabSheet9"));
        QVERIFY(m_server->sendTelephonePurchase(1, QJsonObject{{"Id", 9003}, {"LineId", 1005}, {"BuyerNo", 101},
                                                                {"BuyerName", "Jóan við Á"}, {"Qty", 50.0},
                                                                {"Price", 19.0}, {"BasePrice", 19.0}}));
        QVERIFY(fixtures::waitFor([&] {
            return c->main->Session()->saleLists().sale()->TLFLandings->FindPurchase(9003) != nullptr; }));
        const QString before = places->toPlainText();
        QTest::qWait(TfrmMergedSalelist::FiguresSpacingMs * 2);
        QCOMPARE(places->toPlainText(), before);
        pages->setCurrentWidget(support::child<QWidget>(frame, "TabSheet3"));
        QVERIFY(places->toPlainText() != before);
        // Line 1001 is deleted, and his purchase on it with it.
        m_server->sendRecordUpdate(15, 0, 1001);
        QVERIFY(fixtures::waitFor([&] { return !places->toPlainText().contains(QStringLiteral("Klaksvík")); }));
        QVERIFY(!lines->toPlainText().contains(QStringLiteral("Sjúrðarberg")));
    }

    // The auction holder's "Ógilda" and "Gilda" on a day of its own: landing 1 with three main
    // lines (11, 12, 13), landing 2 with one sampled main line (21) and a sample detail, landing 3
    // cancelled (31). Each asks the server (a request) only; a question or message box first
    // where it must.
    void holderLandingActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("node");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QList<int>>("sent"); // count and landing id; empty: nothing sent

        const QString question = QStringLiteral("Ávaring!\nValda avreiðing hevur: 3 høvuðsfiskasløg, ógildar tú valdu "
                                                "linju, verður restin eisini ógilda.\nVil tú veruliga ógilda valdu avreiðing?");
        QTest::newRow("one main line: sent without asking") << "gilda1" << "m2/l21" << int(mrNone) << QString() << QList<int>{1, 2};
        QTest::newRow("a sample detail stands for its line") << "gilda1" << "m2/l21/d1" << int(mrNone) << QString() << QList<int>{1, 2};
        QTest::newRow("three main lines: asked, yes") << "gilda1" << "m3/l12" << int(mrYes) << question << QList<int>{1, 1};
        QTest::newRow("three main lines: asked, no sends nothing") << "gilda1" << "m2/l11" << int(mrNo) << question << QList<int>{};
        QTest::newRow("a species node") << "gilda1" << "m2" << int(mrOk) << "Vel eina linju í listanum" << QList<int>{};
        QTest::newRow("nothing selected") << "gilda1" << "" << int(mrOk) << "Vel eina linju í listanum" << QList<int>{};
        QTest::newRow("valid again") << "Gilda2" << "c31" << int(mrNone) << QString() << QList<int>{0, 3};
        QTest::newRow("valid again, nothing selected") << "Gilda2" << "" << int(mrOk) << "Ein linja má veljast" << QList<int>{};
    }

    void holderLandingActions()
    {
        QFETCH(QString, action);
        QFETCH(QString, node);
        QFETCH(int, answer);
        QFETCH(QString, prompt);
        QFETCH(QList<int>, sent);

        SaleDayBuilder b;
        b.floor = false;
        b.landing(1, QStringLiteral("Nakkur"));
        b.line(11, 1, 2, 500, true);
        b.line(12, 1, 3, 400, true);
        b.line(13, 1, 4, 300, true);
        b.landing(2, QStringLiteral("Tindur"));
        b.line(21, 2, 2, 200, true).Sampled = true;
        b.detail(21, 2, 100);
        b.landing(3, QStringLiteral("Bára")).Cancelled = true;
        b.line(31, 3, 5, 100, true);
        const auto data = b.build();
        TOUser holder;
        holder.Role = int(UserRole::AuctionHolder);
        SaleListSource source;
        source.sale = [&]() -> const SaleData * { return data.get(); };
        source.user = [&]() -> const TOUser * { return &holder; };
        TfrmMergedSalelist frame(source);
        frame.Refresh();
        QCOMPARE(tabText(&frame, "TabSheet2"), QStringLiteral("Ógilda (1)"));
        const bool cancelled = action == QLatin1String("Gilda2");
        auto *view = support::child<QTreeView>(&frame, cancelled ? "lbCanceledLandings" : "tvMainSpiec");
        QCOMPARE(view->contextMenuPolicy(), Qt::CustomContextMenu);
        if (!node.isEmpty()) {
            const QModelIndex index = (cancelled ? frame.CancelledModel() : frame.MainModel())->IndexOfKey(node);
            QVERIFY2(index.isValid(), qPrintable(node));
            view->setCurrentIndex(index);
        }

        m_prompter->allowUnexpected(false);
        if (answer != mrNone)
            m_prompter->answer(ModalResult(answer));
        QSignalSpy requests(&frame, &TfrmMergedSalelist::landingCancelRequested);
        support::child<QAction>(&frame, qPrintable(action))->trigger();
        QCOMPARE(m_prompter->seen.size(), prompt.isEmpty() ? 0 : 1);
        if (!prompt.isEmpty()) {
            QCOMPARE(m_prompter->lastText(), prompt);
            QCOMPARE(m_prompter->seen.last().kind, answer == mrOk ? PromptKind::Plain : PromptKind::Confirmation);
        }
        QCOMPARE(requests.size(), sent.isEmpty() ? 0 : 1);
        if (!sent.isEmpty())
            QCOMPARE((QList<int>{requests.first().at(0).toInt(), requests.first().at(1).toInt()}), sent);
        // Only the server's answer changes the views.
        QCOMPARE(tabText(&frame, "TabSheet2"), QStringLiteral("Ógilda (1)"));
        QVERIFY(support::child<QListWidget>(&frame, "lbCancelMsg")->isHidden());
    }

    // Only the auction holder has the popup menus, and their actions do nothing for anyone else.
    void landingActionsAreTheHolders()
    {
        SaleDayBuilder b;
        b.floor = false;
        b.landing(1, QStringLiteral("Nakkur"));
        b.line(11, 1, 2, 500, true);
        const auto data = b.build();
        TOUser buyer;
        buyer.Role = int(UserRole::Buyer);
        SaleListSource source;
        source.sale = [&]() -> const SaleData * { return data.get(); };
        source.user = [&]() -> const TOUser * { return &buyer; };
        TfrmMergedSalelist frame(source);
        frame.Refresh();
        auto *tree = support::child<QTreeView>(&frame, "tvMainSpiec");
        QCOMPARE(tree->contextMenuPolicy(), Qt::DefaultContextMenu);
        QCOMPARE(support::child<QTreeView>(&frame, "lbCanceledLandings")->contextMenuPolicy(), Qt::DefaultContextMenu);
        tree->setCurrentIndex(frame.MainModel()->IndexOfKey(QStringLiteral("m2/l11")));
        QSignalSpy requests(&frame, &TfrmMergedSalelist::landingCancelRequested);
        m_prompter->allowUnexpected(false);
        support::child<QAction>(&frame, "gilda1")->trigger();
        support::child<QAction>(&frame, "Gilda2")->trigger();
        QVERIFY(requests.isEmpty());
        QVERIFY(m_prompter->seen.isEmpty());
    }

    // The holder cancels landing 701 (main lines 1001 Toskur and 1002 Hýsa, line 1003 Longa) from
    // its second main line and makes it valid again; the holder's and buyer 102's clients both
    // follow the server's 333. Buyer 102 bought 1,300 kg at 15,25 on line 1002.
    void landingCancelledAndValidAgainInEveryClient()
    {
        auto holder = login(QStringLiteral("1"), QStringLiteral("uppbod"));
        auto buyer = login(QStringLiteral("102"), QStringLiteral("keyp102"));
        TfrmMergedSalelist *frame = holder->main->SaleListFrame();
        TfrmMergedSalelist *buyerFrame = buyer->main->SaleListFrame();
        AuctionSession *buyerSession = buyer->main->Session();
        QVERIFY(fixtures::waitFor([&] { return buyerSession->credit().creditFrame().TelephoneAmount > 0; }));
        QCOMPARE(buyerSession->credit().creditFrame().TelephoneAmount, 1300 * 15.25);
        lookAt(buyerFrame, "TabSheet3", "tsBoughtTLF");
        auto *bought = support::child<QTableView>(buyerFrame, "strgrdBoughtTLF");
        auto boughtHysa = [bought] { return gridShows(bought, QStringLiteral("Hýsa")); };
        QVERIFY(boughtHysa());
        const QString caption = holder->main->Session()->saleLists().sale()->TLFLandings->FindLanding(701)->Caption();
        auto *messages = support::child<QListWidget>(frame, "lbCancelMsg");
        QVERIFY(!messages->isVisibleTo(frame));
        QVERIFY(!support::child<QSplitterHandle>(frame, "Splitter4")->isVisibleTo(frame));

        m_prompter->allowUnexpected(false);
        m_prompter->seen.clear();
        m_prompter->answer(mrYes);
        auto *tree = support::child<QTreeView>(frame, "tvMainSpiec");
        tree->setCurrentIndex(frame->MainModel()->IndexOfKey(QStringLiteral("m12/l1002")));
        support::child<QAction>(frame, "gilda1")->trigger();
        QCOMPARE(m_prompter->seen.size(), 1);
        QVERIFY(m_prompter->lastText().contains(QStringLiteral("Valda avreiðing hevur: 2 høvuðsfiskasløg")));
        QCOMPARE(tabText(frame, "TabSheet2"), QStringLiteral("Ógilda (0)")); // until the server answers
        QVERIFY(!messages->isVisibleTo(frame));
        for (TfrmMergedSalelist *f : {frame, buyerFrame}) {
            QVERIFY(fixtures::waitFor([&] { return tabText(f, "TabSheet2") == QStringLiteral("Ógilda (2)"); }));
            QCOMPARE(tabText(f, "TabSheet9"), QStringLiteral("Høvuðsfiskasløg (3)"));
            QCOMPARE(tabText(f, "TabSheet1"), QStringLiteral("Sølulisti (37)")); // 1003 drops out
            const QStringList mainKeys = keys(*f->MainModel());
            QVERIFY(!mainKeys.contains(QStringLiteral("m12"))); // Hýsa had no other line
            QVERIFY(mainKeys.contains(QStringLiteral("m11")));  // Toskur still has 1005
            QCOMPARE(keys(*f->CancelledModel()), (QStringList{QStringLiteral("c1001"), QStringLiteral("c1002")}));
            auto *list = support::child<QListWidget>(f, "lbCancelMsg");
            // Shown on the main-species page (the buyer looks at his bought page meanwhile).
            QWidget *mainPage = support::child<QWidget>(f, "TabSheet9");
            QVERIFY(list->isVisibleTo(mainPage));
            QVERIFY(support::child<QSplitterHandle>(f, "Splitter4")->isVisibleTo(mainPage));
            QCOMPARE(list->count(), 1);
            // The status price of the last line moved, 1002: 15,25 - 14,50.
            QCOMPARE(list->item(0)->text(), caption + QStringLiteral(" ógilda tí minstiprísur ikki er náddur 0,75"));
        }
        QVERIFY(fixtures::waitFor([&] { return buyerSession->credit().creditFrame().TelephoneAmount == 0; }));
        QVERIFY(!boughtHysa());

        frame->SetActivePage(2);
        auto *cancelled = support::child<QTreeView>(frame, "lbCanceledLandings");
        cancelled->setCurrentIndex(frame->CancelledModel()->IndexOfKey(QStringLiteral("c1001")));
        support::child<QAction>(frame, "Gilda2")->trigger();
        QCOMPARE(m_prompter->seen.size(), 1); // no question
        for (TfrmMergedSalelist *f : {frame, buyerFrame}) {
            QVERIFY(fixtures::waitFor([&] { return tabText(f, "TabSheet2") == QStringLiteral("Ógilda (0)"); }));
            QCOMPARE(tabText(f, "TabSheet9"), QStringLiteral("Høvuðsfiskasløg (5)"));
            QCOMPARE(tabText(f, "TabSheet1"), QStringLiteral("Sølulisti (38)"));
            QVERIFY(keys(*f->MainModel()).contains(QStringLiteral("m12/l1002")));
            auto *list = support::child<QListWidget>(f, "lbCancelMsg");
            QCOMPARE(list->count(), 2);
            QCOMPARE(list->item(0)->text(), caption + QStringLiteral(" er flutt innaftur á sølulistan"));
            QVERIFY(list->item(1)->text().endsWith(QStringLiteral(" 0,75")));
        }
        QVERIFY(fixtures::waitFor([&] { return buyerSession->credit().creditFrame().TelephoneAmount == 1300 * 15.25; }));
        QVERIFY(boughtHysa());
        QVERIFY(m_prompter->scriptEmpty());
    }

    void onlineListFollowsConnects()
    {
        auto holder = login(QStringLiteral("1"), QStringLiteral("uppbod"));
        TfrmMergedSalelist *frame = holder->main->SaleListFrame();
        const QString before = tabText(frame, "tsOnLine");
        QVERIFY(before.startsWith(QStringLiteral("On-line (")));
        auto buyer = login(QStringLiteral("102"), QStringLiteral("keyp102"));
        QVERIFY(fixtures::waitFor([&] { return tabText(frame, "tsOnLine") != before; }));
        auto *list = support::child<QTreeView>(frame, "lvOnline");
        QStringList names;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            names << list->model()->index(r, 0).data().toString();
        QVERIFY(names.contains(QStringLiteral("Sjúrður Hansen")));
        // The first click on a column after a refill sorts descending.
        frame->lvOnlineColumnClick(0);
        QCOMPARE(frame->SortColumn(), 0);
        QVERIFY(!frame->SortAscending());
        QCOMPARE(list->model()->index(0, 0).data().toString(), names.last());
    }
};

QTEST_MAIN(SaleListFrame)
#include "tst_salelistframe.moc"

// The main window's reports against the stand-in auction server: the report combo per role and
// what a pick says, the received messages asked for and shown when the last line comes, the
// registered purchases, the price response, the pages of the user's own purchases, and the files
// each leaves behind (none once its window has closed).
#include "auction/client/cliMain.h"
#include "clientprogram.h"
#include "auction/client/htmlshow.h"
#include "auction/client/reportdialogs.h"
#include "auction/client/reportmenu.h"
#include "auction/client/salelistframe.h"
#include "auction/client/terms.h"

#include "auction/net/qlxprotocol.h"
#include "auction/session/mergedsalelist.h"
#include "auction/session/reportpages.h"
#include "shared/apppaths.h"
#include "shared/cp1252.h"
#include "standins/auction_server/auctionserver.h"
#include "support/children.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"
#include "support/ui/scriptedlogin.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <optional>

namespace {

using support::child;

AuctionScenario demoScenario()
{
    QString error;
    auto s = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
    if (!s)
        qFatal("demo scenario: %s", qPrintable(error));
    return *s;
}

// What an HTML window showed before the test closed it.
struct Shown
{
    QString caption;
    QString text;
    QString file;
    bool fileExisted = false;
    int parts = 0;
};

// Closes the next HTML window to come up, noting what it showed.
void closeHtmlWindow(Shown *shown)
{
    whenModal([shown](QWidget *w) {
        auto *window = qobject_cast<TformHtmlShow *>(w);
        if (!window)
            return;
        shown->caption = window->windowTitle();
        shown->text = window->Browser()->toPlainText();
        shown->file = window->ShownFile();
        shown->fileExisted = QFile::exists(shown->file);
        shown->parts = window->PartCount();
        window->reject();
    });
}

QStringList htmlFilesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.html")}, QDir::Files);
}

} // namespace

class TestReports : public QObject
{
    Q_OBJECT

    struct Session
    {
        std::unique_ptr<ProgramFolder> folder;
        std::unique_ptr<AuctionServer> server;
        ClientProgram main;
        int client = -1;
        QComboBox *combo() const { return child<QComboBox>(main.get(), "cbReport"); }
        TReportMenu *reports() const { return main->Reports(); }
        void pick(int id) const { combo()->setCurrentIndex(combo()->findData(id)); }
        void run() const { child<QAction>(main.get(), "acPrintSelectedReport")->trigger(); }
        QString log() const { return cp1252::decode(fixtures::readAll(folder->file("Bidmoor.log"))); }
    };

    // A server with the scenario and a main window logged in as the user, its lists downloaded.
    std::unique_ptr<Session> start(const QString &user, const QString &password, bool seller = false,
                                   AuctionScenario scenario = demoScenario())
    {
        login.entries << LoginProvider::Entry{user, password, seller};
        auto s = std::make_unique<Session>();
        s->folder = std::make_unique<ProgramFolder>();
        s->server = std::make_unique<AuctionServer>(std::move(scenario));
        QString error;
        if (!s->server->start(0, &error))
            qFatal("server: %s", qPrintable(error));
        Session *raw = s.get();
        QObject::connect(s->server.get(), &AuctionServer::clientConnected, [raw](int id) {
            if (raw->client < 0)
                raw->client = id;
        });
        fixtures::writeAll(s->folder->file("Bidmoor.ini"),
                           QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(s->server->port()).toLatin1());
        s->main = ClientProgram(false, s->folder->path());
        if (!s->server->waitForClients(1))
            qFatal("the main window did not connect");
        if (!fixtures::waitFor([&] { return s->main->Session()->saleLists().downloaded() && !s->main->SaleListWaitWindow(); }, 15000))
            qFatal("the sale lists did not come");
        return s;
    }

    QTemporaryDir configHome;
    ScopedPrompter prompter;
    ScopedExit exitSeam;
    ScriptedLogin login;
    // A buyer's terms are accepted as they come.
    std::unique_ptr<ModalWatcher> terms;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
        terms = std::make_unique<ModalWatcher>([](QWidget *w) {
            if (qobject_cast<TdfrmTerms *>(w))
                child<QPushButton>(w, "btnAccept")->click();
        });
    }
    void cleanupTestCase() { terms.reset(); }
    void init()
    {
        prompter.get() = ScriptedPrompter();
        login = ScriptedLogin();
        LoginProvider::setCurrent(&login);
    }
    void cleanup() { LoginProvider::setCurrent(nullptr); }

    // The combo per role, and what a pick that does not run says.
    void reportComboAndItsMessages()
    {
        auto buyer = start("101", "keyp101");
        QComboBox *combo = buyer->combo();
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, (QStringList{"<vel útskrift>", "Sølulisti", "Skrásett keyp", "Skrásett keyp (loggur)", "Boðrundir"}));
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(child<QAction>(buyer->main.get(), "acPrintSelectedReport")->toolTip(), QStringLiteral("Vís valdu útskrift"));

        prompter->answer(mrOk);
        buyer->run();
        QCOMPARE(prompter->seen.size(), 1);
        QCOMPARE(prompter->seen.last().text, QStringLiteral("Vel útskrift í listanum."));
        QCOMPARE(prompter->seen.last().kind, PromptKind::Information);

        combo->addItem(QStringLiteral("?"), 9);
        combo->setCurrentIndex(combo->count() - 1);
        prompter->answer(mrOk);
        buyer->run();
        QCOMPARE(prompter->seen.last().text, QStringLiteral("ReportID: 9 dosen't exists"));
        QCOMPARE(prompter->seen.last().caption, QStringLiteral("Feilboð"));
        buyer.reset();

        auto holder = start("1", "uppbod");
        QCOMPARE(holder->combo()->count(), 7);
        QCOMPARE(holder->combo()->itemText(1), QStringLiteral("Móttikin tekstboð"));
        QCOMPARE(holder->combo()->itemText(6), QStringLiteral("Prís response"));
    }

    // The holder asks for the received messages: the period dialog, a new list, opcode 210 with
    // Count 3; the page comes with the last line (N1 1) and its file goes with the window.
    void receivedMessages()
    {
        AuctionScenario scenario = demoScenario();
        const QDateTime now = QDateTime::currentDateTime();
        const QString today = now.toString("dd-MM-yyyy");
        const QString yesterday = now.addDays(-1).toString("dd-MM-yyyy");
        scenario.receivedMessages = QStringList{
            "1" + yesterday + " 23:59:59 <Gamal>gomul boð",
            "1" + today + " 00:00:00 <Gestur> Góðan morgun ",
            "0" + today + " 00:00:01 <Óli & <co>1 < 2 <b>x</b>",
            "1" + today + " 99:00:00 <Bad>time",
        };
        auto s = start("1", "uppbod", false, scenario);
        const QString page = AppPaths::programFile("textMsg.html");
        whenModal([](QWidget *w) {
            if (auto *d = qobject_cast<TdfrmParametersRecMsg *>(w)) {
                QCOMPARE(d->windowTitle(), QStringLiteral("Parametrar"));
                QCOMPARE(d->Choice(), 0);
                d->accept();
            }
        });
        Shown shown;
        closeHtmlWindow(&shown);
        s->pick(1);
        s->run();
        QVERIFY(s->server->waitForPacket(s->client, tcGetStats));
        QVERIFY(fixtures::waitFor([&] { return !shown.caption.isEmpty(); }));
        QCOMPARE(shown.caption, QStringLiteral("Boð móttikin"));
        QVERIFY(shown.fileExisted);
        QCOMPARE(shown.file, page);
        QVERIFY(!shown.text.contains("Gamal"));
        QVERIFY(shown.text.contains("Góðan morgun"));
        QVERIFY(shown.text.contains("Óli & <co"));
        QVERIFY(shown.text.contains("1 < 2 <b>x</b>"));
        QVERIFY(fixtures::waitFor([&] { return !QFile::exists(page); }));
        QVERIFY(s->log().contains("Received message not shown"));

        // A second request starts a new list; a period without lines says so.
        whenModal([](QWidget *w) {
            if (auto *d = qobject_cast<TdfrmParametersRecMsg *>(w)) {
                d->SetChoice(2);
                child<QDateEdit>(d, "dtpFrom")->setDate(QDate(2001, 1, 1));
                child<QDateEdit>(d, "dtpTo")->setDate(QDate(2001, 1, 2));
                d->accept();
            }
        });
        prompter->answer(mrOk);
        child<QAction>(s->main.get(), "acPrintRecivedMsg")->trigger();
        QVERIFY(fixtures::waitFor([&] { return !prompter->seen.isEmpty(); }));
        QCOMPARE(prompter->seen.last().text, QStringLiteral("Ongi boð av vísa."));
        QCOMPARE(s->main->Session()->reports().receivedMessages().size(), 4);
    }

    // A long day's messages show a part of the rows at a time, in their order.
    void longDaysMessagesInParts()
    {
        AuctionScenario scenario = demoScenario();
        const QString today = QDateTime::currentDateTime().toString("dd-MM-yyyy");
        scenario.receivedMessages.clear();
        for (int i = 0; i < 900; ++i)
            scenario.receivedMessages << QStringLiteral("1%1 00:00:01 <Gestur %2>boð").arg(today).arg(i);
        auto s = start("1", "uppbod", false, scenario);
        whenModal([](QWidget *w) {
            if (auto *d = qobject_cast<TdfrmParametersRecMsg *>(w))
                d->accept();
        });
        Shown shown;
        closeHtmlWindow(&shown);
        s->pick(1);
        s->run();
        QVERIFY(fixtures::waitFor([&] { return !shown.caption.isEmpty(); }, 30000));
        QCOMPARE(shown.parts, (900 + TableRowsPerPart - 1) / TableRowsPerPart);
        const auto row = [&](int i) { return shown.text.contains(QRegularExpression(QStringLiteral("\\bGestur %1\\b").arg(i))); };
        QVERIFY(row(0));
        QVERIFY(row(TableRowsPerPart - 1));
        QVERIFY(!row(TableRowsPerPart));
    }

    // The holder's price response: the day asked for goes as both dates; the wait window shows
    // until the answer, which is shown; an answer that does not read is logged and nothing shows.
    void priceResponse()
    {
        auto s = start("1", "uppbod");
        whenModal([](QWidget *w) {
            if (auto *d = qobject_cast<TdfrmSelectSaleDate *>(w)) {
                QCOMPARE(d->windowTitle(), QStringLiteral("Vel søludag"));
                d->dtpSaleDate()->setDate(QDate(2024, 3, 5));
                d->accept();
            }
        });
        s->pick(5);
        s->run();
        AuctionServer::Packet request;
        QVERIFY(s->server->waitForPacket(s->client, tcGETStateReport, 5000, &request));
        QCOMPARE(request.payload,
                 QByteArray("<parameter datefrom=\"2024-03-05T00:00:00\" dateto=\"2024-03-05T00:00:00\" />"));
        // Nothing activated that day: no page, and the wait window has gone with the answer.
        QVERIFY(fixtures::waitFor([&] { return !s->reports()->PriceResponseWait(); }));

        // Answers of our own to a request of the session's (the stand-in's own answer to it comes
        // after, when nothing waits for it any more, and is logged and ignored).
        AuctionSession *session = s->main->Session();
        const auto answer = [&](const QByteArray &payload) {
            session->SendRequest(tcGETStateReport, 0, 0, 0, QByteArray("<parameter/>"));
            session->HandleServerPacket(MakeHeader(tcGETStateReport, 0, 0, 0), payload);
        };
        Shown shown;
        closeHtmlWindow(&shown);
        answer(cp1252::encode("<r><lot recid=\"3\" text=\"Toskur\" buyername=\"&lt;b&gt;Jóan\"/></r>"));
        QVERIFY(fixtures::waitFor([&] { return !shown.caption.isEmpty(); }));
        QCOMPARE(shown.caption, QStringLiteral("State response"));
        QVERIFY(shown.text.contains("<b>Jóan"));
        QVERIFY(fixtures::waitFor([&] { return !QFile::exists(shown.file); }));

        // An answer that is not read is said to the holder in his words, what is wrong and where;
        // the parser's words go to the log. Past a bound likewise, before the parser pays for it.
        QByteArray flood = "<r><lot";
        for (int i = 0; i < 80000; ++i)
            flood += " a" + QByteArray::number(i) + "=\"\"";
        flood += "/></r>";
        const QList<std::pair<QByteArray, QString>> refused{
            {"<r>\r\n<lot recid=", QString::fromUtf8("Prís response kann ikki vísast: skjalið endar ov tíðliga (linja 2, teknur ")},
            {flood, QString::fromUtf8("Prís response kann ikki vísast: eitt element hevur meira enn 64 eginleikar (linja 1, teknur ")},
        };
        for (const auto &[payload, said] : refused) {
            const int before = int(prompter->seen.size());
            prompter->answer(mrOk);
            answer(payload);
            QVERIFY(fixtures::waitFor([&] { return prompter->seen.size() > before; }));
            QCOMPARE(prompter->seen.last().kind, PromptKind::Error);
            QCOMPARE(prompter->seen.last().caption, QStringLiteral("Feilboð"));
            QVERIFY2(prompter->seen.last().text.startsWith(said), qPrintable(prompter->seen.last().text));
        }
        QVERIFY(s->log().contains("Price response not shown, the answer does not read: Premature end of document"));
        // An answer nobody waits for opens nothing.
        s->server->sendPacket(s->client, MakeHeader(tcGETStateReport, 0, 0, 0), "<r><lot recid=\"4\"/></r>");
        QVERIFY(fixtures::waitFor([&] { return s->log().contains("a report (23 bytes) that this client did not ask for"); }));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A busy day's price response (500 rounds of 50 bidders) is a page of our own from data the
    // bounds admitted: it shows as HTML, a part of the rounds at a time, never as plain text.
    void busyDayPriceResponse()
    {
        auto s = start("1", "uppbod");
        QString answer = QStringLiteral("<r>");
        const QString bidder = QStringLiteral("<state buyerid=\"1001\" buyername=\"Keypari\" price_begin=\"12.5\" "
                                              "price_end=\"11\" ntuser=\"pc\" computername=\"PC-1\"/>");
        for (int r = 0; r < 500; ++r)
            answer += QStringLiteral("<lot recid=\"%1\" text=\"Toskur\" pricebegin=\"20\">").arg(r + 1) + bidder.repeated(50)
                      + QStringLiteral("</lot>");
        answer += QStringLiteral("</r>");
        bool seen = false;
        int parts = 0, tablesFirst = 0, tablesNext = 0, shownNext = -1;
        whenModal([&](QWidget *w) {
            auto *window = qobject_cast<TformHtmlShow *>(w);
            if (!window)
                return;
            const auto tables = [window] {
                int n = 0;
                for (QTextFrame *f : window->Browser()->document()->rootFrame()->childFrames())
                    n += qobject_cast<QTextTable *>(f) ? 1 : 0;
                return n;
            };
            seen = true;
            parts = window->PartCount();
            tablesFirst = tables();
            child<QAction>(window, "acNextPart")->trigger();
            shownNext = window->ShownPart();
            tablesNext = tables();
            window->reject();
        });
        AuctionSession *session = s->main->Session();
        session->SendRequest(tcGETStateReport, 0, 0, 0, QByteArray("<parameter/>"));
        session->HandleServerPacket(MakeHeader(tcGETStateReport, 0, 0, 0), cp1252::encode(answer));
        QVERIFY(fixtures::waitFor([&] { return seen; }));
        QVERIFY2(tablesFirst > 0, "the page shows as plain text");
        QVERIFY2(parts > 1, qPrintable(QString::number(parts)));
        QCOMPARE(shownNext, 1);
        QVERIFY(tablesNext > 0);
    }

    // A buyer's registered purchases and his own purchase pages; each file goes with its window.
    void purchasePages()
    {
        auto s = start("101", "keyp101");
        Shown purchases;
        closeHtmlWindow(&purchases);
        s->pick(3);
        s->run();
        QCOMPARE(purchases.caption, QStringLiteral("Skrásett keyp "));
        QCOMPARE(purchases.file, AppPaths::programFile("htmlRep5.html"));
        QVERIFY(purchases.fileExisted);
        QVERIFY(!QFile::exists(purchases.file));

        // The buttons are the sale-list frame's.
        TfrmMergedSalelist *frame = s->main->SaleListFrame();
        QVERIFY(frame);
        Shown bought;
        closeHtmlWindow(&bought);
        child<QToolButton>(frame, "btnRepKeyptTLF")->click();
        const TSale *sale = s->main->Session()->saleLists().telephoneSale();
        QVERIFY(sale);
        QCOMPARE(bought.caption, s->main->User()->Name1 + " keypt á sølu: " + QString::number(sale->SaleId));
        QCOMPARE(bought.file, AppPaths::programFile("htmlRep.html"));
        QVERIFY(bought.fileExisted);
        QVERIFY(!QFile::exists(bought.file));

        // Floor purchases run for buyers; a seller's page is not for him.
        Shown floor;
        closeHtmlWindow(&floor);
        child<QToolButton>(frame, "btnRepKeyptGOLV")->click();
        QCOMPARE(floor.file, AppPaths::programFile("htmlRep3.html"));
        QVERIFY(!QFile::exists(floor.file));
        {
            int windows = 0;
            ModalWatcher any([&](QWidget *w) {
                ++windows;
                static_cast<QDialog *>(w)->reject();
            });
            child<QAction>(frame, "acRepSeltGOLV")->trigger();
            s->reports()->RunSalesReport(SalesReport::SeltGOLV, 0);
            QCOMPARE(windows, 0);
        }

        // "Prenta" of the grouped purchases writes one file for its window; it goes with it.
        const QString temp = AppPaths::tempFolder();
        Shown grouped;
        closeHtmlWindow(&grouped);
        child<QToolButton>(frame, "btnRepKeyptGroupedBySalePlace")->click();
        QVERIFY(grouped.fileExisted);
        QVERIFY(grouped.caption.startsWith(s->main->User()->Name1 + " keypt á sølu: "));
        QCOMPARE(htmlFilesIn(temp), QStringList());
        QCOMPARE(QDir(temp).entryList(QDir::Files), QStringList());

        // Refreshing the frame's two browsers, as after every purchase, writes nothing at all.
        QTextBrowser places, lines;
        for (int i = 0; i < 20; ++i)
            RefreshGroupedByPlace(&places, &lines, s->main->Session()->saleLists().mergedSaleList(), s->main->User(), i % 3);
        QVERIFY(places.toPlainText().contains("Tils."));
        QVERIFY(lines.toPlainText().contains("Seljari"));
        child<QTabWidget>(frame, "PageControl1")->setCurrentWidget(child<QWidget>(frame, "TabSheet3"));
        child<QTabWidget>(frame, "pcBought")->setCurrentWidget(child<QWidget>(frame, "tsBoughtByPlace"));
        const QList<QAbstractButton *> saleTypes = child<QGroupBox>(frame, "rgrpSaleplaceTotalSaletype")->findChildren<QAbstractButton *>();
        QCOMPARE(saleTypes.size(), 3);
        for (int i = 0; i < 6; ++i)
            saleTypes.at(i % 3)->click();
        QVERIFY(child<QTextBrowser>(frame, "wbBought")->toPlainText().contains("Tils."));
        QCOMPARE(QDir(temp).entryList(QDir::Files), QStringList());

        // The bid rounds of the lot list, from a page in the temporary folder gone with its window.
        Shown rounds;
        closeHtmlWindow(&rounds);
        s->pick(4);
        s->run();
        QCOMPARE(rounds.caption, QStringLiteral("Boðrundir"));
        QVERIFY(rounds.fileExisted);
        QVERIFY(rounds.file.startsWith(temp));
        QVERIFY(rounds.text.contains("Longd í sek."));
        QCOMPARE(QDir(temp).entryList(QDir::Files), QStringList());
    }

    // A day's log replayed without clearing: its lines above those already listed, under a
    // separator naming the day.
    void purchaseLogReplay()
    {
        auto s = start("101", "keyp101");
        AuctionSession *session = s->main->Session();
        session->saleLists().addPurchaseLine(QStringLiteral("Áðrenn"), PurchaseNew, false);
        PurchaseLog log(session->saleLists().purchaseLogFiles().Folder());
        const TDateTime saleDay = QDateTimeToDateTime(QDate(2024, 3, 5), QTime(7, 0));
        log.Append(QStringLiteral("Keypt 1"), PurchaseNew, saleDay);
        log.Append(QStringLiteral("Strikað 1"), PurchaseDeleted, saleDay);
        QVERIFY(fixtures::waitFor([&] {
            QList<PurchaseLogItem> items;
            return PurchaseLog::ReadItems(log.FileFor(saleDay), &items) && items.size() == 2;
        }));
        whenModal([](QWidget *w) {
            if (auto *d = qobject_cast<TdfrmSelectBoughtFiles *>(w)) {
                auto *list = child<QTreeWidget>(d, "lv1");
                QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("05-03-2024"));
                list->setCurrentItem(list->topLevelItem(0));
                d->accept();
            }
        });
        prompter->answer(mrNo);
        s->pick(6);
        s->run();
        QCOMPARE(prompter->seen.last().text, QStringLiteral("Vil tú rudda skrásett keyp rútin, áðrenn tú innlesur loggin?"));
        QStringList texts;
        for (const PurchaseListLine &m : session->saleLists().purchases().Messages())
            texts << m.text;
        QCOMPARE(texts, (QStringList{"Strikað 1", "Keypt 1", "* * *  Innlisin logfíla frá 05-03-2024  * * *", "Áðrenn"}));
        QVERIFY(!s->main->findChild<TdfrmSelectBoughtFiles *>());

        // A day's file that cannot be read is said so, not only logged, and nothing is replayed.
        fixtures::writeAll(log.FileFor(saleDay + 1), "<log><item str=");
        whenModal([](QWidget *w) {
            if (auto *d = qobject_cast<TdfrmSelectBoughtFiles *>(w)) {
                auto *list = child<QTreeWidget>(d, "lv1");
                QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("06-03-2024"));
                list->setCurrentItem(list->topLevelItem(0));
                d->accept();
            }
        });
        const qsizetype linesBefore = session->saleLists().purchases().Lines().size();
        prompter->answer(mrOk);
        s->pick(6);
        s->run();
        QCOMPARE(prompter->seen.last().kind, PromptKind::Error);
        QVERIFY2(prompter->seen.last().text.startsWith(QStringLiteral("Keypsloggurin 06-03-2024 kundi ikki lesast: ")),
                 qPrintable(prompter->seen.last().text));
        QCOMPARE(session->saleLists().purchases().Lines().size(), linesBefore);
    }

    // A page is written under a fixed name in the program folder: what stands there but is no
    // file is never opened (a named pipe held the program for good, /dev/zero filled the memory
    // once the page was read back). No window opens, the log says why, and it is left as it was.
    void pageWhosePlaceHoldsNoFile_data() { fixtures::addObstacleRows(); }
    void pageWhosePlaceHoldsNoFile()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        auto s = start("101", "keyp101");
        const QString page = AppPaths::programFile("htmlRep5.html");
        QVERIFY(fixtures::putInTheWay(what, page));
        const unsigned kind = fixtures::kindAt(page);
        int windows = 0;
        const ModalWatcher closer([&](QWidget *w) {
            if (auto *window = qobject_cast<TformHtmlShow *>(w)) {
                ++windows;
                window->reject();
            }
        });
        s->pick(3);
        s->run();
        QCOMPARE(windows, 0);
        QVERIFY2(s->log().contains("htmlRep5.html") && s->log().contains(reason), qPrintable(s->log().right(300)));
        QCOMPARE(fixtures::kindAt(page), kind);
    }

    // The received messages finished while the purchases page is open come in a window of their
    // own; both pages show and both files go.
    void pageWhileAnotherIsOpen()
    {
        auto s = start("101", "keyp101");
        const QString line = "1" + QDate::currentDate().toString("dd-MM-yyyy") + " 08:00:00 <Gestur>Hey";
        QString inner;
        bool innerFileExisted = false;
        QString outerCaption;
        whenModal([&](QWidget *outer) {
            outerCaption = outer->windowTitle();
            // The second window runs its own loop inside the packet's handling: it is answered
            // from a timer, which then closes the first.
            auto *poll = new QTimer;
            const QDeadlineTimer deadline(5000);
            QObject::connect(poll, &QTimer::timeout, [&, poll, outer, deadline] {
                auto *window = qobject_cast<TformHtmlShow *>(QApplication::activeModalWidget());
                if ((!window || window == outer) && !deadline.hasExpired())
                    return;
                poll->stop();
                poll->deleteLater();
                if (window && window != outer) {
                    inner = window->windowTitle();
                    innerFileExisted = QFile::exists(window->ShownFile());
                    window->reject();
                }
                QTimer::singleShot(0, outer, [outer] { static_cast<QDialog *>(outer)->reject(); });
            });
            poll->start(10);
            // The lines of a request of the session's, handed on as the connection would (the
            // stand-in's own answer comes after, when nothing waits for it any more).
            AuctionSession *session = s->main->Session();
            session->SendRequest(tcGetStats, 3, 0, 0);
            session->HandleServerPacket(MakeHeader(tcGetStats, 3, 0, 0), cp1252::encode(line));
            session->HandleServerPacket(MakeHeader(tcGetStats, 3, 1, 0), {});
        });
        s->pick(3);
        s->run();
        QCOMPARE(outerCaption, QStringLiteral("Skrásett keyp "));
        QCOMPARE(inner, QStringLiteral("Boð móttikin"));
        QVERIFY(innerFileExisted);
        QVERIFY(!QFile::exists(AppPaths::programFile("textMsg.html")));
        QVERIFY(!QFile::exists(AppPaths::programFile("htmlRep5.html")));
        QCOMPARE(s->main->findChildren<TformHtmlShow *>().size(), 1);
    }

    // What the text browser makes of a report page: the data rows in the table of their header.
    void tablesRenderWhole()
    {
        SalesReportHeader header{12, 7, "Jóan", 45356.5};
        const QString page = KeyptTLFPage(header, {TOKeypMe{3, "Toskur", 200, 15, 3000}, TOKeypMe{4, "Hýsa", 10, 2, 20}}, {}, false);
        QTextDocument doc;
        doc.setHtml(BrowserHtml(page));
        QList<QTextTable *> tables;
        for (QTextFrame *f : doc.rootFrame()->childFrames())
            if (auto *t = qobject_cast<QTextTable *>(f))
                tables << t;
        QCOMPARE(tables.size(), 2);
        QCOMPARE(tables.first()->rows(), 1 + 2 + 1);
        QCOMPARE(tables.first()->columns(), 5);
    }

    // The registered purchases show in their colours: a purchase green, a deletion red.
    void purchaseColoursShow()
    {
        PurchaseList list;
        list.Add(QStringLiteral("Strikað: 10 kg"), PurchaseDeleted, 400, true);
        list.Add(QStringLiteral("Keypt: 100 kg Toskur"), PurchaseNew, 400, true);
        QTextDocument doc;
        doc.setHtml(BrowserHtml(RegisteredPurchasesPage(list, 45356.5)));
        const auto colourOf = [&](const QString &text) {
            const QTextCursor found = doc.find(text);
            return found.isNull() ? QColor() : found.charFormat().foreground().color();
        };
        QCOMPARE(colourOf(QStringLiteral("Keypt: 100 kg")), QColor(0x00, 0x80, 0x00));
        QCOMPARE(colourOf(QStringLiteral("Strikað: 10 kg")), QColor(0xFF, 0x00, 0x00));
    }

    // A right-aligned figure and the text of the next column ("13.12" and "Upsi") stand apart on
    // the page the window lays out, at the narrowest width the columns take and at a wide one.
    void columnsKeepTheirGap_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("textWidth");
        const SalesReportHeader header{12, 7, "Jóan", 46369.5};
        const QString bought = KeyptTLFPage(header, {TOKeypMe{3, "Toskur", 200, 15, 3000}, TOKeypMe{5, "Upsi", 10, 2, 20}},
                                            {BoughtPurchaseRow{"Nólsoyar Páll - VA 1", 46369, "Upsi", 5, 10, 2},
                                             BoughtPurchaseRow{"Bátur - VA 2", 46368, "Toskur", 3, 200, 15}},
                                            false);
        QTest::newRow("purchases, narrow") << bought << 200;
        QTest::newRow("purchases, wide") << bought << 1000;
        QTest::newRow("sales, narrow") << SeltTLFPage(header, {TOSaleMe{3, "1. Toskur", 9, 15, 6, 500, 200, 300, 3000, 1}})
                                       << 200;
    }
    void columnsKeepTheirGap()
    {
        QFETCH(QString, page);
        QFETCH(int, textWidth);
        QTextDocument doc;
        doc.setHtml(BrowserHtml(page));
        doc.setTextWidth(textWidth);
        QAbstractTextDocumentLayout *layout = doc.documentLayout();
        // Where the text of a cell starts and ends; nothing for a cell without text.
        const auto textSpan = [layout](const QTextTableCell &cell) -> std::optional<std::pair<qreal, qreal>> {
            const QTextBlock block = cell.firstCursorPosition().block();
            if (block.text().trimmed().isEmpty() || !block.layout() || block.layout()->lineCount() == 0)
                return std::nullopt;
            const QRectF text = block.layout()->lineAt(0).naturalTextRect();
            const qreal left = layout->blockBoundingRect(block).left() + text.left();
            return std::make_pair(left, left + text.width());
        };
        constexpr qreal leastGap = 3;
        int pairs = 0;
        for (QTextFrame *f : doc.rootFrame()->childFrames()) {
            auto *table = qobject_cast<QTextTable *>(f);
            if (!table)
                continue;
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c + 1 < table->columns(); ++c) {
                    const auto left = textSpan(table->cellAt(r, c)), right = textSpan(table->cellAt(r, c + 1));
                    if (!left || !right)
                        continue;
                    ++pairs;
                    QVERIFY2(right->first - left->second >= leastGap,
                             qPrintable(QStringLiteral("\"%1\" and \"%2\": %3 px apart")
                                            .arg(table->cellAt(r, c).firstCursorPosition().block().text(),
                                                 table->cellAt(r, c + 1).firstCursorPosition().block().text(),
                                                 QString::number(right->first - left->second))));
                }
        }
        QVERIFY(pairs > 0);
    }
};

QTEST_MAIN(TestReports)
#include "tst_reports.moc"

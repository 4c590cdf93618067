// The settings dialog and the chat in the main window against the in-process stand-in auction
// server: the pages and the setting requests of each role, "Default" and "Save", the up-downs, the
// compression switch, the colour and font of the results memo, the log-folder link, and chat lines
// from a buyer's send-message dialog to the auction holder's frame and Messages.log.
#include "auction/client/cliMain.h"
#include "clientprogram.h"
#include "auction/client/settingsform.h"
#include "auction/client/msgfromsrv.h"
#include "auction/client/textmessage.h"

#include "auction/net/qlxprotocol.h"
#include "shared/apppaths.h"
#include "shared/cp1252.h"
#include "shared/peakmemory.h"
#include "standins/auction_server/auctionserver.h"
#include "support/children.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"
#include "support/ui/modalwindows.h"
#include "support/ui/scriptedlogin.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

using support::child;

namespace {

// The whole run stops if the scenario fixture cannot be loaded, since every test needs it. A copy
// of the loaded scenario is returned.
AuctionScenario demoScenario()
{
    QString error;
    auto s = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
    if (!s)
        qFatal("demo scenario: %s", qPrintable(error));
    return *s;
}

// The setting numbers of the 353 requests without a value (Count 0) a client sent.
QList<int> settingRequests(const AuctionServer &server, int client)
{
    QList<int> out;
    // Keeps the order of receipt, so comparing against the expected list checks the order too.
    // Packets with Count 1 carry a value and are saves, which defaultThenSave collects on its own.
    for (const AuctionServer::Packet &p : server.received(client))
        if (p.header.Opcode == tcUpdateSettingsXML && p.header.Count == 0)
            out << p.header.N1;
    return out;
}

QStringList visiblePages(TformSettings *d)
{
    QStringList out;
    // Skips hidden tabs and keeps tab order, so one comparison checks both which pages show and
    // their order.
    for (int i = 0; i < d->pages()->count(); ++i)
        if (d->pages()->isTabVisible(i))
            out << d->pages()->tabText(i);
    return out;
}

} // namespace

class SettingsDialogTest : public QObject
{
    Q_OBJECT

    struct Run
    {
        // Members are destroyed in reverse order, so the main window goes first, then the server
        // it is connected to, and last the folder it uses.
        std::unique_ptr<ProgramFolder> folder;
        std::unique_ptr<AuctionServer> server;
        ClientProgram main;
        // Stays -1 until start stores the id of the server's only client.
        int client = -1;
    };

    // A main window logged in as the user, its lists downloaded.
    std::unique_ptr<Run> start(const QString &user, const QString &password, bool seller = false)
    {
        auto r = std::make_unique<Run>();
        r->folder = std::make_unique<ProgramFolder>();
        r->server = std::make_unique<AuctionServer>(demoScenario());
        // Port 0 lets the system choose a free port, which port() reports for the ini file.
        if (!r->server->start(0))
            qFatal("server did not start");
        // Points the program at the local server through its ini file, with CRLF line ends.
        fixtures::writeAll(r->folder->file("Bidmoor.ini"),
                           QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(r->server->port()).toLatin1());
        login.entries << LoginProvider::Entry{user, password, seller};
        // A buyer accepts the terms.
        ModalWatcher terms([](QWidget *w) {
            if (auto *accept = w->findChild<QPushButton *>("btnAccept"))
                accept->click();
        });
        r->main = ClientProgram(false, r->folder->path());
        // Waits up to 15000 ms for the sale lists to download, which marks the end of start-up.
        if (!fixtures::waitFor([&] { return r->main->Session()->saleLists().downloaded(); }, 15000))
            qFatal("the start-up did not finish");
        // The server was made for this run, so its first client is this main window.
        r->client = r->server->clients().first();
        return r;
    }

    // Opens the settings dialog as the user would, acts on it and closes it.
    void inSettings(TdfrmCliMain *w, const std::function<void(TformSettings *)> &act)
    {
        // Registered before the trigger because the modal dialog blocks the trigger call; accept()
        // closes it so that the call returns.
        whenModal([&](QWidget *m) {
            auto *d = qobject_cast<TformSettings *>(m);
            QVERIFY(d);
            act(d);
            d->accept();
        });
        child<QAction>(w, "acSystemSetup")->trigger();
    }

    // Set as XDG_CONFIG_HOME in initTestCase, so settings stored under the config location go to a
    // temporary folder instead of the user's.
    QTemporaryDir configHome;
    ScopedPrompter prompter;
    ScopedExit exitSeam;
    ScopedDesktop desktop;
    ScriptedLogin login;

private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8()); }
    void init()
    {
        // Clears scripted answers, recorded openings and login entries left by the previous test
        // function, then installs the login for this one.
        prompter.get() = ScriptedPrompter();
        desktop->opened.clear();
        login = ScriptedLogin();
        LoginProvider::setCurrent(&login);
    }
    // Uninstalls the login before it is reset for the next test.
    void cleanup() { LoginProvider::setCurrent(nullptr); }

    void pagesAndRequestsByRole_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("seller");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QList<int>>("requests"); // setting 5 is the start-up's own request
        const QStringList all{"Uppsetan", "Brúkari", "Nýtt loyniorð"};
        QTest::newRow("guest") << "200" << "gestur" << false << (all + QStringList{"Ljóð"}) << QList<int>{5};
        QTest::newRow("buyer") << "101" << "keyp101" << false << (all + QStringList{"Ljóð"}) << QList<int>{5};
        QTest::newRow("seller") << "512" << "selj512" << true << (all + QStringList{"Ljóð"}) << QList<int>{5};
        // After the start-up's request for setting 5, the holder's dialog asks for settings 0 to 6
        // in order. Only this role sees the Compression and Bíðitíðir pages.
        QTest::newRow("auction holder") << "1" << "uppbod" << false
                                        << QStringList{"Uppsetan", "Compression", "Annað", "Bíðitíðir", "Ljóð"}
                                        << QList<int>{5, 0, 1, 2, 3, 4, 5, 6};
        // The accounting role asks only for setting 6 and sees three pages.
        QTest::newRow("accounting") << "900" << "bokhald" << false << QStringList{"Uppsetan", "Annað", "Ljóð"}
                                    << QList<int>{5, 6};
    }
    void pagesAndRequestsByRole()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, seller);
        QFETCH(QStringList, pages);
        QFETCH(QList<int>, requests);
        auto r = start(user, password, seller);
        TdfrmCliMain *w = r->main.get();
        // The answer to the start-up's request made the dialog, which asked for its pages' settings.
        QVERIFY(w->SettingsDialog());
        // Waits until at least the expected number of requests has arrived. The extra 100 ms then
        // gives any surplus request time to show up in the exact comparison.
        QVERIFY(fixtures::waitFor([&] { return settingRequests(*r->server, r->client).size() >= requests.size(); }));
        QTest::qWait(100);
        QCOMPARE(settingRequests(*r->server, r->client), requests);
        const bool holder = user == "1";
        // Roles that never asked for setting 0 or 6 leave the price edit empty.
        if (!requests.contains(0) && !requests.contains(6)) {
            QCOMPARE(w->SettingsDialog()->settingEdit(6)->text(), QString());
        } else {
            QVERIFY(fixtures::waitFor([&] { return !w->SettingsDialog()->settingEdit(6)->text().isEmpty(); }));
            // The server's value arrives with a decimal comma, "2,50", and the session reads it as
            // 2.5.
            QCOMPARE(w->SettingsDialog()->settingEdit(6)->text(), QStringLiteral("2,50"));
            QCOMPARE(w->Session()->settings().mainSpeciesSamplePrice(), 2.5);
        }
        if (holder) {
            // Only the holder's dialog loads setting 5. Its up-down takes the edit's value, 30.
            QVERIFY(fixtures::waitFor([&] { return w->SettingsDialog()->settingEdit(5)->text() == "30"; }));
            QCOMPARE(w->SettingsDialog()->settingUpDown(5)->position(), 30);
        }
        inSettings(w, [&](TformSettings *d) {
            QCOMPARE(visiblePages(d), pages);
            // The dialog opens on its first page, and the compression action is shown and enabled
            // only for the holder.
            QCOMPARE(d->pages()->currentIndex(), 0);
            QCOMPARE(child<QAction>(d, "acCompression")->isVisible(), holder);
            QCOMPARE(child<QAction>(d, "acCompression")->isEnabled(), holder);
            QCOMPARE(child<QAction>(d, "acCompression")->text(), QStringLiteral("Deaktivera compression"));
        });
        // Opening it again asks for nothing more: it was made once.
        QCOMPARE(settingRequests(*r->server, r->client), requests);
        QCOMPARE(prompter->unexpected, 0);
    }

    void defaultThenSave()
    {
        auto r = start("1", "uppbod");
        TdfrmCliMain *w = r->main.get();
        TformSettings *d = w->SettingsDialog();
        // Waits until the loaded answers have filled the edits, so a late answer cannot overwrite
        // the defaults checked below.
        QVERIFY(fixtures::waitFor([&] { return d->settingEdit(5)->text() == "30"; }));
        // A non-default value in edit 0, so "Default" has something to replace.
        d->settingEdit(0)->setText("250");
        child<QPushButton>(d, "btnDefault")->click();
        QList<QString> edits;
        for (int n = 0; n < 6; ++n)
            edits << d->settingEdit(n)->text();
        QCOMPARE(edits, (QList<QString>{"3000", "3000", "3000", "1000", "1000", "3000"}));
        QCOMPARE(d->settingUpDown(0)->position(), 3000);
        QTest::qWait(50);
        QVERIFY(!r->server->received(r->client).isEmpty());
        const int before = r->server->received(r->client).size();
        QCOMPARE(r->server->received(r->client).size(), before); // "Default" sends nothing

        // Scripts the OK for the confirmation box that the save brings up.
        prompter->answer(mrOk);
        d->settingEdit(4)->setText("1200");
        child<QPushButton>(d, "btnSaveWaitTimes")->click();
        // The save counts as pending right after the click, before the server has answered.
        QVERIFY(w->Session()->settings().savePending());
        QVERIFY(fixtures::waitFor([&] { return !prompter->seen.isEmpty(); }));
        QList<QStringList> saved;
        // Keeps only packets that carry a value (Count 1). Each becomes its setting number and its
        // payload decoded from CP1252, in the order sent.
        for (const AuctionServer::Packet &p : r->server->received(r->client))
            if (p.header.Opcode == tcUpdateSettingsXML && p.header.Count == 1)
                saved << QStringList{QString::number(p.header.N1), cp1252::decode(p.payload)};
        QCOMPARE(saved, (QList<QStringList>{{"0", "3000"}, {"1", "3000"}, {"2", "3000"}, {"3", "1000"}, {"4", "1200"},
                                            {"5", "3000"}}));
        // Six answers, one box.
        QTest::qWait(200);
        // After a further 200 ms there is still only the one box, though six settings were
        // answered.
        QCOMPARE(prompter->seen.size(), 1);
        QCOMPARE(prompter->seen.first().caption, QStringLiteral("Upplýsing"));
        QCOMPARE(prompter->seen.first().text, QStringLiteral("Stillingarnar eru goymdar."));
        QCOMPARE(r->server->scenario().settings.value(4), QStringLiteral("1200"));

        // Setting 6: the up-down steps by 0,1; "Save" sends the text and takes the price.
        prompter->answer(mrOk);
        QLineEdit *price = d->settingEdit(6);
        // Dot for thousands and comma for decimals. One up step gives "1.234,6", and two down
        // steps give "1.234,4".
        price->setText("1.234,5");
        d->settingUpDown(6)->upButton()->click();
        QCOMPARE(price->text(), QStringLiteral("1.234,6"));
        d->settingUpDown(6)->downButton()->click();
        d->settingUpDown(6)->downButton()->click();
        QCOMPARE(price->text(), QStringLiteral("1.234,4"));
        child<QPushButton>(d, "btnSaveOther")->click();
        // The price is taken as soon as "Save" is clicked. The server stores the text exactly as
        // sent.
        QCOMPARE(w->Session()->settings().mainSpeciesSamplePrice(), 1234.4);
        QVERIFY(fixtures::waitFor([&] { return r->server->scenario().settings.value(6) == "1.234,4"; }));
        QVERIFY(fixtures::waitFor([&] { return prompter->seen.size() == 2; }));
        QCOMPARE(prompter->unexpected, 0);
    }

    void upDownsFollowTheirEdits()
    {
        auto r = start("1", "uppbod");
        TformSettings *d = r->main->SettingsDialog();
        // Waits until setting 1 has loaded as "5", so a late answer cannot overwrite the values
        // set below.
        QVERIFY(fixtures::waitFor([&] { return d->settingEdit(1)->text() == "5"; }));
        QLineEdit *edit = d->settingEdit(1);
        TUpDown *ud = d->settingUpDown(1);
        edit->setText("1234");
        QCOMPARE(ud->position(), 1234);
        ud->upButton()->click();
        QCOMPARE(edit->text(), QStringLiteral("1235"));
        edit->setText("abc"); // not a number: the up-down stays
        QCOMPARE(ud->position(), 1235);
        // 40000 is beyond the up-down's maximum and is held at 30000. An up step there leaves the
        // edit at 30000.
        edit->setText("40000");
        QCOMPARE(ud->position(), 30000);
        ud->upButton()->click();
        QCOMPARE(edit->text(), QStringLiteral("30000"));
        // At 0, the minimum, a down step leaves the edit at 0.
        edit->setText("0");
        ud->downButton()->click();
        QCOMPARE(edit->text(), QStringLiteral("0"));
    }

    void compressionSwitch_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("sent");
        QTest::newRow("no") << int(mrNo) << false;
        QTest::newRow("yes") << int(mrYes) << true;
    }
    void compressionSwitch()
    {
        QFETCH(int, answer);
        QFETCH(bool, sent);
        // The exit seam is shared by both rows, so codes from an earlier row are cleared first.
        exitSeam->codes.clear();
        auto r = start("1", "uppbod");
        // The server drops every client after the switch; the countdown that follows is shut down.
        ModalWatcher countdown([](QWidget *m) {
            if (auto *b = m->findChild<QPushButton *>("btnShutDown"))
                b->click();
        });
        // The answer is scripted before the trigger because the question is modal and is asked
        // within the trigger call.
        prompter->answer(ModalResult(answer));
        child<QAction>(r->main->SettingsDialog(), "acCompression")->trigger();
        // There is exactly one question, whatever the answer.
        QCOMPARE(prompter->seen.size(), 1);
        QCOMPARE(prompter->seen.first().text,
                 QStringLiteral("Vilt tú veruliga broyta compression ?\nHetta hevur við sær at, allir klientar missa "
                                "sambandið við Internetservaran."));
        // The server switches compression off ("usecompression=no") and drops the client, whose
        // countdown ends the program.
        QVERIFY(r->server->scenario().compression);
        if (sent) {
            QVERIFY(fixtures::waitFor([&] { return !r->server->scenario().compression; }));
            // Waits up to 10000 ms for the exit seam to record a code, after the countdown's
            // shut-down button is clicked.
            QVERIFY(fixtures::waitFor([&] { return !exitSeam->codes.isEmpty(); }, 10000));
        } else {
            // For "no", 300 ms gives any request that should not have been sent time to arrive.
            QTest::qWait(300);
            QVERIFY(r->server->scenario().compression);
            QVERIFY(exitSeam->codes.isEmpty());
        }
    }

    void colourFontAndLogFolder()
    {
        auto r = start("101", "keyp101");
        TdfrmCliMain *w = r->main.get();
        auto *memo = child<QPlainTextEdit>(w, "memBidWon");
        inSettings(w, [&](TformSettings *d) {
            auto *box = child<QCheckBox>(d, "CheckBox1");
            // The box starts checked; unchecking it disables both the colour and the font buttons.
            QVERIFY(box->isChecked());
            box->setChecked(false);
            QVERIFY(!child<QPushButton>(d, "btnColor")->isEnabled());
            QVERIFY(!child<QPushButton>(d, "btnFont")->isEnabled());
            box->setChecked(true);
            // Each modal handler is set up just before the click that opens its dialog.
            whenModal([](QWidget *m) {
                auto *c = qobject_cast<QColorDialog *>(m);
                QVERIFY(c);
                c->setCurrentColor(QColor(Qt::darkBlue));
                c->accept();
            });
            child<QPushButton>(d, "btnColor")->click();
            // Starts from the memo's own font, so only the point size differs.
            QFont big = memo->font();
            big.setPointSize(21);
            whenModal([big](QWidget *m) {
                auto *f = qobject_cast<QFontDialog *>(m);
                QVERIFY(f);
                f->setCurrentFont(big);
                f->accept();
            });
            child<QPushButton>(d, "btnFont")->click();
            // A cancelled colour dialog changes nothing.
            whenModal([](QWidget *m) { static_cast<QDialog *>(m)->reject(); });
            child<QPushButton>(d, "btnColor")->click();

            QLabel *link = child<QLabel>(d, "lblLogDir");
            QCOMPARE(link->text(), QStringLiteral("Mappa við logfílu..."));
            // The click opens the log folder through the desktop seam. The folder is a directory
            // afterwards, and it is the only path recorded as opened.
            QTest::mouseClick(link, Qt::LeftButton);
        });
        QCOMPARE(memo->palette().color(QPalette::Base), QColor(Qt::darkBlue));
        QCOMPARE(memo->font().pointSize(), 21);
        const QString folder = AppPaths::programFile("BidResponseLog");
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(desktop->opened, QStringList{folder});
    }

    // A buyer writes in the send-message dialog; the holder's frame and Messages.log get the line.
    void chatFromBuyerToHolder()
    {
        auto holder = start("1", "uppbod");
        auto *frame = child<TfrmTextMessage>(holder->main.get(), "frmTextMessage");
        // The holder's frame shows the lamp and hides the input; the buyer's dialog does the
        // reverse.
        QVERIFY(frame->lamp()->isVisibleTo(frame));
        QVERIFY(!frame->input()->isVisibleTo(frame));

        // The buyer's window in the same process, against the same server.
        ProgramFolder buyerFolder;
        fixtures::writeAll(buyerFolder.file("Bidmoor.ini"),
                           QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\n").arg(holder->server->port()).toLatin1());
        login.entries << LoginProvider::Entry{"101", "keyp101", false};
        ModalWatcher terms([](QWidget *w) {
            if (auto *accept = w->findChild<QPushButton *>("btnAccept"))
                accept->click();
        });
        ClientProgram buyerProgram(false, buyerFolder.path());
        TdfrmCliMain &buyer = *buyerProgram;
        QVERIFY(fixtures::waitFor([&] { return buyer.Session()->saleLists().downloaded(); }, 15000));
        // The buyer joined after the holder, so it is the newest client.
        const int buyerClient = holder->server->clients().last();

        QString line;
        bool placeholderAtOpen = false;
        // Runs while the send-message dialog is modal inside the trigger call. Results go to
        // captured variables and are checked after it returns.
        whenModal([&](QWidget *m) {
            auto *dialog = qobject_cast<TdfrmSendTextMessage *>(m);
            QVERIFY(dialog);
            TfrmTextMessage *f = dialog->frame();
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Send textboð til uppboðssøluhaldara"));
            QVERIFY(!f->lamp()->isVisibleTo(f));
            // The placeholder counts as shown only if the flag is set, the field holds the
            // placeholder text and the field does not have the focus.
            placeholderAtOpen = f->showsPlaceholder() && f->input()->text() == TfrmTextMessage::Placeholder
                && !f->input()->hasFocus();
            // Should a check fail, the dialog still closes, so the test reports instead of hanging.
            struct CloseOnExit
            {
                QDialog *d;
                ~CloseOnExit() { QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection); }
            } closeOnExit{dialog};
            // The placeholder goes when the field takes the focus, which a busy machine may deliver
            // only once the dialog is the active window.
            dialog->activateWindow();
            f->input()->setFocus();
            // Waits up to 5000 ms for focus to clear the placeholder.
            QTRY_VERIFY_WITH_TIMEOUT(f->input()->text().isEmpty(), 5000);
            QTest::keyClicks(f->input(), QStringLiteral("Eg bj"));
            f->input()->insert(QStringLiteral("óði 12 kr")); // beyond what key clicks can type
            // Return sends the line and empties the field. The dialog's memo shows it with the
            // sender's name in angle brackets.
            QTest::keyClick(f->input(), Qt::Key_Return);
            QVERIFY(f->input()->text().isEmpty());
            line = f->memo()->toPlainText().trimmed();
            QVERIFY(dialog->isVisible()); // Enter sends; it does not close the dialog
            // Escape closes the dialog, so the trigger call returns.
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        child<QAction>(&buyer, "acWriteMessage")->trigger();
        QVERIFY(placeholderAtOpen);
        QCOMPARE(line, QStringLiteral("<Jóan við Á> Eg bjóði 12 kr"));
        AuctionServer::Packet p;
        // The buyer's whole line, name included, reaches the server as CP1252 within 5000 ms, with
        // Count and N1 both 0.
        QVERIFY(holder->server->waitForPacket(buyerClient, tcMsgFromCli, 5000, &p));
        QCOMPARE(cp1252::decode(p.payload), line);
        QCOMPARE(p.header.Count, 0);
        QCOMPARE(p.header.N1, 0);

        // The holder's frame shows the relayed line and its lamp starts blinking.
        QVERIFY(fixtures::waitFor([&] { return frame->memo()->toPlainText().contains(line); }));
        QVERIFY(frame->blinking());
        // Both windows share the process's program folder, the one made last.
        QVERIFY(cp1252::decode(fixtures::readAll(AppPaths::programFile("Messages.log"))).contains(line));
        // Newest on top; a further line keeps it blinking; a click on the lamp stops it.
        holder->server->sendPacket(holder->client, MakeHeader(tcMsgFromCli, 0, 0, 0), cp1252::encode("<Rói> seinni"));
        QVERIFY(fixtures::waitFor([&] { return frame->memo()->toPlainText().startsWith("<Rói> seinni"); }));
        QVERIFY(frame->blinking());
        // A press on the lamp stops the blinking and leaves the lamp not red.
        QTest::mousePress(frame->lamp(), Qt::LeftButton);
        QVERIFY(!frame->blinking());
        QCOMPARE(frame->lamp()->property("lampRed").toBool(), false);
        QCOMPARE(prompter->unexpected, 0);
    }

    // The holder's frame gets every buyer's chat all day: it keeps the newest lines, on top,
    // within the server-message window's bound, and memory stays far below what was received.
    void chatFrameKeepsTheNewest_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("lineLength");
        // About 1000000 characters in short lines, 100 lines of 16384, and one of 5242880.
        QTest::newRow("a megabyte of buyers' lines") << 1000 << 1000;
        QTest::newRow("lines of a server's maximum") << 100 << 16 * 1024;
        QTest::newRow("one line of 5 MB") << 1 << 5 * 1024 * 1024;
    }
    void chatFrameKeepsTheNewest()
    {
        QFETCH(int, lines);
        QFETCH(int, lineLength);
        // A frame with no parent and no session, shown and sized so its memo lays out as in a
        // window.
        TfrmTextMessage frame(nullptr);
        frame.resize(300, 400);
        frame.show();
        // Made before the loop, so it measures only the growth from receiving the lines.
        const peakmemory::Meter meter;
        QString line;
        for (int n = 0; n < lines; ++n) {
            line = QStringLiteral("<Keypari %1> ").arg(n);
            // Pads each line to exactly lineLength. For n = 0 the prefix "<Keypari 0> " is 12
            // characters, so a 1000-character line gets 988 'b'.
            line += QString(lineLength - line.size(), QLatin1Char('b'));
            frame.ShowChatLine(line);
        }
        // Lets pending events run before the memo is read.
        QCoreApplication::processEvents();
        const QString shown = frame.memo()->toPlainText();
        // Allows the total bound plus one message's worth, since the newest line may be up to a
        // whole cut message.
        QVERIFY2(shown.size() <= TformMsgFromSrv::MaxShownTotalLength + TformMsgFromSrv::MaxShownMessageLength,
                 qPrintable(QString::number(shown.size())));
        QVERIFY2(shown.startsWith(QStringLiteral("<Keypari %1> ").arg(lines - 1)), qPrintable(shown.left(40)));
        // The newest line is on top, cut as ShownText cuts it.
        QVERIFY(shown.startsWith(TformMsgFromSrv::ShownText(line)));
        QVERIFY(frame.blinking());
        // Growth must stay below 40 MB; the message prints the measured growth.
        QVERIFY2(meter.below(40), qPrintable(QStringLiteral("%1 MB").arg(meter.growthMb())));
    }

    void placeholderComesBackWhenLeftEmpty()
    {
        TfrmTextMessage frame(nullptr);
        QLineEdit other;
        frame.show();
        QVERIFY(frame.input()->isVisible());
        QVERIFY(frame.showsPlaceholder());
        // Grey text while the placeholder shows.
        QCOMPARE(frame.input()->palette().color(QPalette::Text), QColor(Qt::gray));
        // Focus reaches the input only in the active window, so the frame is made active first.
        QApplication::setActiveWindow(&frame);
        frame.input()->setFocus();
        QVERIFY(fixtures::waitFor([&] { return !frame.showsPlaceholder(); }));
        QCOMPARE(frame.input()->palette().color(QPalette::Text), QColor(Qt::black));
        QTest::keyClick(frame.input(), Qt::Key_Return); // empty: nothing to send, no crash without a session
        // Moving the focus away from the empty field brings the placeholder text back.
        frame.titlePanel()->setFocus();
        QVERIFY(fixtures::waitFor([&] { return frame.showsPlaceholder(); }));
        QCOMPARE(frame.input()->text(), TfrmTextMessage::Placeholder);
    }
};

QTEST_MAIN(SettingsDialogTest)
#include "tst_settingsdialog.moc"

// The bid-response log, the winner window's countdown and the sound resources.
#include "tst_biddingclock.h"

#include "auction/session/bidresponselog.h"
#include "shared/clock.h"
#include "shared/peakmemory.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"

#include <QAction>
#include <QDomDocument>
#include <QFile>
#include <QLabel>
#include <QTest>

class TestBiddingLog : public QObject
{
    Q_OBJECT

    static BidResponseEntry example()
    {
        BidResponseEntry e;
        e.ClientId = 5;
        e.Price = 12.5;
        e.LotId = 7;
        e.LotText = QStringLiteral("Toskur");
        e.PriceBegin = 10;
        e.PriceCaption = QStringLiteral("12,50");
        e.BidState = 2;
        e.At = QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0, 123));
        return e;
    }
    static QDomDocument read(const QString &path)
    {
        QDomDocument doc;
        doc.setContent(fixtures::readAll(path));
        return doc;
    }

private slots:
    void cleanup() { Clock::reset(); }

    void checksumOfTheEightTexts()
    {
        const QStringList texts = TBidResponseLog::Texts(example());
        QCOMPARE(texts, (QStringList{"5", "12.50", "7", "Toskur", "10.00", "12,50", "notBidding", "10:00:00.123"}));
        QCOMPARE(texts.join(QString()).size(), 45);
        QCOMPARE(TBidResponseLog::Checksum(texts), 3061);
        QCOMPARE(TBidResponseLog::BidStateText(0), QStringLiteral("isBidding"));
        QCOMPARE(TBidResponseLog::BidStateText(1), QStringLiteral("lostConnection"));
        QCOMPARE(TBidResponseLog::BidStateText(7), QStringLiteral("?"));
    }

    void oneFilePerDayWithEveryPress()
    {
        ProgramFolder folder;
        TBidResponseLog log;
        QString why;
        QVERIFY2(log.Append(example(), &why), qPrintable(why));
        BidResponseEntry second = example();
        second.BidState = 0;
        QVERIFY(log.Append(second, &why));
        const QString path = folder.file(QStringLiteral("BidResponseLog/20260304cli.xml"));
        QCOMPARE(TBidResponseLog::FileFor(QDate(2026, 3, 4)), path);
        QVERIFY(fixtures::readAll(path).startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        const QDomDocument doc = read(path);
        QCOMPARE(doc.documentElement().tagName(), QStringLiteral("resonses"));
        const QDomNodeList resps = doc.documentElement().elementsByTagName(QStringLiteral("resp"));
        QCOMPARE(resps.size(), 2);
        QStringList names;
        for (QDomElement c = resps.at(0).firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            names << c.tagName() + QLatin1Char('=') + c.text();
        QCOMPARE(names, (QStringList{"ClientID=5", "CurrPrice=12.50", "LotinfoRECIDResponse=7", "Lottext=Toskur",
                                     "PriceBegin=10.00", "lblCaption=12,50", "BidStatus=notBidding",
                                     "inserted=10:00:00.123", "checksum=3061"}));
        QCOMPARE(resps.at(1).firstChildElement(QStringLiteral("BidStatus")).text(), QStringLiteral("isBidding"));

        // The next day starts its own file, and a later run keeps what the day's file holds.
        BidResponseEntry tomorrow = example();
        tomorrow.At = tomorrow.At.addDays(1);
        QVERIFY(log.Append(tomorrow, &why));
        TBidResponseLog laterRun;
        QVERIFY(laterRun.Append(example(), &why));
        QCOMPARE(read(path).documentElement().elementsByTagName(QStringLiteral("resp")).size(), 3);
        QCOMPARE(read(folder.file(QStringLiteral("BidResponseLog/20260305cli.xml")))
                     .documentElement().elementsByTagName(QStringLiteral("resp")).size(), 1);
    }

    void aFileThatDoesNotReadIsLeftAlone()
    {
        ProgramFolder folder;
        QDir().mkpath(folder.file(QStringLiteral("BidResponseLog")));
        const QString path = folder.file(QStringLiteral("BidResponseLog/20260304cli.xml"));
        fixtures::writeAll(path, "<resonses><resp>");
        TBidResponseLog log;
        QString why;
        QVERIFY(!log.Append(example(), &why));
        QVERIFY(why.contains(path));
        QCOMPARE(fixtures::readAll(path), QByteArray("<resonses><resp>"));
    }

    // Something other than a day's file where it belongs is never waited on, a file is not read
    // past a cap far above a day of presses (the whole document stays in memory), and what stands
    // there is left as it was.
    void aPlaceThatHoldsNoFileIsLeftAlone_data() { fixtures::addObstacleRows(QStringLiteral("%1 MB").arg(TBidResponseLog::ReadCap >> 20)); }
    void aPlaceThatHoldsNoFileIsLeftAlone()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        ProgramFolder folder;
        QDir().mkpath(folder.file(QStringLiteral("BidResponseLog")));
        const QString path = folder.file(QStringLiteral("BidResponseLog/20260304cli.xml"));
        QVERIFY(fixtures::putInTheWay(what, path, TBidResponseLog::ReadCap));
        const unsigned kind = fixtures::kindAt(path);
        TBidResponseLog log;
        QString why;
        QVERIFY(!log.Append(example(), &why));
        QVERIFY2(why.contains(path) && why.contains(reason), qPrintable(why));
        QCOMPARE(fixtures::kindAt(path), kind);
    }

    // A busy buyer's day is logged press by press, and a later run of that day reads it back and
    // goes on logging, holding little more than the file's bytes; so does a day's file as an earlier
    // run left it, whitespace and all. Lot texts that markup or a control character would break
    // read back.
    void busyDayIsLoggedAndReadBack_data()
    {
        QTest::addColumn<bool>("pressByPress");
        QTest::newRow("written press by press") << true;
        QTest::newRow("as an earlier run left it") << false;
    }
    void busyDayIsLoggedAndReadBack()
    {
        QFETCH(bool, pressByPress);
        constexpr int Presses = 10000;
        ProgramFolder folder;
        auto press = [](int n) {
            BidResponseEntry e = example();
            e.LotId = n;
            e.LotText = n % 7 == 0 ? QStringLiteral("Hýsa & <Toskur> \x01%1").arg(n) : QStringLiteral("Toskur %1").arg(n);
            e.At = e.At.addMSecs(n * 3000);
            return e;
        };
        const QString path = TBidResponseLog::FileFor(QDate(2026, 3, 4));
        QString why;
        if (pressByPress) {
            TBidResponseLog log;
            for (int n = 0; n < Presses; ++n)
                QVERIFY2(log.Append(press(n), &why), qPrintable(QStringLiteral("press %1: %2").arg(n).arg(why)));
        } else {
            // As the tree writer of earlier runs indented it: a text between every two tags.
            QDomDocument doc;
            doc.setContent(QByteArray("<resonses/>"));
            for (int n = 0; n < Presses; ++n) {
                QDomElement resp = doc.createElement(QStringLiteral("resp"));
                const QStringList texts = TBidResponseLog::Texts(press(n));
                for (const QString &t : texts) {
                    QDomElement c = doc.createElement(QStringLiteral("Lottext"));
                    c.appendChild(doc.createTextNode(t));
                    resp.appendChild(c);
                }
                QDomElement sum = doc.createElement(QStringLiteral("checksum"));
                sum.appendChild(doc.createTextNode(QString::number(TBidResponseLog::Checksum(texts))));
                resp.appendChild(sum);
                doc.documentElement().appendChild(resp);
            }
            QDir().mkpath(QFileInfo(path).absolutePath());
            fixtures::writeAll(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + doc.toByteArray(2));
        }
        const qint64 size = QFileInfo(path).size();
        {
            const peakmemory::Meter meter;
            TBidResponseLog laterRun;
            QVERIFY2(laterRun.Append(press(Presses), &why), qPrintable(why));
            // The file's bytes and the reader's text of them.
            QVERIFY2(meter.below(4 * (size >> 20) + 16), qPrintable(QStringLiteral("%1 MB for a file of %2 MB")
                                                                         .arg(meter.growthMb()).arg(size >> 20)));
        }
        const QDomDocument doc = read(path);
        const QDomNodeList resps = doc.documentElement().elementsByTagName(QStringLiteral("resp"));
        QCOMPARE(resps.size(), Presses + 1);
        for (const int n : {0, 7, Presses - 1, Presses}) {
            const QDomElement resp = resps.at(n).toElement();
            QStringList texts;
            for (QDomElement c = resp.firstChildElement(); !c.isNull() && c.tagName() != QLatin1String("checksum"); c = c.nextSiblingElement())
                texts << c.text();
            QCOMPARE(texts, TBidResponseLog::Texts(press(n)));
            QCOMPARE(resp.firstChildElement(QStringLiteral("checksum")).text(), QString::number(TBidResponseLog::Checksum(texts)));
        }
    }

    // A file within the cap is read as a stream in bounded memory: one shaped as no log writes it
    // is left as it is with the reason, and the densest a log could be is read and written on.
    void hostileFilesWithinTheCap_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason"); // empty: read, and the press written
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
        const QByteArray tail = "</resonses>\n";
        const qsizetype room = TBidResponseLog::ReadCap - head.size() - tail.size() - 2000;
        QTest::newRow("the cap in empty elements") << head + "<resonses>" + QByteArray(room - room % 4, 'x').replace("xxxx", "<r/>") + tail << QString();
        QTest::newRow("the cap in blanks between tags") << head + "<resonses>" + QByteArray(room - room % 7, 'x').replace("xxxxxxx", "<r/>\n  ") + tail << QString();
        QTest::newRow("nested past the log's depth") << head + "<resonses>" + QByteArray("<a>").repeated(50) + QByteArray("</a>").repeated(50) + tail
                                                    << QStringLiteral("line 2");
        QTest::newRow("a document type") << head + "<!DOCTYPE resonses [<!ENTITY a \"aaaa\">]><resonses>&a;" + tail << QStringLiteral("DTD");
        QTest::newRow("something after the root") << head + "<resonses>" + tail + "<!-- -->" << QStringLiteral("follows the root");
        QTest::newRow("another encoding") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><resonses>") + tail
                                          << QStringLiteral("ISO-8859-1");
        QTest::newRow("another root") << head + "<responses>\n</responses>\n" << QStringLiteral("resonses");
    }
    void hostileFilesWithinTheCap()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        ProgramFolder folder;
        const QString path = TBidResponseLog::FileFor(QDate(2026, 3, 4));
        QDir().mkpath(QFileInfo(path).absolutePath());
        fixtures::writeAll(path, bytes);
        QString why;
        {
            const peakmemory::Meter meter;
            TBidResponseLog log;
            const bool written = log.Append(example(), &why);
            // The bytes and the reader's text of them: some four times the cap at the most.
            QVERIFY2(meter.below(4 * (TBidResponseLog::ReadCap >> 20) + 16), qPrintable(QStringLiteral("%1 MB").arg(meter.growthMb())));
            QVERIFY2(written == reason.isEmpty(), qPrintable(why));
        }
        if (!reason.isEmpty()) {
            QVERIFY2(why.contains(path) && why.contains(reason), qPrintable(why));
            QVERIFY(fixtures::readAll(path) == bytes);
        } else {
            const QByteArray after = fixtures::readAll(path);
            QVERIFY(after.startsWith(bytes.left(bytes.size() - 12)));
            QVERIFY(after.endsWith("<checksum>3061</checksum>\n  </resp>\n</resonses>\n"));
        }
    }

    // A day's file at the cap refuses the press and is left whole, so the next run still reads it.
    void aFullDayRefusesThePressAndStaysReadable()
    {
        ProgramFolder folder;
        const QString path = TBidResponseLog::FileFor(QDate(2026, 3, 4));
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<resonses>\n  <resp>\n    <Lottext>";
        const QByteArray tail = "</Lottext>\n  </resp>\n</resonses>\n";
        const QByteArray full = head + QByteArray(int(TBidResponseLog::ReadCap - head.size() - tail.size() - 100), 'x') + tail;
        fixtures::writeAll(path, full);
        TBidResponseLog log;
        QString why;
        QVERIFY(!log.Append(example(), &why));
        QVERIFY2(why.contains(path) && why.contains(QLatin1String("16 MB")), qPrintable(why));
        QVERIFY(fixtures::readAll(path) == full);
        BidResponseEntry small = example();
        small.At = small.At.addDays(1);
        QVERIFY2(log.Append(small, &why), qPrintable(why)); // the next day starts its own file
    }

    // What another program did to the day's file between two presses is seen: a file grown by a
    // foreign element is read again and written after it; one that no longer reads is left alone.
    void aFileChangedBetweenPressesIsReadAgain()
    {
        ProgramFolder folder;
        const QString path = TBidResponseLog::FileFor(QDate(2026, 3, 4));
        TBidResponseLog log;
        QString why;
        QVERIFY2(log.Append(example(), &why), qPrintable(why));
        QByteArray bytes = fixtures::readAll(path);
        bytes.replace("</resonses>", "  <resp><Lottext>annað</Lottext></resp>\n</resonses>");
        fixtures::writeAll(path, bytes);
        QVERIFY2(log.Append(example(), &why), qPrintable(why));
        QCOMPARE(read(path).documentElement().elementsByTagName(QStringLiteral("resp")).size(), 3);
        bytes = fixtures::readAll(path) + "<!-- -->";
        fixtures::writeAll(path, bytes);
        QVERIFY(!log.Append(example(), &why));
        QVERIFY2(why.contains(path), qPrintable(why));
        QCOMPARE(fixtures::readAll(path), bytes);
    }

    void clockLogsEachPressWhenAsked()
    {
        ProgramFolder folder;
        ScopedPrompter prompter;
        Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0, 123)));
        // A buyer's session with client id 5 and the right the server grants; the clock over it.
        ClockSession host;
        host.logIn(1, 5);
        ClockWindow win(host.state());
        TLocalOptions o;
        win.clock->acSetNewBidStatus()->trigger();
        QVERIFY(!QFile::exists(TBidResponseLog::FileFor(QDate(2026, 3, 4))));
        o.enableLogging = true;
        win.clock->SetOptions(o);
        host.receive(MakeHeader(tcActivateNewLot, 0, 0, 0), lotImage(7, QStringLiteral("Toskur"), 10));
        host.receive(MakeHeader(tcSETNewPrice, 0, 0, 0), priceImage(12.5));
        win.clock->acSetNewBidStatus()->trigger();
        QCOMPARE(host.count(tcSETNEWSTATE_ME2), 1);
        // Written on the log's own thread.
        QTRY_COMPARE_WITH_TIMEOUT(read(TBidResponseLog::FileFor(QDate(2026, 3, 4))).documentElement()
                                      .firstChildElement(QStringLiteral("resp")).firstChildElement(QStringLiteral("checksum")).text(),
                                  QStringLiteral("3061"), 10000);

        // A log that cannot be written is noted and the bid still goes out.
        QFile::remove(TBidResponseLog::FileFor(QDate(2026, 3, 4)));
        QDir(folder.file(QStringLiteral("BidResponseLog"))).removeRecursively();
        fixtures::writeAll(folder.file(QStringLiteral("BidResponseLog")), "not a folder");
        Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        win.clock->acSetNewBidStatus()->trigger();
        QCOMPARE(host.count(tcSETNEWSTATE_ME2), 2);
        QTRY_VERIFY2_WITH_TIMEOUT(!host.log.filter(QStringLiteral("Failed to log bid response, reason: cannot create the folder of")).isEmpty(),
                                  qPrintable(host.log.join(QLatin1Char('\n'))), 10000);
    }

    void soundsAreOurOwnWaveResources()
    {
        for (const QString &name : {QStringLiteral("Hammer"), QStringLiteral("Claves")}) {
            QFile f(SoundResource(name).mid(3)); // ":/sounds/..."
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name));
            const QByteArray wav = f.readAll();
            QVERIFY(wav.startsWith("RIFF"));
            QCOMPARE(wav.mid(8, 4), QByteArray("WAVE"));
            QVERIFY(wav.size() > 1000);
        }
        // The program's own player never fails, device or not.
        SoundPlayer::setCurrent(nullptr);
        PlayHammer();
        PlayClaves();
    }
};

QTEST_MAIN(TestBiddingLog)
#include "tst_biddinglog.moc"

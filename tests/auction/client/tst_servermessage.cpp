// The server-message window with texts of any length: what it shows stays small and plain, and a
// text it had to cut is kept whole in the message log.
#include "auction/client/msgfromsrv.h"

#include "shared/clock.h"
#include "support/fixtures.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QtTest>

namespace {

// Splits only on '\n', so a "\r" before it stays in the line and counts toward its length; an
// empty text gives one empty line and so 0.
int longestLine(const QString &text)
{
    int longest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        longest = std::max(longest, int(line.size()));
    return longest;
}

} // namespace

class ServerMessageTest : public QObject
{
    Q_OBJECT
private slots:
    // Fixes the clock so every stamp written to the memo and to Messages.log is one known value;
    // cleanup puts the real clock back for whatever runs next.
    void init() { Clock::setFixed(QDateTime(QDate(2026, 5, 4), QTime(9, 8, 7))); }
    void cleanup() { Clock::reset(); }

    // Each row gives a text and whether ShownText must report that it cut it; "short" shows that a
    // line of 21 characters is under the line limit.
    void shownText_data()
    {
        using W = TformMsgFromSrv;
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << QStringLiteral("Uppboðið byrjar kl. 7") << false;
        QTest::newRow("markup stays text") << QStringLiteral("<b>feitt</b> &amp;") << false;
        // Ten lines of exactly MaxShownLineLength, each ended by '\n', are the largest lines
        // allowed and must come back unchanged.
        QTest::newRow("many lines within the limits")
            << (QString(W::MaxShownLineLength, QLatin1Char('x')) + QLatin1Char('\n')).repeated(10) << false;
        QTest::newRow("one megabyte on one line") << QString(1 << 20, QLatin1Char('y')) << true;
        QTest::newRow("a line one too long") << QString(W::MaxShownLineLength + 1, QLatin1Char('z')) << true;
        // Every line here is seven characters, well below the line limit, so the cut can only come
        // from the amount of text: 100000 lines, 700000 characters.
        QTest::newRow("many short lines") << QStringLiteral("línja\r\n").repeated(100000) << true;
        // Three lines with a long one in the middle; the check at the end of shownText expects the
        // short third line to survive.
        QTest::newRow("long lines among short ones")
            << (QStringLiteral("a\n") + QString(5000, QLatin1Char('b')) + QStringLiteral("\nc")) << true;
    }
    void shownText()
    {
        QFETCH(QString, text);
        QFETCH(bool, cut);
        // Starts as the opposite of the expected answer, so the comparison fails unless ShownText
        // actually writes the flag.
        bool wasCut = !cut;
        const QString shown = TformMsgFromSrv::ShownText(text, &wasCut);
        QCOMPARE(wasCut, cut);
        if (!cut) {
            QCOMPARE(shown, text);
            return;
        }
        // The bounds leave room: up to 200 characters for the closing note, and 10 per line for
        // the " [...]" marker that ends a shortened line.
        QVERIFY(shown.size() <= TformMsgFromSrv::MaxShownMessageLength + 200);
        QVERIFY(longestLine(shown) <= TformMsgFromSrv::MaxShownLineLength + 10);
        // The note counts the whole input, so for the megabyte row it reads 1048576 characters.
        QVERIFY(shown.endsWith(QStringLiteral("[%1 characters in all; the whole text is in Messages.log]").arg(text.size())));
        // What is shown is the start of the text, line for line.
        const QStringList shownLines = shown.split(QLatin1Char('\n'));
        const QStringList lines = text.split(QLatin1Char('\n'));
        QString firstShown = shownLines.first();
        // Once the marker is removed, the first shown line must be a prefix of the first input
        // line. A line that fits is kept whole and still passes.
        QVERIFY(lines.first().startsWith(firstShown.remove(QStringLiteral(" [...]"))));
        // Only the three-line row reaches this check. Its "c" must appear unchanged, so a too-long
        // middle line is shortened rather than ending what is shown.
        if (lines.size() == 3 && shownLines.size() > 3)
            QCOMPARE(shownLines[2], lines[2]);
    }

    void windowShowsNewestFirstAndLogsCutTexts()
    {
        ProgramFolder folder;
        TformMsgFromSrv w;
        auto *memo = w.findChild<QPlainTextEdit *>(QStringLiteral("memMsg"));
        QVERIFY(memo);

        w.ShowServerMessage(QStringLiteral("<i>fyrsta</i>"));
        // The memo shows the stamp on a line of its own, then the text with its markup as plain
        // characters, then a newline.
        QCOMPARE(memo->toPlainText(), QStringLiteral("04-05-2026 09:08:07\n<i>fyrsta</i>\n"));
        QVERIFY(w.isVisible());
        // A text that needed no cut is not written to the log.
        QVERIFY(!QFile::exists(folder.file(QStringLiteral("Messages.log"))));

        const QString huge = QString(8 << 20, QLatin1Char('h')) + QStringLiteral("endi");
        w.ShowServerMessage(huge);
        const QString shown = memo->toPlainText();
        QVERIFY(shown.startsWith(QStringLiteral("04-05-2026 09:08:07\nhhhh")));
        // The new message goes above the earlier one.
        QVERIFY(shown.endsWith(QStringLiteral("\n<i>fyrsta</i>\n")));
        QVERIFY(shown.size() < 30000);
        const QByteArray log = fixtures::readAll(folder.file(QStringLiteral("Messages.log")));
        QVERIFY(log.startsWith("04-05-2026 09:08:07 hhhh"));
        QVERIFY(log.endsWith("hendi\r\n"));
        // 20 bytes are the 19-character stamp and one space, and 2 more are "\r\n". All the text
        // is ASCII, so each character is one byte.
        QCOMPARE(log.size(), qsizetype(20 + huge.size() + 2));

        // However many long messages come, the memo keeps the newest within its limit.
        for (int i = 0; i < 30; ++i)
            w.ShowServerMessage(QStringLiteral("boð %1\n").arg(i) + QString(100000, QLatin1Char('m')));
        const QTextDocument *doc = memo->document();
        // characterCount includes the document's closing paragraph separator, hence the +1.
        QVERIFY(doc->characterCount() <= TformMsgFromSrv::MaxShownTotalLength + 1);
        QVERIFY(memo->toPlainText().startsWith(QStringLiteral("04-05-2026 09:08:07\nboð 29\n")));
        // A block's length includes its separator, which the +10 covers together with the marker.
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            QVERIFY(b.length() <= TformMsgFromSrv::MaxShownLineLength + 10);
    }
    // Newest on top; a closed window comes back with every message when the next one arrives.
    void closedWindowComesBackWithAllMessages()
    {
        TformMsgFromSrv w;
        QCOMPARE(w.windowType(), Qt::Window);
        QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(w.pos(), QPoint(10, 40));
        w.ShowServerMessage(QStringLiteral("fyrsta"));
        w.ShowServerMessage(QStringLiteral("annað"));
        // Closing only hides the window; it keeps its memo, and the next message shows it again
        // with all three texts, newest first.
        w.findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
        QVERIFY(!w.isVisible());
        QVERIFY(!w.isModal());
        w.ShowServerMessage(QStringLiteral("triðja"));
        QVERIFY(w.isVisible());
        const QString stamp = QStringLiteral("04-05-2026 09:08:07\n");
        QCOMPARE(w.findChild<QPlainTextEdit *>(QStringLiteral("memMsg"))->toPlainText(),
                 stamp + "triðja\n" + stamp + "annað\n" + stamp + "fyrsta\n");
    }
};

QTEST_MAIN(ServerMessageTest)
#include "tst_servermessage.moc"

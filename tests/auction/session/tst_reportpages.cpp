// The reports of the "Útskrift" group as text: the report list per role with what stops a pick,
// the received messages (line reading and period), the registered purchases, the bid rounds and
// the price response.
#include "auction/session/reportpages.h"

#include "shared/Pelmor_conversions.h"

#include <QtTest>

namespace {

// Builds the TDateTime the report code works with from calendar parts, with the time of day
// defaulting to midnight, so the expected times and period bounds can be written as plain numbers.
TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTimeToDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// A received line as the server writes it.
QString messageLine(bool online, const QString &time, const QString &sender, const QString &text)
{
    // The first character is the online flag, '1' or '0'; the time text, a space and the sender in
    // angle brackets follow, and the message runs to the end. For example, messageLine(true,
    // "05-03-2024 10:15:00", "B", "x") gives "105-03-2024 10:15:00 <B>x".
    return (online ? QStringLiteral("1") : QStringLiteral("0")) + time + QStringLiteral(" <") + sender
           + QStringLiteral(">") + text;
}

// The rows of a page: what stands between "<tr>" and "</tr>" after the header row.
QStringList dataRows(const QString &page)
{
    // Only lowercase "<tr>" rows are taken, and each match ends at its first "</tr>". The
    // pattern's '.' does not cross line breaks, so a row with "\r\n" inside it is not captured;
    // the received messages header row is such a row, and that is how it stays out.
    QStringList rows;
    static const QRegularExpression row(QStringLiteral("<tr>(.*?)</tr>"));
    for (auto it = row.globalMatch(page); it.hasNext();)
        rows << it.next().captured(1);
    return rows;
}

// Table rows of a text and their number.
QString numberedRows(const QString &text, int count)
{
    // For example, numberedRows("Skip", 2) gives "<tr><td>Skip 0</td></tr><tr><td>Skip
    // 1</td></tr>". Each row is one line with no header row, so the longest table is easy to
    // count.
    QString rows;
    for (int i = 0; i < count; ++i)
        rows += QStringLiteral("<tr><td>%1 %2</td></tr>").arg(text).arg(i);
    return rows;
}

} // namespace

// QTest columns and QFETCH need a registered metatype, so without this declaration the role column
// of reportListPerRole_data would not build.
Q_DECLARE_METATYPE(std::optional<UserRole>)

class TestReportPages : public QObject
{
    Q_OBJECT
private slots:
    void reportListPerRole_data()
    {
        QTest::addColumn<std::optional<UserRole>>("role");
        QTest::addColumn<QList<int>>("ids");
        // The order is part of the check, because the whole id list is compared: 6 comes before 4.
        // Only the AuctionHolder row adds ids 1 and 5.
        const QList<int> common{0, 2, 3, 6, 4};
        QTest::newRow("guest") << std::optional<UserRole>(UserRole::Guest) << common;
        QTest::newRow("buyer") << std::optional<UserRole>(UserRole::Buyer) << common;
        QTest::newRow("seller") << std::optional<UserRole>(UserRole::Seller) << common;
        QTest::newRow("accounting") << std::optional<UserRole>(UserRole::Accounting) << common;
        QTest::newRow("auction holder") << std::optional<UserRole>(UserRole::AuctionHolder) << QList<int>{0, 1, 2, 3, 6, 4, 5};
    }
    void reportListPerRole()
    {
        QFETCH(std::optional<UserRole>, role);
        QFETCH(QList<int>, ids);
        const QList<ReportListItem> items = ReportListFor(role);
        QList<int> got;
        for (const auto &i : items)
            got << i.id;
        QCOMPARE(got, ids);
        // Each listed item's text must match the text for its id. An id missing from this table
        // would compare against an empty string.
        const QHash<int, QString> texts{{0, "<vel útskrift>"}, {1, "Móttikin tekstboð"}, {2, "Sølulisti"},
                                        {3, "Skrásett keyp"},  {4, "Boðrundir"},         {5, "Prís response"},
                                        {6, "Skrásett keyp (loggur)"}};
        for (const auto &i : items)
            QCOMPARE(i.text, texts.value(i.id));
    }

    // What a pick gives before it runs, with its message.
    void reportChoice_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("mackerel");
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("check");
        QTest::addColumn<QString>("text");
        // The checks are stored as ints because the columns are int. Roles are ints too, and
        // reportChoice casts them back to UserRole; the row names give the role each number stands
        // for.
        const int run = int(ReportCheck::Run), none = int(ReportCheck::NoneChosen);
        const int mackerel = int(ReportCheck::MackerelSale), unknown = int(ReportCheck::UnknownReport);
        const QString mackerelText = "Valda útskrift kann ikki veljast, tá talan er um makrel sølu.";
        // Id 0 gives NoneChosen whether or not it is a mackerel sale, so that check comes before
        // the mackerel rule.
        QTest::newRow("nothing chosen") << 0 << false << 1 << none << "Vel útskrift í listanum.";
        QTest::newRow("nothing chosen, mackerel") << 0 << true << 1 << none << "Vel útskrift í listanum.";
        // With a mackerel sale, ids 3, 4 and 6 are refused for roles 1, 0 and 3. Id 2 (row 95) and
        // roles 2 and 4 (rows 96 and 97) still run.
        QTest::newRow("purchases, mackerel, buyer") << 3 << true << 1 << mackerel << mackerelText;
        QTest::newRow("bid rounds, mackerel, guest") << 4 << true << 0 << mackerel << mackerelText;
        QTest::newRow("log, mackerel, seller") << 6 << true << 3 << mackerel << mackerelText;
        QTest::newRow("sale list, mackerel, buyer") << 2 << true << 1 << run << "";
        QTest::newRow("purchases, mackerel, holder") << 3 << true << 2 << run << "";
        QTest::newRow("purchases, mackerel, accounting") << 6 << true << 4 << run << "";
        QTest::newRow("purchases, no mackerel") << 3 << false << 1 << run << "";
        // An id outside the list gives UnknownReport, and its text carries the id.
        QTest::newRow("unknown id") << 7 << false << 2 << unknown << "ReportID: 7 dosen't exists";
    }
    void reportChoice()
    {
        QFETCH(int, id);
        QFETCH(bool, mackerel);
        QFETCH(int, role);
        QFETCH(int, check);
        QFETCH(QString, text);
        // The check and its message come from two separate calls. A Run check must map to an empty
        // text, as the rows with "" require.
        const ReportCheck got = CheckReportChoice(id, mackerel, UserRole(role));
        QCOMPARE(int(got), check);
        QCOMPARE(ReportCheckText(got, id), text);
    }

    void receivedMessageLine()
    {
        // The message is padded with blanks, and row 121 expects it trimmed. The time text is read
        // as day-month-year, and timeText keeps the raw form.
        const auto m = ParseReceivedMessage(messageLine(true, "05-03-2024 10:15:00", "Gestur", "  Góðan morgun  "));
        QVERIFY(m);
        QCOMPARE(m->time, at(2024, 3, 5, 10, 15));
        QCOMPARE(m->timeText, QStringLiteral("05-03-2024 10:15:00"));
        QCOMPARE(m->sender, QStringLiteral("Gestur"));
        QVERIFY(m->online);
        QCOMPARE(m->message, QStringLiteral("Góðan morgun"));
        // A leading '0' reads as offline, and the line still parses.
        QVERIFY(!ParseReceivedMessage(messageLine(false, "05-03-2024 10:15:00", "B", "x"))->online);
        QString error;
        // A day of 35 does not read: the result is empty and the error text is filled.
        QVERIFY(!ParseReceivedMessage(messageLine(true, "35-03-2024 10:15:00", "B", "x"), &error));
        QVERIFY(!error.isEmpty());
    }

    // From included, to excluded: which of the probe times each choice lists.
    void receivedMessagesPeriod_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<double>("saleTime");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("shown");
        // The current time is 5 March 14:30 (row 160), so "today" runs from 5 March 00:00 up to
        // but not including 6 March 00:00. The first and last probes fall outside it.
        QTest::newRow("today") << int(PeriodToday) << 0.0 << "..í dag"
                               << QStringList{"05-03-2024 00:00:00", "05-03-2024 08:59:59", "05-03-2024 09:00:00",
                                              "05-03-2024 23:59:59"};
        // With a sale time of 09:00 the period starts there, so 08:59:59 is left out, and it ends
        // with the day.
        QTest::newRow("current sale from its time") << int(PeriodCurrentSale) << at(2024, 3, 5, 9) << "..núverandi sølu"
                                                    << QStringList{"05-03-2024 09:00:00", "05-03-2024 23:59:59"};
        // A sale time of 0.0 means no sale. The period falls back to today while the label stays
        // that of the current sale choice.
        QTest::newRow("no sale: today") << int(PeriodCurrentSale) << 0.0 << "..núverandi sølu"
                                        << QStringList{"05-03-2024 00:00:00", "05-03-2024 08:59:59",
                                                       "05-03-2024 09:00:00", "05-03-2024 23:59:59"};
        // The range uses the two dates given in row 160, 4 and 5 March. The end date counts to its
        // end, so 5 March 23:59:59 is listed and 6 March 00:00:00 is not.
        QTest::newRow("range 4 to 5 March") << int(PeriodRange) << 0.0 << "..tíðarskeið"
                                            << QStringList{"04-03-2024 23:59:59", "05-03-2024 00:00:00",
                                                           "05-03-2024 08:59:59", "05-03-2024 09:00:00",
                                                           "05-03-2024 23:59:59"};
    }
    void receivedMessagesPeriod()
    {
        QFETCH(int, choice);
        QFETCH(double, saleTime);
        QFETCH(QString, label);
        QFETCH(QStringList, shown);
        const QStringList probes{"04-03-2024 23:59:59", "05-03-2024 00:00:00", "05-03-2024 08:59:59",
                                 "05-03-2024 09:00:00", "05-03-2024 23:59:59", "06-03-2024 00:00:00"};
        QStringList lines;
        for (const QString &t : probes)
            lines << messageLine(true, t, "Gestur", "boð");
        const ReceivedPeriod period =
            ReceivedMessagesPeriod(choice, at(2024, 3, 5, 14, 30), saleTime, QDate(2024, 3, 4), QDate(2024, 3, 5));
        QCOMPARE(period.label, label);
        const QString page = ReceivedMessagesPage(lines, period);
        QStringList got;
        for (const QString &row : dataRows(page))
            got << row.section(QStringLiteral("</td>"), 0, 0).mid(4);
        QCOMPARE(got, shown);
        // The period label must also stand in the page, in this exact font markup.
        QVERIFY(page.contains(QStringLiteral("<font size='+1' color='#000000'>") + label + QStringLiteral("</font>")));
    }

    void receivedMessagesPage()
    {
        // The second line carries markup in both sender and text. The third has a time that cannot
        // be read.
        const QStringList lines{
            messageLine(true, "05-03-2024 10:15:00", "Gestur", " Hey "),
            messageLine(false, "05-03-2024 10:16:00", "Óli <& co", "<b>1 < 2</b> & \"tað\""),
            QStringLiteral("1xx-03-2024 10:17:00 <Bad>time"),
        };
        QStringList bad;
        // The callback collects the reason for each skipped line. The period is the day of 5
        // March.
        const QString page = ReceivedMessagesPage(lines, ReceivedMessagesPeriod(PeriodToday, at(2024, 3, 5), 0, {}, {}),
                                                  [&](const QString &why) { bad << why; });
        // The exact markup, with its "\r\n" line ends, is checked at the start, the header row and
        // the end of the page.
        QVERIFY(page.startsWith("<html><head><title><Móttikin tekstboð></title>\r\n<style>BODY {"));
        QVERIFY(page.contains("</style> \r\n</head><body>\r\n\r\n<div align='center'><font size='+2' color='#000080'>Boð "
                              "móttikin</font><br><br></div>\r\n"));
        QVERIFY(page.contains("<tr bgcolor='#53A6A6'>\r\n  <td style='border-bottom : thin solid Black; Font-Size:-2;'>Móttikið</td>\r\n"));
        // An online line shows "ja", and the text's surrounding blanks are trimmed.
        QVERIFY(page.contains("<tr><td>05-03-2024 10:15:00</td><td>Gestur</td><td>ja</td><td>Hey</td></tr>\r\n"));
        // Markup from other users comes out as text.
        QVERIFY(page.contains("<tr><td>05-03-2024 10:16:00</td><td>Óli &lt;&amp; co</td><td>nei</td>"
                              "<td>&lt;b&gt;1 &lt; 2&lt;/b&gt; &amp; &quot;tað&quot;</td></tr>\r\n"));
        QVERIFY(page.endsWith("</table></font>\r\n<div align='left'><font size='+1' color='#000000'>..í dag</font>"
                              "<br><br></div>\r\n"));
        // The line whose time does not read is left out, with a log line; the others still show.
        QCOMPARE(bad.size(), 1);
        QVERIFY(bad.first().contains("1xx-03-2024"));
        QCOMPARE(dataRows(page).size(), 2);
        // Nothing in the period: no page.
        QVERIFY(ReceivedMessagesPage(lines, ReceivedMessagesPeriod(PeriodToday, at(2024, 3, 6), 0, {}, {})).isEmpty());
        QVERIFY(ReceivedMessagesPage({}, ReceivedMessagesPeriod(PeriodToday, at(2024, 3, 5), 0, {}, {})).isEmpty());
    }

    // Each purchase message is one row however the list wrapped it, in the list's order (newest
    // first), coloured by its event; texts are escaped.
    void registeredPurchasesPage()
    {
        // Add takes the text, the event kind, a number and a flag.
        PurchaseList list;
        const QString longText = QStringLiteral("Keypt: 1.000 kg Toskur frá Nólsoyar Páll, 12,00 kr, keypari <Jóan>");
        list.Add(QStringLiteral("Strikað: 10 kg"), PurchaseDeleted, 400, true);
        list.Add(longText, PurchaseNew, 60, true);
        QVERIFY(list.Lines().size() >= 4); // wrapped over three lines or more, plus the first message
        list.Add(QStringLiteral("Søla 12"), PurchaseSeparator, 400, true);
        // This time is printed in the page's "Date:" line with seconds.
        const QString page = RegisteredPurchasesPage(list, at(2024, 3, 5, 10, 15, 30));
        QVERIFY(page.startsWith("<html>\r\n<head>\r\n<title>Skrásett keyp</title>\r\n\r\n<style>BODY"));
        QVERIFY(page.endsWith("</body>\r\n\r\n</html>\r\n\r\n\r\n"));
        QVERIFY(page.contains("<div align='center'><font size='+2' color='#000080'>Skrásett keyp.</font><br><br></div>\r\n"));
        QVERIFY(page.contains("Date: 05-03-2024 10:15:30<br><hr width='90%'><br><a href=\"https://www.kavrin.fo\">"));
        const QStringList rows = dataRows(page);
        // There are three rows although Lines() holds at least five entries: the wrapped pieces of
        // one message come back together. The order is the reverse of the Add calls. The separator
        // is black, the new purchase green and the deleted one red, and each text follows a blank.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0), QStringLiteral("<td><font color=\"000000\"> Søla 12</font></td>"));
        QCOMPARE(rows.at(1), QStringLiteral("<td><font color=\"008000\"> ") + longText.toHtmlEscaped() + "</font></td>");
        QCOMPARE(rows.at(2), QStringLiteral("<td><font color=\"FF0000\"> Strikað: 10 kg</font></td>"));
    }

    void bidRoundsPage()
    {
        // The open lot has no end price, winner or result time, so its row shows the defaults.
        TLotInfo open;
        open.LotText = QStringLiteral("Toskur <1>");
        open.PriceBegin = 20;
        open.IntervallDown = 0.5;
        open.IntervallUp = 0.25;
        open.Activated = at(2024, 3, 5, 10, 0, 5);
        TLotInfo sold = open;
        sold.LotText = QStringLiteral("Hýsa");
        sold.PriceEnd = 1234.5;
        sold.Winner = QStringLiteral("Jóan & co");
        // TDateTime counts in days, so 42.5 seconds is added as 42.5/86400 of a day; the page
        // shows it as "42,50".
        sold.ResultTime = sold.Activated + 42.5 / 86400.0;
        // The rows keep the order of the given list, sold lot first.
        const QString page = BidRoundsPage({sold, open});
        // Numbers take a comma for decimals and a dot for thousands, so 1234.5 becomes "1.234,50".
        // The activation shows only the time of day. The open lot gets "0,00", an empty buyer cell
        // and "&nbsp;" where the length would be.
        QCOMPARE(page,
                 QStringLiteral("<html><table border=\"1\" style=\"border-collapse: collapse\" bordercolor=\"#000000\"><tr>"
                                "  <td><b>Fiskur</b></td>  <td><b>Byrjunar prísur</b></td>  <td><b>Intervall niður</b></td>"
                                "  <td><b>Intervall upp</b></td>  <td><b>Endaligur prísur</b></td>  <td><b>Keypari</b></td>"
                                "  <td><b>Boðrunda aktivera</b></td>  <td><b>Longd í sek.</b></td></tr>"
                                "<tr>  <td>Hýsa</td>  <td align=\"right\">20,00</td>  <td align=\"right\">0,50</td>"
                                "  <td align=\"right\">0,25</td>  <td align=\"right\">1.234,50</td>  <td>Jóan &amp; co</td>"
                                "  <td>10:00:05</td>  <td align=\"right\">42,50</td></tr>"
                                "<tr>  <td>Toskur &lt;1&gt;</td>  <td align=\"right\">20,00</td>  <td align=\"right\">0,50</td>"
                                "  <td align=\"right\">0,25</td>  <td align=\"right\">0,00</td>  <td></td>"
                                "  <td>10:00:05</td>  <td align=\"right\">&nbsp;</td></tr>"
                                "</table></html>\r\n"));
    }

    // A page of ours in parts for the window: the rows of its longest table after the header row,
    // every one once and in order, at most a part's rows in each part, the rest of the page (the
    // header row, other tables, the footer) in every part; a page whose tables fit as it stands.
    void pageInParts_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("perPart");
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("rows"); // of the longest table, after its header row
        // Each lot text holds "<tr>". It comes out escaped, so the splitting must not take it for
        // a row.
        const auto rounds = [](int count) {
            QList<TLotInfo> lots;
            for (int i = 0; i < count; ++i) {
                TLotInfo lot;
                lot.LotText = QStringLiteral("Lot <tr> %1").arg(i);
                lots << lot;
            }
            return BidRoundsPage(lots);
        };
        // With no rounds the page is one part, the page itself (see row 294).
        QTest::newRow("bid rounds, none") << rounds(0) << 500 << 1 << 0;
        QTest::newRow("bid rounds, exactly a part") << rounds(500) << 500 << 1 << 500;
        // 501 rows at 500 per part take two parts; exactly 500 (row 268) fits in one.
        QTest::newRow("bid rounds, a round more than a part") << rounds(501) << 500 << 2 << 501;
        // The part count is 5000 / TableRowsPerPart, which assumes that constant divides 5000
        // exactly.
        QTest::newRow("bid rounds of a busy day") << rounds(5000) << TableRowsPerPart << 5000 / TableRowsPerPart << 5000;
        // Each message text holds "</table>", which must come out escaped. 1200 rows at 500 per
        // part make three parts: 500, 500 and 200.
        QStringList lines;
        for (int i = 0; i < 1200; ++i)
            lines << messageLine(true, "05-03-2024 10:00:00", QStringLiteral("Gestur %1").arg(i), "</table> boð");
        // The period is given directly as from, to and label, without ReceivedMessagesPeriod.
        const ReceivedPeriod day{at(2024, 3, 5), at(2024, 3, 6), "..í dag"};
        QTest::newRow("received messages") << ReceivedMessagesPage(lines, day) << 500 << 3 << 1200;
        // Two tables: the longer is split, the other (and its totals row, in capitals) stays whole.
        const QString twoTables = "<html><table><tr><td>Nr</td></tr><tr><td>1</td></tr><TR> <td>Tils.</td></TR></table>"
                                  "<table><tr><td>Seljari</td></tr>"
                                  + numberedRows("Skip", 7) + "</table><p>footer</p></html>";
        QTest::newRow("the longer of two tables") << twoTables << 3 << 3 << 7;
        // A table of tables is not split, but the longest table in it is.
        const QString nested = "<table><tr><td><table><tr><td>h</td></tr>"
                               + numberedRows("r", 5) + "</table></td></tr>" + numberedRows("outer", 9) + "</table>";
        QTest::newRow("tables inside a table") << nested << 2 << 3 << 5;
    }
    void pageInParts()
    {
        QFETCH(QString, page);
        QFETCH(int, perPart);
        QFETCH(int, parts);
        QFETCH(int, rows);
        // With one part the page must come back unchanged. Otherwise the checks below rebuild the
        // page from the parts.
        const QStringList shown = TablePageParts(page, perPart);
        QCOMPARE(shown.size(), parts);
        if (parts == 1) {
            QCOMPARE(shown.first(), page);
            return;
        }
        // Each part is the page with a share of the rows: what the parts have in common before
        // and after their rows is the page around all the rows.
        QString all;
        // head and tail shrink to the longest prefix and suffix that all parts share. A null head
        // marks the first part, which seeds both.
        QString head, tail;
        for (const QString &part : shown) {
            // Every part opens and closes as many tables as the page, counted without regard to
            // case, so no table is cut.
            QCOMPARE(part.count(QStringLiteral("<table"), Qt::CaseInsensitive), page.count(QStringLiteral("<table"), Qt::CaseInsensitive));
            QCOMPARE(part.count(QStringLiteral("</table"), Qt::CaseInsensitive), page.count(QStringLiteral("</table"), Qt::CaseInsensitive));
            if (head.isNull()) {
                head = part;
                tail = part;
            }
            qsizetype h = 0;
            while (h < head.size() && h < part.size() && head.at(h) == part.at(h))
                ++h;
            head.truncate(h);
            qsizetype t = 0;
            while (t < tail.size() && t < part.size() && tail.at(tail.size() - 1 - t) == part.at(part.size() - 1 - t))
                ++t;
            tail = tail.right(t);
        }
        // The common ends may run into the rows by a few letters ("<tr><td>"): back to a tag.
        head.truncate(head.lastIndexOf(QStringLiteral("<tr"), -1, Qt::CaseInsensitive));
        // The shared suffix can hold the end of each part's last row. It is cut forward to the
        // first table close.
        tail = tail.mid(tail.indexOf(QStringLiteral("</table"), 0, Qt::CaseInsensitive));
        int count = 0;
        for (const QString &part : shown) {
            QVERIFY(part.startsWith(head) && part.endsWith(tail));
            // A part's share is what lies between the common head and tail. Its rows are counted
            // by "</tr>", with case ignored.
            const QString share = part.mid(head.size(), part.size() - head.size() - tail.size());
            const int inPart = int(share.count(QStringLiteral("</tr>"), Qt::CaseInsensitive));
            QVERIFY2(inPart <= perPart, qPrintable(QString::number(inPart)));
            count += inPart;
            all += share;
        }
        QCOMPARE(count, rows);
        // The page rebuilt from head, every share in order and tail must equal the original. That
        // shows the rows are kept in order, with none left out and none added.
        QCOMPARE(head + all + tail, page);
    }

    // Server text in our pages: escaped, and a word longer than a line may hold gets a place to
    // break after every HtmlWordPiece characters, never inside a character or before its mark.
    void serverWordsGetBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        // The place to break is a zero-width space, U+200B.
        const QString zw(QChar(0x200B));
        // These rows take HtmlWordPiece to be 20: twenty letters stay whole, and a twenty-first
        // gets a break before it.
        const QString twenty(20, QLatin1Char('a'));
        QTest::newRow("ordinary words") << "Toskur <2> & \"Hýsa\"" << "Toskur &lt;2&gt; &amp; &quot;Hýsa&quot;";
        QTest::newRow("a word of the piece's length") << twenty << twenty;
        QTest::newRow("a letter more") << twenty + "b" << twenty + zw + "b";
        // A blank or line break ends a word, so three words of twenty letters each get no break.
        QTest::newRow("blanks begin a new word") << twenty + " " + twenty + "\n" + twenty << twenty + " " + twenty + "\n" + twenty;
        // 19 letters plus "&" make 20 characters, and the escape "&amp;" counts as one of them, so
        // the break follows it.
        QTest::newRow("an escaped character counts once") << QString(19, 'a') + "&b" << QString(19, 'a') + "&amp;" + zw + "b";
        const QString wide = QString::fromUtf8("𝔚");
        QTest::newRow("a character of two halves stays whole")
            << QString(19, 'a') + wide + "c" << QString(19, 'a') + wide + zw + "c";
        // After twenty letters the break goes before the surrogate pair, never between its halves.
        QTest::newRow("a character of two halves after a full piece")
            << twenty + wide << twenty + zw + wide;
        // The combining mark stays with the twentieth letter, and the break follows the mark.
        QTest::newRow("a mark stays with its letter")
            << twenty + QString::fromUtf8("\u0301") + "b" << twenty + QString::fromUtf8("\u0301") + zw + "b";
        // 60 letters make three pieces, with breaks between them only and none at the end.
        QTest::newRow("three pieces") << QString(60, 'x') << QString(20, 'x') + zw + QString(20, 'x') + zw + QString(20, 'x');
        // Emoji of several characters (a flag, a family joined by zero-width joiners, a colour
        // variant) are each one letter to the reader: the break goes after the whole of it.
        const QString flag = QString::fromUtf8("🇫🇴");
        QTest::newRow("a flag stays whole") << QString(18, 'a') + flag + "c" << QString(18, 'a') + flag + zw + "c";
        const QString family = QString::fromUtf8("👨‍👩‍👧");
        QTest::newRow("a joined emoji stays whole")
            << QString(18, 'a') + family + "c" << QString(18, 'a') + family + zw + "c";
        const QString heart = QString::fromUtf8("❤️");
        // Twenty letters already fill a piece, so the break goes before the heart and its variant
        // selector stays attached.
        QTest::newRow("a variant stays with its character") << QString(20, 'a') + heart + "c" << QString(20, 'a') + zw + heart + "c";
    }
    void serverWordsGetBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(HtmlText(text), html);
    }

    void priceResponseRequest()
    {
        // One date gives both bounds, each as midnight in ISO form.
        QCOMPARE(PriceResponseRequest(QDate(2024, 3, 5)),
                 QStringLiteral("<parameter datefrom=\"2024-03-05T00:00:00\" dateto=\"2024-03-05T00:00:00\" />"));
    }

    void priceResponsePage()
    {
        // The answer has a lot with its state (one client), an <x/> and an <info/> that show
        // nothing, and a second round element named "round" with only an id and a text.
        const QString answer = QStringLiteral(
            "<response><info/><lot recid=\"17\" text=\"Toskur\" pricebegin=\"20.5\" intervalldown=\"0.5\" intervallup=\"0.25\""
            " pricefinally=\"12\" buyername=\"Jóan &lt;i&gt;\" inserted=\"2024-03-05T10:00:05\" updated=\"2024-03-05\">"
            "<x/><state buyerid=\"101\" buyername=\"Jóan\" price_begin=\"20\" price_end=\"12\" ntuser=\"joan\""
            " computername=\"&lt;PC&gt;\"/></lot><round recid=\"18\" text=\"Hýsa\"/></response>");
        QString error;
        const auto page = PriceResponsePage(answer, &error);
        // On failure the error text is printed with the test message.
        QVERIFY2(page, qPrintable(error));
        // Here "20.5" becomes "20,50" and the two intervals join as "0,50/0,25". The updated
        // attribute, a date only, shows as midnight. The client cell is the user name and the
        // computer name in brackets, with the escaped entity kept as text.
        const QString first =
            "<table border=\"0\" width=\"100%\" style=\"border-collapse: collapse\"><tr>  <td>"
            "<table border=\"1\" width=\"400\" style=\"border-collapse: collapse\" bordercolor=\"#000000\" > \r\n"
            "        <tr>\r\n                <td width=\"150\"><b>Nr.</b></td>\r\n                <td>17</td>\r\n        </tr>\r\n"
            "        <tr>\r\n                <td><b>Lot:</b></td>\r\n                <td>Toskur</td>\r\n        </tr>\r\n"
            "        <tr>\r\n                <td><b>Byrjunar prísur:</b></td>\r\n                <td>20,50</td>\r\n        </tr>\r\n"
            "        <tr>\r\n                <td><b>Intervall:</b></td>\r\n                <td>0,50/0,25</td>\r\n        </tr>\r\n"
            "        <tr>\r\n                <td><b>Endaligur prísur:</b></td>\r\n                <td>12,00</td>\r\n        </tr>\r\n"
            "        <tr>\r\n                <td><b>Keypari:</b></td>\r\n                <td>Jóan &lt;i&gt;</td>\r\n        </tr>\r\n"
            "        <tr>\r\n                <td><b>Bjóða út tann:</b></td>\r\n                <td>05-03-2024 10:00:05</td>\r\n        </tr>\r\n"
            "        <tr>\r\n                <td><b>Hamari fallin:</b></td>\r\n                <td>05-03-2024 00:00:00</td>\r\n        </tr>\r\n"
            "</table></td></tr><tr>  <td>"
            "<table border=\"1\" width=\"800px\" style=\"border-collapse: collapse\" bordercolor=\"#000000\"><tr>"
            "  <td colspan=\"5\"><b>Klient response</b></td></tr><tr>  <td width=\"80\"><b>Keyparanr.</b></td>\r\n"
            "  <td width=\"275\"><b>Navn</b></td>\r\n  <td width=\"60\"><b>Kom við</b></td>\r\n"
            "  <td width=\"60\"><b>Fór út</b></td>\r\n  <td><b>Klientur</b></td>\r\n</tr>"
            "<tr>  <td>101</td>  <td>Jóan</td>  <td>20,00</td>  <td>12,00</td>  <td>joan (&lt;PC&gt;)</td></tr></table>"
            "</td></tr></table><hr>";
        QVERIFY(page->startsWith(QStringLiteral("<html>") + first));
        // The following round, whatever its element's name, without clients: an empty response cell.
        QVERIFY(page->contains("<td>Hýsa</td>"));
        // The round without clients ends the page with an empty cell in place of a client table.
        QVERIFY(page->endsWith("</table></td></tr><tr>  <td></td></tr></table><hr></html>\r\n"));

        // No round: nothing to show. Not XML, or a number that does not read: none, with the
        // reason in the user's words and where; the parser's or the conversion's words for the log.
        QCOMPARE(PriceResponsePage("<response><info/></response>"), std::optional<QString>(QString()));
        QString logText;
        // XML cut short gives no page. The user error gives line and column, and the log text is
        // the XML reader's own message.
        QVERIFY(!PriceResponsePage("<response>\n<lot recid=", &error, &logText));
        QVERIFY2(error.startsWith(QString::fromUtf8("skjalið endar ov tíðliga (linja 2, teknur ")), qPrintable(error));
        QVERIFY2(logText.startsWith("Premature end of document"), qPrintable(logText));
        // A pricebegin that is not a number fails in the same way, and the log text quotes the bad
        // value.
        QVERIFY(!PriceResponsePage(QString::fromUtf8("<r><lot pricebegin=\"tjúgu\"/></r>"), &error, &logText));
        QVERIFY2(error.startsWith(QString::fromUtf8("eitt tal ella ein tíð í svarinum kann ikki lesast (linja 1, teknur ")),
                 qPrintable(error));
        QVERIFY2(logText.contains(QString::fromUtf8("tjúgu")), qPrintable(logText));

        // An answer with a document type is refused before it is read: a few kilobytes of entity
        // references would otherwise expand to gigabytes and hold the window.
        error.clear();
        // 20000 references to a 4096-character entity would expand to 81,920,000 characters from
        // about 64,000 characters of input.
        const QString entity(4096, QLatin1Char('x'));
        QString references;
        for (int i = 0; i < 20000; ++i)
            references += QStringLiteral("&e;");
        QVERIFY(!PriceResponsePage(QStringLiteral("<!DOCTYPE response [<!ENTITY e \"%1\">]><response><lot recid=\"1\">"
                                                  "<info>%2</info></lot></response>").arg(entity, references),
                                   &error));
        QVERIFY2(!error.isEmpty(), "no reason given");
    }

    // A day's price response shown a part at a time: whole rounds while their bidders fit, a
    // round of more bidders split with its tables repeated; no bidder left out or shown twice.
    void priceResponseInParts_data()
    {
        // Each row gives how many bidders every round has, the row limit of a part, and the
        // expected number of parts.
        QTest::addColumn<QList<int>>("bidders"); // of each round
        QTest::addColumn<int>("maxRows");
        QTest::addColumn<int>("parts");
        QTest::newRow("a small day is one part") << QList<int>(10, 5) << 100 << 1;
        // 500 rounds of 50 make 25,000 bidder rows, which must fill 25 parts at
        // PriceResponseRowsPerPart.
        QTest::newRow("a busy day, 500 rounds of 50") << QList<int>(500, 50) << PriceResponseRowsPerPart << 25;
        // 40 and 80 together pass 100, so the 80 starts a second part, and the 20 still fits with
        // it.
        QTest::newRow("rounds that do not fit together") << QList<int>{40, 80, 20} << 100 << 2;
        // Rounds of 250 must be split across parts, each part repeating the round's tables, which
        // gives six parts in all.
        QTest::newRow("rounds larger than a part") << QList<int>{250, 10, 250} << 100 << 6;
        // 480 bidders fit 1000 rows, but with a round over 100 the page itself is not compared
        // (row 470).
        QTest::newRow("rounds of many bidders") << QList<int>{450, 30} << 1000 << 1;
        // Rounds without bidders count no rows: 120 rows make two parts.
        QTest::newRow("rounds without bidders") << QList<int>{0, 60, 0, 60, 0} << 100 << 2;
    }
    void priceResponseInParts()
    {
        QFETCH(QList<int>, bidders);
        QFETCH(int, maxRows);
        QFETCH(int, parts);
        QString answer = QStringLiteral("<response>");
        int total = 0;
        for (int r = 0; r < bidders.size(); ++r) {
            // The text and buyer name carry escaped "<hr>" and "</tr>". They must be re-escaped in
            // the page, so they fake neither a round border nor a row end.
            answer += QStringLiteral("<lot recid=\"%1\" text=\"Toskur &lt;hr&gt;\" pricebegin=\"20\">").arg(r + 1);
            for (int b = 0; b < bidders.at(r); ++b)
                answer += QStringLiteral("<state buyerid=\"%1\" buyername=\"&lt;/tr&gt;\" ntuser=\"x\"/>").arg(1000 + b);
            answer += QStringLiteral("</lot>");
            total += bidders.at(r);
        }
        answer += QStringLiteral("</response>");
        const std::optional<QString> page = PriceResponsePage(answer);
        QVERIFY(page && !page->isEmpty());
        const QStringList shown = PriceResponseParts(*page, maxRows);
        QCOMPARE(shown.size(), parts);
        // A small day's page is shown as it stands.
        if (parts == 1 && *std::max_element(bidders.begin(), bidders.end()) <= 100)
            QCOMPARE(shown.first(), *page);
        // Bidder rows are "<tr>" and two blanks before a cell starting with a digit. Header rows
        // with a width attribute and the indented lot rows do not match.
        static const QRegularExpression bidderRow(QStringLiteral("<tr>  <td>\\d"));
        // Only the number row of a lot holds a cell of digits alone before the indented row end,
        // so each match is a round's record id.
        static const QRegularExpression round(QStringLiteral("<td>(\\d+)</td>\r\n        </tr>"));
        int rows = 0;
        QSet<QString> rounds;
        for (const QString &part : shown) {
            QVERIFY(part.startsWith(QStringLiteral("<html>")) && part.endsWith(QStringLiteral("</html>\r\n")));
            const int inPart = int(part.count(bidderRow));
            QVERIFY2(inPart <= maxRows, qPrintable(QString::number(inPart)));
            rows += inPart;
            // A split round repeats its tables in each part, so the ids go into a set and repeats
            // count once.
            for (auto it = round.globalMatch(part); it.hasNext();)
                rounds.insert(it.next().captured(1));
        }
        // The bidder rows over all parts must add up to the bidders sent, and every round's id
        // must appear.
        QCOMPARE(rows, total);
        QCOMPARE(rounds.size(), bidders.size());
    }
};

// The tests run without a GUI application object. The moc include below is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestReportPages)
#include "tst_reportpages.moc"

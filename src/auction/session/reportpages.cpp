/*
 * Builds the HTML pages of the sale's reports and the list a user picks them from. ReportListFor
 * and CheckReportChoice decide which reports a role may see and run. Each page builder turns its
 * input (received message lines, a purchase list, lots, or the server's price-response XML) into
 * HTML, escaping outside text through AppendHtmlText, so every "<" left in a page is its own
 * markup. TablePageParts and PriceResponseParts rely on that escaping to split a finished page
 * into smaller pages by plain text search, repeating its head and tail in each. PriceResponsePage
 * streams the XML answer through a bounded reader, counting rounds, bidder rows and characters,
 * and hands any overrun to the reader's refusal so the result comes out as an error.
 */
#include "reportpages.h"

#include "htmlrepshared.h"

#include "shared/xmlguard.h"
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_errors.h"

#include <QTextBoundaryFinder>
#include <QXmlStreamReader>
#include <algorithm>
#include <optional>
#include <type_traits>

namespace {

// Ends each page line, and also the price response page, whose last "</html>" plus CRLF is what
// PriceResponseParts checks for.
const QString CRLF = QStringLiteral("\r\n");

// The page as a list of lines saved to a file: each line ends in CR LF.
QString asLines(const QStringList &lines)
{
    // Every line gets CR LF, the last included, so an empty list gives an empty string.
    QString out;
    for (const QString &l : lines)
        out += l + CRLF;
    return out;
}

// Only the auction holder gets the received messages and price response reports; an empty role
// compares unequal, so it gets neither.
bool mayPickRoleTwoReports(std::optional<UserRole> role) { return role == UserRole::AuctionHolder; }

} // namespace

// The ReportNone placeholder always comes first so nothing is chosen at the start; the auction
// holder gets 7 items, every other role, or none, gets 5, in the order they are shown.
QList<ReportListItem> ReportListFor(std::optional<UserRole> role)
{
    QList<ReportListItem> items{{ReportNone, QStringLiteral("<vel útskrift>")}};
    if (mayPickRoleTwoReports(role))
        items.append({ReportReceivedMessages, QStringLiteral("Móttikin tekstboð")});
    items.append({ReportSaleList, QStringLiteral("Sølulisti")});
    items.append({ReportRegisteredPurchases, QStringLiteral("Skrásett keyp")});
    items.append({ReportPurchaseLog, QStringLiteral("Skrásett keyp (loggur)")});
    items.append({ReportBidRounds, QStringLiteral("Boðrundir")});
    if (mayPickRoleTwoReports(role))
        items.append({ReportPriceResponse, QStringLiteral("Prís response")});
    return items;
}

// The checks run in order: the placeholder, then the mackerel rule, then the range. For example,
// ReportBidRounds on a mackerel sale with no role gives MackerelSale, since an empty role is not
// staff. The range check takes ReportNone and ReportPurchaseLog as the lowest and highest ids that
// can run.
ReportCheck CheckReportChoice(int id, bool mackerelSale, std::optional<UserRole> role)
{
    if (id == ReportNone)
        return ReportCheck::NoneChosen;
    const bool staff = role == UserRole::AuctionHolder || role == UserRole::Accounting;
    const bool purchaseReport = id == ReportRegisteredPurchases || id == ReportBidRounds || id == ReportPurchaseLog;
    if (mackerelSale && !staff && purchaseReport)
        return ReportCheck::MackerelSale;
    if (id > ReportPurchaseLog || id < ReportNone)
        return ReportCheck::UnknownReport;
    return ReportCheck::Run;
}

QString ReportCheckText(ReportCheck check, int id)
{
    // Run, and any value outside these cases, gives an empty text; only UnknownReport puts the id
    // into its text.
    switch (check) {
    case ReportCheck::NoneChosen: return QStringLiteral("Vel útskrift í listanum.");
    case ReportCheck::MackerelSale:
        return QStringLiteral("Valda útskrift kann ikki veljast, tá talan er um makrel sølu.");
    case ReportCheck::UnknownReport: return QStringLiteral("ReportID: %1 dosen't exists").arg(id);
    case ReportCheck::Run: break;
    }
    return QString();
}

// Escapes the four characters that HTML reads as markup or attribute ends and appends the result.
// In a run of non-space characters it puts a zero-width space once the run reaches HtmlWordPiece,
// so a browser can wrap an overlong word. With HtmlWordPiece N, a word of 2N+1 plain letters gets
// breaks before its letters N+1 and 2N+1.
void AppendHtmlText(QString &out, QStringView text)
{
    // Where a reader sees one letter: a letter with its marks, a character of two halves, a flag
    // or an emoji of several joined. Found only for a text that has a word long enough to break.
    std::optional<QTextBoundaryFinder> letters;
    // Counts UTF-16 units since the last space or break, not letters as a reader sees them.
    qsizetype run = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c.isSpace()) {
            run = 0;
        } else {
            if (run >= HtmlWordPiece) {
                // Built once, over the whole text, and only when some word reaches the limit;
                // later positions reuse it.
                if (!letters)
                    letters.emplace(QTextBoundaryFinder::Grapheme, text.data(), text.size());
                letters->setPosition(at);
                // A position inside a letter (a mark, the second half of a pair) is not a
                // boundary, so the break waits for the next one while the run keeps growing.
                if (letters->isAtBoundary()) {
                    out += QChar(0x200B);
                    run = 0;
                }
            }
            ++run;
        }
        switch (c.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
}

QString HtmlText(QStringView text)
{
    QString out;
    // The text's size is only a floor: escapes and breaks make the result longer.
    out.reserve(text.size());
    AppendHtmlText(out, text);
    return out;
}

// --- received text messages ---

std::optional<ReceivedMessage> ParseReceivedMessage(const QString &line, QString *error)
{
    // Reads a fixed layout: '1' first means online; characters 1 to 19 are the time; the sender
    // starts at 22 and runs to the first '>'; the message follows it, trimmed. A time that does
    // not convert gives nullopt, with the converter's words in *error.
    ReceivedMessage m;
    m.online = line.startsWith(QLatin1Char('1'));
    m.timeText = line.mid(1, 19);
    try {
        m.time = StrToDateTimeDMY(m.timeText, QStringLiteral("hh:nn:ss"));
    } catch (const EConvertError &e) {
        if (error)
            *error = e.message();
        return std::nullopt;
    }
    const qsizetype gt = line.indexOf(QLatin1Char('>'));
    if (gt < 0) {
        // With no '>' the rest of the line from 22 is the sender and the message stays empty.
        m.sender = line.mid(22);
        return m;
    }
    // A '>' at or before 22 leaves the sender empty; with '>' at 30 the sender is the 8 characters
    // from 22.
    m.sender = gt > 22 ? line.mid(22, gt - 22) : QString();
    m.message = line.mid(gt + 1).trimmed();
    return m;
}

// Gives a half-open span [from, to) in days, so +1 is one day later. The current sale starts at
// its own date and time, or today's midnight when it has none, and ends at the next midnight: a
// sale at 10:30 on day D gives from D 10:30 to D+1 00:00. A range runs to the midnight after
// rangeTo, so its last day counts. Any other choice means today.
ReceivedPeriod ReceivedMessagesPeriod(int choice, TDateTime today, TDateTime saleDateTime, const QDate &rangeFrom,
                                      const QDate &rangeTo)
{
    ReceivedPeriod p;
    switch (choice) {
    case PeriodCurrentSale:
        p.from = saleDateTime != 0 ? saleDateTime : DateOf(today);
        p.to = DateOf(p.from) + 1;
        p.label = QStringLiteral("..núverandi sølu");
        break;
    case PeriodRange:
        p.from = QDateToDateTime(rangeFrom);
        p.to = QDateToDateTime(rangeTo) + 1;
        p.label = QStringLiteral("..tíðarskeið");
        break;
    default:
        p.from = DateOf(today);
        p.to = p.from + 1;
        p.label = QStringLiteral("..í dag");
        break;
    }
    return p;
}

// Unparseable lines go to badLine, when one is given, and are skipped; lines outside the period
// are skipped silently.
QString ReceivedMessagesPage(const QStringList &lines, const ReceivedPeriod &period,
                             const std::function<void(const QString &)> &badLine)
{
    QStringList page{
        QStringLiteral("<html><head><title><Móttikin tekstboð></title>\r\n"
                       "<style>BODY {font-family : sans-serif;color : #000000;font : 12px; }TABLE \r\n"
                       "{font-family : Arial, Helvetica, sans-serif;font-size : 12px;border-bottom : thin solid Black;"
                       "border-left : thin solid Black;border-right : thin solid Black;border-top : thin solid Black;"
                       "padding : 6 8 6 8;} \r\n"
                       "A:link {text-decoration : none;\tcolor:\"#003399\";} A:visited {text-decoration : none;"
                       "color:\"#003399\";}A:hover {text-decoration : none;\tcolor:\"red\";}</style> \r\n"
                       "</head><body>\r\n"),
        QStringLiteral("<div align='center'><font size='+2' color='#000080'>Boð móttikin</font><br><br></div>"),
        QStringLiteral("<font face='Arial' color='#000000'>"),
        QStringLiteral("<table width='90%' cellspacing='0' cellpadding='0'align='center'>"),
        QStringLiteral("<tr bgcolor='#53A6A6'>"),
        QStringLiteral("  <td style='border-bottom : thin solid Black; Font-Size:-2;'>Móttikið</td>"),
        QStringLiteral("  <td style='border-bottom : thin solid Black;'><font size='-2'>Send av</td>"),
        QStringLiteral("  <td style='border-bottom : thin solid Black;'><font size='-2'>On-line</td>"),
        QStringLiteral("  <td style='border-bottom : thin solid Black;'><font size='-2'>Boð</td>"),
        QStringLiteral("</tr>"),
        QStringLiteral("</font><font face='Arial' size='-1'>"),
    };
    int shown = 0;
    for (const QString &line : lines) {
        QString error;
        const std::optional<ReceivedMessage> m = ParseReceivedMessage(line, &error);
        if (!m) {
            if (badLine)
                badLine(QStringLiteral("Received message not shown (%1): %2").arg(error, line));
            continue;
        }
        // The end is excluded, matching the half-open span from ReceivedMessagesPeriod.
        if (m->time < period.from || m->time >= period.to)
            continue;
        page << QStringLiteral("<tr><td>") + HtmlText(m->timeText) + QStringLiteral("</td><td>") + HtmlText(m->sender)
                    + QStringLiteral("</td>") + (m->online ? QStringLiteral("<td>ja</td>") : QStringLiteral("<td>nei</td>"))
                    + QStringLiteral("<td>") + HtmlText(m->message) + QStringLiteral("</td></tr>");
        ++shown;
    }
    // With no row in the period the result is an empty string rather than a page with only its
    // headings, so the caller can tell nothing matched.
    if (shown == 0)
        return QString();
    page << QStringLiteral("</table></font>")
         << QStringLiteral("<div align='left'><font size='+1' color='#000000'>") + period.label
                + QStringLiteral("</font><br><br></div>");
    return asLines(page);
}

// --- registered purchases ---

namespace {

// Black and any value not listed here come out as 000000.
QString colourHex(PurchaseColour colour)
{
    switch (colour) {
    case PurchaseColour::Red: return QStringLiteral("FF0000");
    case PurchaseColour::Green: return QStringLiteral("008000");
    case PurchaseColour::Blue: return QStringLiteral("0000FF");
    case PurchaseColour::Maroon: return QStringLiteral("800000");
    case PurchaseColour::Black: break;
    }
    return QStringLiteral("000000");
}

} // namespace

QString RegisteredPurchasesPage(const PurchaseList &purchases, TDateTime now)
{
    // The template asks for its tags through this callback; only these four tags give text, any
    // other tag gets an empty one.
    return RenderReportTemplate(2, [&](const QString &tag) -> QString {
        if (tag == QLatin1String("pageTitle"))
            return QStringLiteral("<div align='center'><font size='+2' color='#000080'>Skrásett keyp.</font><br><br></div>");
        if (tag == QLatin1String("pageHeader"))
            return QStringLiteral("Skrásett keyp");
        if (tag == QLatin1String("pageFooter"))
            return ReportPageFooter(now);
        if (tag != QLatin1String("details"))
            return QString();
        QString out = QStringLiteral("<font face='Arial' color='#000000'>"
                                     "<table width='90%' cellspacing='0' cellpadding='0'align='center'>"
                                     "<tr bgcolor='#53A6A6'>"
                                     "<td width='400' style='border-bottom : thin solid Black; Font-Size:-2;'>Skrásett keyp</td>"
                                     "</tr>"
                                     "</font><font face='Arial' size='-1'>");
        // One row for each line of the list, in its order, in that line's colour, with the text
        // escaped.
        for (const PurchaseListLine &m : purchases.Messages())
            out += QStringLiteral("<tr><td><font color=\"") + colourHex(m.colour) + QStringLiteral("\"> ")
                   + HtmlText(m.text) + QStringLiteral("</font></td></tr>");
        out += QStringLiteral("</table></font>");
        return out;
    });
}

// --- bid rounds ---

QString BidRoundsPage(const QList<TLotInfo> &lots)
{
    const auto number = [](double v) { return QStringLiteral("  <td align=\"right\">") + FormatNumber(2, v) + QStringLiteral("</td>"); };
    QString rows;
    for (const TLotInfo &lot : lots) {
        // A zero ResultTime means the round has no result, so the cell gets a non-breaking space;
        // otherwise the span in days times 86400 gives seconds, e.g. 0.0005 days is 43.2.
        const QString seconds = lot.ResultTime == 0 ? QStringLiteral("&nbsp;")
                                                    : FormatNumber(2, (lot.ResultTime - lot.Activated) * 86400.0);
        rows += QStringLiteral("<tr>  <td>") + HtmlText(lot.LotText) + QStringLiteral("</td>") + number(lot.PriceBegin)
                + number(lot.IntervallDown) + number(lot.IntervallUp) + number(lot.PriceEnd) + QStringLiteral("  <td>")
                + HtmlText(lot.Winner) + QStringLiteral("</td>  <td>")
                + FormatDateTimePattern(QStringLiteral("hh:nn:ss"), lot.Activated) + QStringLiteral("</td>")
                + QStringLiteral("  <td align=\"right\">") + seconds + QStringLiteral("</td></tr>");
    }
    // The whole page is one line, ended by CR LF.
    return asLines({QStringLiteral("<html><table border=\"1\" style=\"border-collapse: collapse\" bordercolor=\"#000000\"><tr>"
                                   "  <td><b>Fiskur</b></td>  <td><b>Byrjunar prísur</b></td>  <td><b>Intervall niður</b></td>"
                                   "  <td><b>Intervall upp</b></td>  <td><b>Endaligur prísur</b></td>  <td><b>Keypari</b></td>"
                                   "  <td><b>Boðrunda aktivera</b></td>  <td><b>Longd í sek.</b></td></tr>")
                    + rows + QStringLiteral("</table></html>")});
}

namespace {

// A tag of the page at `at` of the given name ("tr", "/table"), in either case, and not the start
// of a longer name.
bool tagAt(QStringView page, qsizetype at, QLatin1String name)
{
    // The name must fit inside the page before it is compared, ignoring case.
    if (at + 1 + name.size() > page.size() || page.at(at) != u'<'
        || page.sliced(at + 1, name.size()).compare(name, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype after = at + 1 + name.size();
    // The name must be followed by '>' or a space, so "<tr>" and "<tr style=...>" match while
    // "<track>", or a "<tr" at the very end of the page, do not.
    return after < page.size() && (page.at(after) == u'>' || page.at(after).isSpace());
}

} // namespace

// Splits a page on the innermost table (one that holds no other table) with the most rows; on a
// tie the first to close wins. Its first row is a header: each part holds everything before the
// second row, a group of rowsPerPart rows, then everything from the table's closing tag on. With 1
// header and 250 rows at 100 per part, the parts hold 100, 100 and 50 rows. A rowsPerPart below 1
// counts as 1.
QStringList TablePageParts(const QString &page, int rowsPerPart)
{
    // The page's markup is ours: what came from outside is escaped in it, so every "<" starts a
    // tag of ours. The rows of each table that holds no table, by where they start; its end.
    struct Table
    {
        QList<qsizetype> rows;
        qsizetype end = -1;
        bool nested = false;
    };
    // The tables open at the current tag, innermost last; opening a table marks the one around it
    // as nested.
    QList<Table> open;
    Table longest;
    for (qsizetype at = page.indexOf(u'<'); at >= 0; at = page.indexOf(u'<', at + 1)) {
        const QStringView view(page);
        if (tagAt(view, at, QLatin1String("table"))) {
            if (!open.isEmpty())
                open.last().nested = true;
            open.append(Table());
        } else if (tagAt(view, at, QLatin1String("/table")) && !open.isEmpty()) {
            Table table = open.takeLast();
            table.end = at;
            if (!table.nested && table.rows.size() > longest.rows.size())
                longest = table;
        } else if (tagAt(view, at, QLatin1String("tr")) && !open.isEmpty()) {
            // A row belongs only to the innermost open table, so rows of an inner table do not
            // count for the outer one.
            open.last().rows.append(at);
        }
    }
    const qsizetype per = std::max(1, rowsPerPart);
    // The header plus at most one part's worth of rows leaves nothing to split, and the page comes
    // back as it is.
    if (longest.rows.size() <= per + 1)
        return {page};
    const QStringView view(page);
    const QStringView head = view.first(longest.rows.at(1));
    const QStringView tail = view.sliced(longest.end);
    QStringList parts;
    for (qsizetype first = 1; first < longest.rows.size(); first += per) {
        const qsizetype last = std::min(first + per, longest.rows.size());
        // The last group ends at the table's closing tag, where the tail begins, so nothing
        // between them is lost.
        const qsizetype end = last < longest.rows.size() ? longest.rows.at(last) : longest.end;
        QString part;
        part.reserve(head.size() + (end - longest.rows.at(first)) + tail.size());
        part += head;
        part += view.sliced(longest.rows.at(first), end - longest.rows.at(first));
        part += tail;
        parts << part;
    }
    return parts;
}

// --- price response ---

QString PriceResponseRequest(const QDate &day)
{
    // The same date is sent as both ends, so the request covers the one day.
    const QString date = XmlDateTime(QDateToDateTime(day));
    return QStringLiteral("<parameter datefrom=\"") + date + QStringLiteral("\" dateto=\"") + date + QStringLiteral("\" />");
}

namespace {


// The page of the answer would pass MaxPriceResponsePageChars.
struct PageTooLarge
{
};
// A text of the answer is longer than MaxPriceResponseTextChars.
struct TextTooLong
{
};

// The attributes of one element of the answer, by name.
class Attributes
{
public:
    // Holds only a reference: the attributes it reads must outlive it, which is why
    // PriceResponsePage keeps a named copy first.
    explicit Attributes(const QXmlStreamAttributes &a) : m_a(a) {}
    // The value escaped straight into the page, with a break in an overlong word, without a copy of
    // it on the way; a value that could take the page past its bound is not written at all.
    void appendText(QString &out, const char *name) const
    {
        const QStringView value = m_a.value(QLatin1String(name));
        if (value.size() > MaxPriceResponseTextChars)
            throw TextTooLong();
        // Each '<' or '>' adds 3 characters, '&' 4 and '"' 5 beyond the one it replaces: "a<b" is
        // counted as 6, the length of "a&lt;b".
        qsizetype escaped = value.size() + value.size() / 20; // a word's break every 20 letters at most
        for (const QChar c : value)
            escaped += c == u'<' || c == u'>' ? 3 : c == u'&' ? 4 : c == u'"' ? 5 : 0;
        // Checked before anything is written, so one value never takes the page past its bound.
        if (out.size() + escaped > MaxPriceResponsePageChars)
            throw PageTooLarge();
        AppendHtmlText(out, value);
    }
    // A missing attribute reads as an empty value and is handed to the parser as such.
    QString price(const char *name) const { return FormatNumber(2, ParseXmlNumber(m_a.value(QLatin1String(name)).toString())); }
    QString time(const char *name) const
    {
        return FormatDateDMY(QStringLiteral("hh:nn:ss"), ParseXmlDateTime(m_a.value(QLatin1String(name)).toString()));
    }

private:
    const QXmlStreamAttributes &m_a;
};

// The pages below are built by appending, never as one sum of parts: a text of the answer may be
// megabytes, and each "+" of a sum would hold another copy of all before it.
template <typename Value>
void appendRoundRow(QString &out, const QString &title, const Value &value)
{
    out += QStringLiteral("        <tr>\r\n                <td><b>");
    out += title;
    out += QStringLiteral("</b></td>\r\n                <td>");
    // Chosen at compile time: a callable writes its own text into out, anything else is appended
    // as it is.
    if constexpr (std::is_invocable_v<Value>)
        value();
    else
        out += value;
    out += QStringLiteral("</td>\r\n        </tr>\r\n");
}

// The round's number, lot text and buyer stream through the bounded escape; prices and times are
// short formatted strings.
void appendRoundTable(QString &out, const Attributes &round)
{
    out += QStringLiteral("<table border=\"1\" width=\"400\" style=\"border-collapse: collapse\" bordercolor=\"#000000\" > \r\n"
                          "        <tr>\r\n                <td width=\"150\"><b>Nr.</b></td>\r\n                <td>");
    round.appendText(out, "recid");
    out += QStringLiteral("</td>\r\n        </tr>\r\n");
    appendRoundRow(out, QStringLiteral("Lot:"), [&] { round.appendText(out, "text"); });
    appendRoundRow(out, QStringLiteral("Byrjunar prísur:"), round.price("pricebegin"));
    appendRoundRow(out, QStringLiteral("Intervall:"), round.price("intervalldown") + QLatin1Char('/') + round.price("intervallup"));
    appendRoundRow(out, QStringLiteral("Endaligur prísur:"), round.price("pricefinally"));
    appendRoundRow(out, QStringLiteral("Keypari:"), [&] { round.appendText(out, "buyername"); });
    appendRoundRow(out, QStringLiteral("Bjóða út tann:"), round.time("inserted"));
    appendRoundRow(out, QStringLiteral("Hamari fallin:"), round.time("updated"));
    out += QStringLiteral("</table>");
}

// One bidder's row: ids, names and the client's user and computer are escaped under the bounds,
// and the two prices are formatted.
void appendResponseRow(QString &out, const Attributes &c)
{
    out += QStringLiteral("<tr>  <td>");
    c.appendText(out, "buyerid");
    out += QStringLiteral("</td>  <td>");
    c.appendText(out, "buyername");
    out += QStringLiteral("</td>  <td>");
    out += c.price("price_begin");
    out += QStringLiteral("</td>  <td>");
    out += c.price("price_end");
    out += QStringLiteral("</td>  <td>");
    c.appendText(out, "ntuser");
    out += QStringLiteral(" (");
    c.appendText(out, "computername");
    out += QStringLiteral(")</td></tr>");
}

// Ends with the "Klientur" cell then "\r\n</tr>", the mark PriceResponseParts searches for to find
// where bidder rows start; a change here must be made there too.
const QString ResponseTableHead = QStringLiteral(
    "<table border=\"1\" width=\"800px\" style=\"border-collapse: collapse\" bordercolor=\"#000000\">"
    "<tr>  <td colspan=\"5\"><b>Klient response</b></td></tr><tr>  <td width=\"80\"><b>Keyparanr.</b></td>\r\n"
    "  <td width=\"275\"><b>Navn</b></td>\r\n  <td width=\"60\"><b>Kom við</b></td>\r\n"
    "  <td width=\"60\"><b>Fór út</b></td>\r\n  <td><b>Klientur</b></td>\r\n</tr>");

// The children of the current element from its first one named `first` on, whatever the names of
// those after it: each handed to `take`, which reads it to its end.
template <typename Take>
void fromFirstNamed(xmlguard::BoundedReader &reader, QLatin1String first, Take take)
{
    // Once the first child of that name is seen, every later child goes to `take` whatever its
    // name: children x, lot, y, lot skip x and hand on lot, y and lot.
    bool begun = false;
    while (reader.nextChild()) {
        begun = begun || reader.xml().name() == first;
        if (begun)
            take();
        else
            reader.skipElement();
    }
}

} // namespace

std::optional<QString> PriceResponsePage(const QString &answer, QString *error, QString *logText)
{
    // Read as it comes into the page, never as a tree: the longest day's answer would cost a tree
    // far more than the page it makes.
    const xmlguard::ReleaseFreedMemoryAtEnd release;
    // Reads with the limits set for this kind of document; the counts below add bounds of their
    // own.
    xmlguard::BoundedReader reader(answer, xmlguard::documents::PriceResponse);
    QString page = QStringLiteral("<html>");
    int rounds = 0;
    // Counts bidder rows over the whole answer, not per round.
    qint64 clients = 0;
    const auto pageTooLarge = [&] {
        reader.refuse(QString::fromUtf8("síðan verður ov stór: meira enn %1 tekn").arg(MaxPriceResponsePageChars));
    };
    try {
        // Enters the root element; its children from the first "lot" on are rounds.
        if (reader.nextChild()) {
            fromFirstNamed(reader, QLatin1String("lot"), [&] {
                if (++rounds > MaxPriceResponseRounds) {
                    reader.refuse(QString::fromUtf8("svarið hevur meira enn %1 boðrundir").arg(MaxPriceResponseRounds));
                    return;
                }
                page += QStringLiteral("<table border=\"0\" width=\"100%\" style=\"border-collapse: collapse\"><tr>  <td>");
                {
                    // Kept in a named copy because Attributes holds only a reference to it.
                    const QXmlStreamAttributes attributes = reader.xml().attributes();
                    appendRoundTable(page, Attributes(attributes));
                }
                page += QStringLiteral("</td></tr><tr>  <td>");
                bool anyRow = false;
                // The bidder table's head is written only before a round's first row, so a round
                // with no "state" children gets no bidder table.
                fromFirstNamed(reader, QLatin1String("state"), [&] {
                    if (++clients > MaxPriceResponseClients) {
                        reader.refuse(QString::fromUtf8("svarið hevur meira enn %1 keyparalinjur").arg(MaxPriceResponseClients));
                        return;
                    }
                    if (!anyRow)
                        page += ResponseTableHead;
                    anyRow = true;
                    const QXmlStreamAttributes state = reader.xml().attributes();
                    appendResponseRow(page, Attributes(state));
                    // Reads the row's element to its end, as fromFirstNamed requires of `take`.
                    reader.skipElement();
                });
                if (anyRow)
                    page += QStringLiteral("</table>");
                page += QStringLiteral("</td></tr></table><hr>");
                // The markup between the values is bounded by the counts above; this keeps the
                // page itself within its bound too.
                if (page.size() > MaxPriceResponsePageChars)
                    pageTooLarge();
            });
        }
        // Reads on to the end of the document so that an error after the last round is still
        // found.
        while (!reader.xml().atEnd())
            reader.next();
    } catch (const PageTooLarge &) {
        // A partial page is dropped, so only the refusal reaches the caller.
        page.clear();
        pageTooLarge();
    } catch (const TextTooLong &) {
        page.clear();
        reader.refuse(QString::fromUtf8("ein tekstur í svarinum er longri enn %1 tekn").arg(MaxPriceResponseTextChars));
    } catch (const EAppError &e) {
        // A number or a time that does not read: where, for the user; the conversion's words
        // for the log.
        if (error)
            *error = QString::fromUtf8("eitt tal ella ein tíð í svarinum kann ikki lesast (linja %1, teknur %2)")
                         .arg(QString::number(reader.lineNumber()), QString::number(reader.columnNumber()));
        if (logText)
            *logText = e.message();
        return std::nullopt;
    }
    // A malformed document or a refusal gives nullopt: the user's text names the reason and where,
    // the log text gets the reader's own message.
    if (reader.hasError()) {
        const QString where = QString::fromUtf8("linja %1, teknur %2")
                                  .arg(QString::number(reader.lineNumber()), QString::number(reader.columnNumber()));
        if (error)
            *error = QStringLiteral("%1 (%2)").arg(reader.reason(), where);
        if (logText)
            *logText = QStringLiteral("%1 (line %2, column %3)")
                           .arg(reader.errorString(), QString::number(reader.lineNumber()), QString::number(reader.columnNumber()));
        return std::nullopt;
    }
    // No rounds gives an empty string, which a caller can tell apart from nullopt, the failure.
    if (rounds == 0)
        return QString();
    // The exact ending PriceResponseParts requires before it splits a page.
    page += QStringLiteral("</html>") + CRLF;
    return page;
}

QString PriceResponseNotShownText(const QString &reason)
{
    return QString::fromUtf8("Prís response kann ikki vísast: %1").arg(reason);
}

// Splits a page from PriceResponsePage into pages of at most maxRows bidder rows, starting a new
// page before a round that would pass the limit. A page not of that shape, or a maxRows below 1,
// comes back as it is. Rounds of 80 rows with a maxRows of 250 go three to a page.
QStringList PriceResponseParts(const QString &page, int maxRows)
{
    // The page is "<html>", each round's table followed by "<hr>", then "</html>": what the server
    // sent is escaped in it, so these marks are the page's own. In a round, the bidders' rows
    // follow the header row that ends in "Klientur" and end with the round's tables.
    const QString head = QStringLiteral("<html>");
    const QString tail = QStringLiteral("</html>") + CRLF;
    const QLatin1String roundEnd("<hr>");
    const QLatin1String headerEnd("<b>Klientur</b></td>\r\n</tr>");
    const QLatin1String rowEnd("</tr>");
    const QLatin1String tablesEnd("</table></td></tr></table><hr>");
    if (!page.startsWith(head) || !page.endsWith(tail) || maxRows < 1)
        return {page};
    QStringList parts;
    QString part;
    int rows = 0;
    // An empty part is not kept, so a page with nothing between its head and tail gives an empty
    // list.
    const auto endPart = [&] {
        if (!part.isEmpty())
            parts << head + part + tail;
        part.clear();
        rows = 0;
    };
    const QStringView rounds = QStringView(page).sliced(head.size(), page.size() - head.size() - tail.size());
    qsizetype at = 0;
    while (at < rounds.size()) {
        const qsizetype end = rounds.indexOf(roundEnd, at);
        // A round runs through its "<hr>"; a last piece without one runs to the end.
        const qsizetype next = end < 0 ? rounds.size() : end + roundEnd.size();
        const QStringView round = rounds.sliced(at, next - at);
        at = next;
        const qsizetype header = round.indexOf(headerEnd);
        // A round without a bidder header, or with an unexpected ending, is kept whole and counts
        // no rows.
        if (header < 0 || !round.endsWith(tablesEnd)) {
            part += round;
            continue;
        }
        const QStringView top = round.first(header + headerEnd.size());
        const QStringView bidders = round.sliced(top.size(), round.size() - top.size() - tablesEnd.size());
        // Each bidder row ends in exactly one "</tr>", and the slice stops before the tables'
        // ending, so this counts bidders only.
        const int count = int(bidders.count(rowEnd));
        // The engine lays out a long table in time that grows faster than its rows: a round of
        // many bidders is shown as tables of at most roundRows rows, its round table repeated.
        const int roundRows = std::min(maxRows, 100);
        if (count <= roundRows) {
            // A part with no rows yet takes the round even when it is larger than maxRows.
            if (rows > 0 && rows + count > maxRows)
                endPart();
            part += round;
            rows += count;
            continue;
        }
        qsizetype from = 0;
        while (from < bidders.size()) {
            qsizetype to = from;
            int chunk = 0;
            // Walks forward up to roundRows row ends; the last chunk may be shorter. With 230
            // bidders and a maxRows of 250, the chunks hold 100, 100 and 30 rows and all fit one
            // part.
            for (; chunk < roundRows && to < bidders.size(); ++chunk) {
                const qsizetype e = bidders.indexOf(rowEnd, to);
                to = e < 0 ? bidders.size() : e + rowEnd.size();
            }
            // Only the rows of the current part count, and each chunk repeats the round's table
            // and the bidder head.
            if (rows > 0 && rows + chunk > maxRows)
                endPart();
            part += top;
            part += bidders.sliced(from, to - from);
            part += tablesEnd;
            rows += chunk;
            from = to;
        }
    }
    endPart();
    return parts;
}

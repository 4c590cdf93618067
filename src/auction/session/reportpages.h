#pragma once
// The reports of the main window's "Útskrift" group as data and text: which reports a role may
// pick, what stops a pick, and the HTML pages of the received text messages, the registered
// purchases, the bid rounds and the price response. Pure functions: the window writes the text to
// a file and shows it. Every text that came from the server or from another user is escaped
// before it goes into a page, so a name holding "<" shows as written and cannot add markup.
#include "purchaselist.h"

#include "auction/net/auctionroles.h"
#include "auction/net/lotrecords.h"
#include "shared/Pelmor_datetime.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The report ids, the data of the items of the report combo.
enum ReportId {
    ReportNone = 0,
    ReportReceivedMessages = 1,
    ReportSaleList = 2,
    ReportRegisteredPurchases = 3,
    ReportBidRounds = 4,
    ReportPriceResponse = 5,
    ReportPurchaseLog = 6,
};

struct ReportListItem
{
    int id = 0;
    QString text;
    friend bool operator==(const ReportListItem &, const ReportListItem &) = default;
};

// The items of the report combo for the role, in their order; the first ("<vel útskrift>") is
// the one selected.
QList<ReportListItem> ReportListFor(std::optional<UserRole> role);

// What running the report id gives before it runs.
enum class ReportCheck {
    Run,
    NoneChosen,        // information box "Vel útskrift í listanum."
    MackerelSale,      // error box: not in a mackerel sale
    UnknownReport,     // error box "ReportID: n dosen't exists"
};
ReportCheck CheckReportChoice(int id, bool mackerelSale, std::optional<UserRole> role);
// The message of a check that stops the report; empty for Run.
QString ReportCheckText(ReportCheck check, int id);

// Text as it may stand in an HTML page: "<", ">", "&" and quotes as entities, and in a word of more
// than HtmlWordPiece characters a zero-width space after every HtmlWordPiece of them. A text
// engine breaks a line only where the text lets it, and finds no place in a word of many thousand
// letters from the server (a lot's name, say) but by trying it letter by letter, in time that grows
// with the square of the word, while its table grows as wide as the word; the spaces are the places
// where such a word may go on the next line, as a browser breaks an overlong word. They show as
// nothing, and a word of ordinary length never gets one. None goes inside what a reader sees as
// one letter (a letter and its marks, a flag, joined emoji).
inline constexpr qsizetype HtmlWordPiece = 20;
QString HtmlText(QStringView text);
// The same, appended to out.
void AppendHtmlText(QString &out, QStringView text);

// The footer link of the report pages: the market's web site.
inline constexpr const char *MarketWebAddress = "https://www.kavrin.fo";

// --- received text messages ---

// One line of the received-message list as the server sends it: "1" when the sender was on-line,
// the time "dd-mm-yyyy hh:nn:ss", two characters not read, the sender up to the first ">", the
// message after it.
struct ReceivedMessage
{
    TDateTime time = 0;
    QString timeText;
    QString sender;
    bool online = false;
    QString message;
};
// None, with the reason, when the time is not a valid date and time.
std::optional<ReceivedMessage> ParseReceivedMessage(const QString &line, QString *error = nullptr);

// The choices of the received-messages dialog.
enum ReceivedPeriodChoice { PeriodToday = 0, PeriodCurrentSale = 1, PeriodRange = 2 };

// From included, to excluded; the label under the table.
struct ReceivedPeriod
{
    TDateTime from = 0;
    TDateTime to = 0;
    QString label;
};
// today: the day the period of "í dag" is; saleDateTime: the sale's date and time, 0 when there
// is no sale; rangeFrom/rangeTo: the days of "tíðarskeið".
ReceivedPeriod ReceivedMessagesPeriod(int choice, TDateTime today, TDateTime saleDateTime, const QDate &rangeFrom,
                                      const QDate &rangeTo);

// The page of the lines whose time lies in the period, in arrival order; empty when none does. A
// line whose time does not read is left out, and its reason goes to badLine (the rest still show).
QString ReceivedMessagesPage(const QStringList &lines, const ReceivedPeriod &period,
                             const std::function<void(const QString &)> &badLine = {});

// --- registered purchases ---

// The purchases list as a page: each purchase message and separator one row, its wrapped pieces
// joined again. now is the footer's time.
QString RegisteredPurchasesPage(const PurchaseList &purchases, TDateTime now);

// --- bid rounds ---

// The lots in the order of the lot list view.
QString BidRoundsPage(const QList<TLotInfo> &lots);
// A page of ours in parts for the report window, one shown at a time: the text engine lays out a
// table in time and memory that grow with its rows, and the rows of a day's reports (its bid
// rounds, the received messages, the purchases, a buyer's lines) run to thousands. The rows of the
// page's longest table after its first (the header row) go at most rowsPerPart to a part, each
// part the page with that table holding only its share. Tables inside tables are not split (the
// price response has parts of its own). A page whose tables all fit is its only part.
QStringList TablePageParts(const QString &page, int rowsPerPart);
// The rows the report window shows at a time: such a part is laid out in well under a second.
inline constexpr int TableRowsPerPart = 500;

// --- price response ---

// The payload of the request (opcode 216) for the whole day.
QString PriceResponseRequest(const QDate &day);
// The page of an answer; empty when it holds no round. None when the answer is not well-formed
// XML or past its bounds (xmlguard's, and those below), with the reason in the user's words and
// where in *error, and the parser's own words for the log in *logText.
// The bounds of what is read into the page: each at least the longest day the market runs
// (2,000 rounds of 50 joins) admits, which tst_answerreading reads within the memory budget.
inline constexpr int MaxPriceResponseRounds = 5000;
inline constexpr qint64 MaxPriceResponseClients = 150000;
// A text the page shows (a lot's text, a name): the server keeps none longer than 100
// characters.
inline constexpr qsizetype MaxPriceResponseTextChars = 1000;
// The page is built in memory and shown from there: its characters are bounded, so that an
// answer of texts that the page must escape (a quote becomes six characters) cannot make it
// several times the answer.
inline constexpr qsizetype MaxPriceResponsePageChars = 32 * 1024 * 1024;
std::optional<QString> PriceResponsePage(const QString &answer, QString *error = nullptr, QString *logText = nullptr);
// What the holder is told when the price response is not shown, with the reason.
QString PriceResponseNotShownText(const QString &reason);

// The page of a price response in parts, for a window that shows one part at a time: a busy day's
// whole page (500 rounds of 50 bidders) takes the text engine many seconds to lay out on the
// user-interface thread. A part holds whole rounds while their bidders' rows stay within maxRows;
// a round of more than 100 bidders (or maxRows) is shown as tables of that many, its table and the
// bidders' header repeated in each, split between parts where it must be. Each part is a page of
// its own; a page within maxRows is its only part.
QStringList PriceResponseParts(const QString &page, int maxRows);
// The bidders' rows the report window shows at a time: such a part is laid out in about a second.
inline constexpr int PriceResponseRowsPerPart = 1000;

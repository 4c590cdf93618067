#pragma once
// The auction holder's new-round dialog without its window: what the dialog shows when it opens,
// the checks of OK and the lot it sends, and the vessel list of an article.
//
// Nothing here points into the merged sale list: that list is rebuilt on every refresh (and a
// download may arrive while the dialog is open), so the dialog keeps the article by its key and
// the vessel rows as copies of what they show with the ids of their sale lines.
#include "mergedsalelist.h"
#include "salelistcells.h"
#include "auction/net/lotrecords.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// An article as the sale list knows it across rebuilds: its block and its species.
struct NewRoundArticleKey
{
    quint8 Kind = 0;
    qint32 FishGroupId = -1;
    qint32 FishId = 0;
    bool operator==(const NewRoundArticleKey &) const = default;
};

NewRoundArticleKey articleKeyOf(const TArticleList &block, const TArticle &article);
// The article with this key in the list now; none when a rebuild left it out.
const TArticle *findArticle(const TMergedSaleList &list, const NewRoundArticleKey &key);

// The values the opener sets besides the fields.
struct NewRoundValues
{
    bool Sampled = false;
    bool MainSpecies = false;
    double Quantity = 0;
    double RemainingQty = 0;
};

// The dialog's fields as typed.
struct NewRoundFields
{
    QString LotText;
    QString Price;
    QString IntervallDown;
    QString IntervallUp;
    QString StopPrice;
    bool StopPriceShown = false;
    bool FirstBuyerStops = false;
};

// A price field's text with 2 decimals, as the dialog writes it.
QString newRoundPriceText(double value);

// Opening: sampled fish sold as a main species starts at the market's sample price and steps down
// as it steps up.
void prepareNewRoundShow(NewRoundFields &fields, const NewRoundValues &values, double mainSpeciesSamplePrice);

enum class NewRoundFocus { None, Price, IntervallDown, IntervallUp, StopPrice };

struct NewRoundOk
{
    std::optional<TLotInfo> Lot; // none: a check failed or was answered No; nothing is to be sent
    NewRoundFocus Focus = NewRoundFocus::None; // the field to focus with its text selected
};

// The checks of OK in their order, with their messages and questions (prompt seam), and the lot to
// send. ships: the vessel text when an article is set and two or more vessels are checked.
NewRoundOk checkNewRound(const NewRoundFields &fields, const NewRoundValues &values, const QString &ships);

// The payload of opcode 342 for the lot.
QByteArray newRoundPayload(const TLotInfo &lot);

// One row of the vessel list: a copy of what it shows and the id of its sale line.
struct NewRoundVessel
{
    qint32 LineId = 0;
    QString Caption;      // the landing's vessel
    QStringList Samples;  // one cell per sample column, "" when the line has no such sample
    QString Kg;
    QString KgLeft;
    QString ShipsLine;    // its line in the lot's vessel text
    bool Checked = false;
};

class NewRoundVessels
{
public:
    // The unsold telephone lines of the article, one row each.
    static NewRoundVessels of(const TArticle &article);

    QString ArticleName;
    QStringList SampleColumns; // "To. 1", ...
    QList<NewRoundVessel> Rows;

    // A click on a row's check box: the row takes the state and so do the rows below it while
    // their samples equal the clicked row's.
    void click(int row, bool checked);
    // A press on the row without changing it: spreads its state downwards as above.
    void spreadFrom(int row);
    void setAll(bool checked);
    // Checks exactly the rows whose line id is in ids (decimal texts).
    void checkLines(const QStringList &ids);

    int checkedCount() const;
    // The article's name, with the one vessel or "(<n> bátar)".
    QString lotText() const;
    // The checked rows' lines, CR LF between them.
    QString shipsText() const;
    // The ids of the checked rows' lines, in row order, as decimal text.
    QStringList checkedLineIds() const;
};

// What outlives the dialog for offering the latest lot again: the article of the last OK and the
// lines checked then.
struct NewRoundMemory
{
    std::optional<NewRoundArticleKey> Article;
    QStringList LineIds;
};

// How an opener fills the dialog: the sale-list frame for a line or an article, the clock for
// the latest lot.
struct NewRoundOpening
{
    std::optional<NewRoundArticleKey> Article; // with the vessel list of its unsold lines
    QStringList LineIds;                       // the vessels to check (decimal sale-line ids)
    bool ShowShips = false;
    QString LotText;
    QString Price;
    QString IntervallDown;
    QString IntervallUp;
    bool Sampled = false;
    bool MainSpecies = false;
    double Quantity = 0;
    double RemainingQty = 0;
    bool FirstBuyerStops = false;
    double StopPrice = 0;
};

// --- A round opened from the sale-list trees ---------------------------------------------------
//
// Enter (or a double click) on a node gives a start that holds keys and copies only: the sold-out
// question and the quota dialog run nested event loops, in which a download may rebuild the list.

// A line offered in the quota dialog of a mackerel-sale lot: its cells and figures as they were.
struct NewRoundQuotaLine
{
    quint64 Key = 0;
    QStringList Cells; // the article's name, kg, minimum price, remark
    double Qty = 0;
    double Remaining = 0;
    QString Remark;
};

struct NewRoundStart
{
    enum class Kind {
        Nothing, // the node opens no round
        Lot,     // OpenNewRound with the opening's values
        Sampled, // OpenNewRoundForSampled: the article's vessels
        Quota,   // the quota dialog first (a mackerel-sale article)
    };
    Kind kind = Kind::Nothing;
    bool SoldOut = false; // "Øll linjan er seld, ..." is asked first
    NewRoundOpening Opening;
    qint32 FishId = 0;   // the key of the interval price
    QString ArticleName; // the quota lot's name
    // What the stop price is judged by (StopPriceSelection): an article or a telephone line.
    std::optional<NewRoundArticleKey> StopArticle;
    quint64 StopLine = 0;
    QList<NewRoundQuotaLine> QuotaLines;
};

// A plain lot: OpenNewRound's values into the start.
void setLot(NewRoundStart &start, const QString &lotText, bool sampled, qint32 fishId, bool mainSpecies, double qty,
            double remaining);
// Enter on a node of the main-species tree ("Høvuðsfiskasløg").
NewRoundStart mainSpeciesRoundStart(const TMergedSaleList &list, const SaleNodeRef &ref);
// Enter on a node of the sale-list tree ("Sølulisti"); mackerel: TLFSale is a mackerel sale.
NewRoundStart saleListRoundStart(const TMergedSaleList &list, const SaleNodeRef &ref, bool mackerel);
// The quota dialog closed: with OK the checked lines make the lot, otherwise the article's name
// with no quantity.
void takeQuotaLines(NewRoundStart &start, const QList<NewRoundQuotaLine> &checked, bool ok);
// A telephone line's lot text: in a mackerel sale its tons (and what is left of them), otherwise
// the species and the landing.
QString telephoneLineLotText(const TTLFSaleLine &line, bool mackerel);

// The interval price of the lot's species fills the start price (the sample price for a sampled
// lot), the steps and, when asked, the first-buyer default; what the price says it lacks stays.
void fillFromIntervallPrice(NewRoundOpening &opening, const TIntervallPrice *price, bool firstBuyerDefault);

// The stop price the dialog opens with, for the start's article or line as they are now.
double newRoundStopPrice(const TMergedSaleList &list, const NewRoundStart &start);

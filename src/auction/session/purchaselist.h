#pragma once
// The purchases list of the main window as data: the lines a purchase, a separator or a new sale
// list puts at its top, wrapped to the list's width, with their colours.
#include "saledata.h"
#include "saleupdates.h"

#include "auction/net/auctionroles.h"
#include "shared/Pelmor_datetime.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

enum class PurchaseColour { Black, Red, Green, Blue, Maroon };

struct PurchaseListLine
{
    QString text;
    PurchaseColour colour = PurchaseColour::Black;
    // The lines of one message (its wrapped pieces, or a separator with its two empty lines) share
    // a group, numbered from 1 in the order added, so a report can join a message again.
    int group = 0;
    friend bool operator==(const PurchaseListLine &, const PurchaseListLine &) = default;
};

// The colour of an event: 0 red, 1 green, 2 blue, -1 maroon, anything else black.
PurchaseColour PurchaseEventColour(int event);

// What the main window shows of the lot list and the purchases list: in a mackerel sale, roles
// other than the auction holder and accounting see neither list (the winners and buyers are
// not theirs to read), only the panels behind them with a text saying so.
struct LotsAndPurchasesView
{
    bool listsShown = true;
    QString lotsPanel;   // panLots
    QString boughtPanel; // panBought
    friend bool operator==(const LotsAndPurchasesView &, const LotsAndPurchasesView &) = default;
};
LotsAndPurchasesView LotsAndPurchasesViewFor(const TSale *tlfSale, UserRole role);

// The average width in pixels of a character of the purchases list's font, by which a list's width
// gives the characters of a line.
inline constexpr double PurchaseWrapPixelsPerChar = 6.67;

// The characters of a line of a list widthPixels wide: round(widthPixels / PurchaseWrapPixelsPerChar).
int PurchaseWrapChars(int widthPixels);

// The text cut into pieces for a list widthPixels wide: a piece ends at the first "," or " " after
// more than PurchaseWrapChars(widthPixels) characters, the rest is the last piece.
QStringList WrapPurchaseText(const QString &text, int widthPixels);

// Whether purchases show at all: not in a mackerel sale, except to the auction holder and
// accounting. tlfSale is the telephone sale's header, nullptr before the first.
bool PurchasesVisible(const TSale *tlfSale, UserRole role);
bool PurchasesVisible(const SaleData &data, UserRole role);

// The lines an event puts at the top of the list, in top-down order. -2: the text between two empty
// lines; -1: the new-sale-list banner likewise; other events: the text's non-blank pieces, none
// when purchases are not visible.
QList<PurchaseListLine> PurchaseListLinesFor(const QString &text, int event, int widthPixels, bool visible);

// The list itself: newest on top. Lines are copies of the texts, never pointers into the sale
// data, so a download or a removed record cannot leave the list showing freed objects.
class PurchaseList
{
public:
    // The number of lines the event put at the top (none for a purchase that is not visible).
    int Add(const QString &text, int event, int widthPixels, bool visible);
    void Clear() { m_lines.clear(); }
    const QList<PurchaseListLine> &Lines() const { return m_lines; }
    // The lines of each Add as one, newest first: a purchase message wrapped over several lines
    // is one text again (its pieces joined without a separator), a separator with its empty
    // lines likewise.
    QList<PurchaseListLine> Messages() const;

private:
    QList<PurchaseListLine> m_lines;
    int m_lastGroup = 0;
};

// The purchases list as a model for the main window's list: one row per line, newest on top; the
// text on the display role, the colour and the group on roles of their own.
class PurchaseListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { ColourRole = Qt::UserRole + 1, GroupRole };

    // The width new lines are wrapped to while no list that shows them tells its own.
    static constexpr int DefaultWrapWidth = 400;

    explicit PurchaseListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    void Add(const QString &text, int event, int widthPixels, bool visible);
    // Wrapped to the width of the list that shows the lines, asked as they arrive: lines already
    // there keep the width they were wrapped to.
    void Add(const QString &text, int event, bool visible) { Add(text, event, WrapWidth(), visible); }
    // The list showing the lines tells its width in pixels through this (a narrow list wraps
    // into more lines).
    void setWrapWidth(std::function<int()> width) { m_wrapWidth = std::move(width); }
    int WrapWidth() const { return m_wrapWidth ? m_wrapWidth() : DefaultWrapWidth; }
    void Clear();
    const PurchaseList &List() const { return m_list; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    PurchaseList m_list;
    std::function<int()> m_wrapWidth;
};

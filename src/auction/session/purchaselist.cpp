/*
 * Turns purchase events into the coloured, wrapped lines of the purchases list, newest on top, and
 * offers them to a view as a list model. PurchaseListLinesFor decides which lines an event adds.
 * PurchaseList::Add prepends them under a new group number, and Messages joins each group back
 * into one text. PurchaseListModel::Add works out the same lines first, so that it can announce
 * the rows inserted at the top before the list stores them. Whether purchases show depends on a
 * mackerel sale and the user's role.
 */
#include "purchaselist.h"

#include "salelistchain.h"

#include <cmath>

PurchaseColour PurchaseEventColour(int event)
{
    switch (event) {
    case PurchaseDeleted: return PurchaseColour::Red;
    case PurchaseNew: return PurchaseColour::Green;
    case PurchaseChanged: return PurchaseColour::Blue;
    case PurchaseBanner: return PurchaseColour::Maroon;
    default: return PurchaseColour::Black;
    }
}

// Example: the default 400 pixels / 6.67 = 59.97, rounded to 60 characters per piece.
int PurchaseWrapChars(int widthPixels) { return int(std::lround(widthPixels / PurchaseWrapPixelsPerChar)); }

QStringList WrapPurchaseText(const QString &text, int widthPixels)
{
    const int width = PurchaseWrapChars(widthPixels);
    QStringList pieces;
    QString piece;
    int count = 0;
    for (const QChar ch : text) {
        piece += ch;
        ++count;
        // A piece is cut only at a comma or space after more than width characters, and the
        // delimiter stays at its end; text with no such character past the limit stays one piece,
        // and empty text gives one empty piece.
        if (count > width && (ch == QLatin1Char(',') || ch == QLatin1Char(' '))) {
            pieces.append(piece);
            piece.clear();
            count = 0;
        }
    }
    pieces.append(piece);
    return pieces;
}

bool PurchasesVisible(const TSale *tlfSale, UserRole role)
{
    const bool mackerel = tlfSale && tlfSale->MackerelSale;
    return !mackerel || role == UserRole::AuctionHolder || role == UserRole::Accounting;
}

LotsAndPurchasesView LotsAndPurchasesViewFor(const TSale *tlfSale, UserRole role)
{
    if (PurchasesVisible(tlfSale, role))
        return {true, salelisttexts::ListsShownPanel, salelisttexts::ListsShownPanel};
    return {false, salelisttexts::MackerelNoLots, salelisttexts::MackerelNoPurchases};
}

bool PurchasesVisible(const SaleData &data, UserRole role) { return PurchasesVisible(data.TLFSale.get(), role); }

QList<PurchaseListLine> PurchaseListLinesFor(const QString &text, int event, int widthPixels, bool visible)
{
    // Separators and banners ignore visibility and always give three lines, the middle one between
    // two empty ones.
    if (event == PurchaseSeparator || event == PurchaseBanner) {
        const PurchaseColour colour = PurchaseEventColour(event);
        const QString middle = event == PurchaseBanner ? salelisttexts::NewSaleListBanner : text;
        return {{QString(), colour}, {middle, colour}, {QString(), colour}};
    }
    QList<PurchaseListLine> lines;
    if (!visible)
        return lines;
    for (const QString &piece : WrapPurchaseText(text, widthPixels))
        if (!piece.trimmed().isEmpty())
            lines.append({piece, PurchaseEventColour(event)});
    return lines;
}

int PurchaseList::Add(const QString &text, int event, int widthPixels, bool visible)
{
    QList<PurchaseListLine> top = PurchaseListLinesFor(text, event, widthPixels, visible);
    if (top.isEmpty())
        return 0;
    // Clear empties only the lines, so group numbers keep rising across clears and never repeat.
    const int group = ++m_lastGroup;
    // Prepended last piece first, so that the pieces read top-down; the list grows all day, and
    // a prepend does not copy what is already there.
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        it->group = group;
        m_lines.prepend(std::move(*it));
    }
    return int(top.size());
}

QList<PurchaseListLine> PurchaseList::Messages() const
{
    // The pieces of one message share its group and lie together, top-down.
    QList<PurchaseListLine> out;
    int group = -1;
    for (const PurchaseListLine &line : m_lines) {
        // Lines of one group lie next to each other, so a change of group starts a new message.
        if (out.isEmpty() || line.group != group) {
            out.append(PurchaseListLine{QString(), line.colour});
            out.last().group = line.group;
            group = line.group;
        }
        out.last().text += line.text;
    }
    return out;
}

void PurchaseListModel::Add(const QString &text, int event, int widthPixels, bool visible)
{
    const QList<PurchaseListLine> top = PurchaseListLinesFor(text, event, widthPixels, visible);
    if (top.isEmpty())
        return;
    // The count comes from the same arguments PurchaseList::Add is given, so the rows announced
    // match the lines it prepends at row 0.
    beginInsertRows(QModelIndex(), 0, int(top.size()) - 1);
    m_list.Add(text, event, widthPixels, visible);
    endInsertRows();
}

void PurchaseListModel::Clear()
{
    beginResetModel();
    m_list.Clear();
    endResetModel();
}

int PurchaseListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_list.Lines().size());
}

QVariant PurchaseListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_list.Lines().size())
        return {};
    const PurchaseListLine &line = m_list.Lines().at(index.row());
    switch (role) {
    case Qt::DisplayRole: return line.text;
    case ColourRole: return int(line.colour);
    case GroupRole: return line.group;
    default: return {};
    }
}

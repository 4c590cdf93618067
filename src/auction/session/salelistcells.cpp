/*
 * Turns one node reference of the sale-list frame into what its row shows: the texts per column, a
 * shade and the bold, italic, star, sampled, separator and gone marks. SaleNodeCellsOf makes a
 * CellMaker for each call. It resolves the reference against the merged list and its sale data:
 * blocks and articles by index, telephone lines by key through TLFLandings, floor lines by LineNo
 * through GOLVLines. It then fills the cells for the node's kind and pads the texts to its tree's
 * column count. A reference that no longer resolves only sets gone, and every text stays empty.
 */
#include "salelistcells.h"

#include "shared/Pelmor_datetime.h"
#include "shared/Pelmor_conversions.h"
#include "shared/numberpattern.h"

// Remaining is tested first, so exactly 0 left is red whatever was sold. For example, remaining 50
// and sold 30 gives Blue, and remaining 50 and sold 0 gives Plain; a negative remaining never
// reaches Blue.
SoldShade SaleListShade(double remaining, double sold)
{
    if (remaining == 0)
        return SoldShade::Red;
    if (remaining > 0 && sold > 0)
        return SoldShade::Blue;
    return SoldShade::Plain;
}

// The sold amount is taken as qty minus remaining. For example, qty 100 and remaining 40 means 60
// sold, so Blue; qty 100 and remaining 100 gives Plain.
SoldShade MainSpeciesShade(double qty, double remaining)
{
    if (remaining == 0)
        return SoldShade::Red;
    if (remaining > 0 && qty - remaining > 0)
        return SoldShade::Blue;
    return SoldShade::Plain;
}

// The order of the tests decides the colour. Status -2 with remaining 0 gives Red, and status 0
// with remaining 0 gives Lime. Blue is reached only while something remains, and a negative status
// with stock left and nothing sold stays Plain.
SoldShade MainLineShade(double status, double remaining, double sold)
{
    if (status < 0 && remaining == 0)
        return SoldShade::Red;
    if (remaining > 0 && sold > 0)
        return SoldShade::Blue;
    if (status >= 0 && remaining == 0)
        return SoldShade::Lime;
    return SoldShade::Plain;
}

SoldShade MainLineShadeOf(const TTLFSaleLine &line)
{
    // With 0 or 1 main lines in the landing, the line's own figures are judged; with 2 or more,
    // the landing's combined main-line figures are judged.
    const TTLFLanding &landing = *line.Landing();
    if (landing.MainLineCount() < 2)
        return MainLineShade(line.PriceStatus(), line.Remaining(), line.SoldQty());
    return MainLineShade(landing.MainPriceStatus(), landing.MainRemaining(), landing.MainSoldQty());
}

QString KgText(double kg, const ScreenFormat &format) { return FormatPattern(QStringLiteral("#,###"), kg, format); }

QString RemainingText(double remaining, const ScreenFormat &format)
{
    // The test is an exact comparison with 0, so any non-zero remainder, however small, is
    // formatted as kilograms rather than "selt".
    return remaining == 0 ? QStringLiteral("selt") : KgText(remaining, format);
}

QString PriceText(double price, const ScreenFormat &format)
{
    return FormatPattern(QStringLiteral("#,###0.00"), price, format);
}

QString PercentText(double percent, const ScreenFormat &format)
{
    return FormatPattern(QStringLiteral("#,###%"), percent, format);
}

// The column counts (7, 8 and 6) are the counts CellMaker::make pads to for main-species,
// sale-list and cancelled nodes; a change here must be matched there.
QList<SaleColumn> SaleTreeColumns(SaleTree tree)
{
    switch (tree) {
    case SaleTree::MainSpecies:
        return {{"Seljari", 200}, {"Kg", 50}, {"Kg eftir", 50}, {"Ásettur MP", 75},
                {"Fingin MP", 60}, {"Status MP", 70}, {"Status MP+", 70}};
    case SaleTree::SaleList:
        return {{"Fiskaslag", 225}, {"Nøgd kg", 60}, {"Kg eftir", 60}, {"Mp", 35},
                {"V.byr.", 40}, {"Avr.dagf.", 75}, {"Veiðuháttur", 100}, {"A.stað", 50}};
    case SaleTree::Cancelled:
        return {{"Seljari", 165}, {"Fiskaslag", 140}, {"Kg", 50}, {"Ásettur MP", 75},
                {"Fingin MP", 75}, {"Status MP", 75}};
    }
    return {};
}

// The mackerel test comes before the range check, so with mackerel any column from 4 up gives 0.
// Otherwise, column 3 gives 35 ("Mp") and column 8 gives 0 because it is out of range.
int SaleListColumnWidth(int column, bool mackerel)
{
    if (column >= 4 && mackerel)
        return 0;
    const QList<SaleColumn> columns = SaleTreeColumns(SaleTree::SaleList);
    return column >= 0 && column < columns.size() ? columns.at(column).width : 0;
}

// Null items are skipped, and lines keep the article's TLFLots order; the place is matched through
// each line's landing.
QList<const TTLFSaleLine *> TelephonePlaceLines(const TArticle &article, qint32 placeId)
{
    QList<const TTLFSaleLine *> lines;
    for (int i = 0; i < article.TLFLots.Count(); ++i)
        if (const TTLFSaleLine *line = article.TLFLots.Items(i); line && line->Landing()->PlaceId() == placeId)
            lines.append(line);
    return lines;
}

QList<const TSaleLineGOLV *> FloorPlaceLines(const TArticle &article, qint32 placeId)
{
    QList<const TSaleLineGOLV *> lines;
    for (int i = 0; i < article.GOLVLots.Count(); ++i)
        if (const TSaleLineGOLV *line = article.GOLVLots.Items(i); line && line->PlaceId == placeId)
            lines.append(line);
    return lines;
}

// Keeps the place's floor lines whose CatchMethodName equals catchMethod exactly, in their
// original order.
QList<const TSaleLineGOLV *> FloorCatchMethodLines(const TArticle &article, qint32 placeId, const QString &catchMethod)
{
    QList<const TSaleLineGOLV *> lines = FloorPlaceLines(article, placeId);
    lines.removeIf([&](const TSaleLineGOLV *line) { return line->CatchMethodName != catchMethod; });
    return lines;
}

// Linear search; the first detail with the id wins.
const TStikkDetails *DetailOf(const TTLFSaleLine &line, qint32 detailId)
{
    for (const auto &detail : line.Details())
        if (detail->Id() == detailId)
            return detail.get();
    return nullptr;
}

// A negative subLine asks for the line itself. The result is null when GOLVLines is absent, when
// no line has the LineNo, or when subLine is past the end: for a line with 2 sub-lines, subLine 2
// gives nullptr.
const TSaleLineGOLV *FloorLineOf(const SaleData &data, qint32 lineNo, int subLine)
{
    const TSaleLineGOLV *line = data.GOLVLines ? data.GOLVLines->FindByLineNo(lineNo) : nullptr;
    if (!line || subLine < 0)
        return line;
    return subLine < int(line->SubLines.size()) ? &line->SubLines.at(size_t(subLine)) : nullptr;
}

namespace {

// Whitespace-only text counts as blank, so a remark of spaces sets no star.
bool blank(const QString &text) { return text.trimmed().isEmpty(); }

QString dayMonth(TDateTime value, const ScreenFormat &format)
{
    // A date that was not given is 0: nothing is drawn rather than 30-12.
    return value == 0 ? QString() : FormatDateTimePattern(QStringLiteral("dd-mm"), value, format);
}

// Holds references to the caller's list, ref and format, so it must not outlive the
// SaleNodeCellsOf call. m_cells is filled step by step and copied out by done.
class CellMaker
{
public:
    CellMaker(const TMergedSaleList &list, const SaleNodeRef &ref, bool mackerel, const ScreenFormat &format)
        : m_list(list), m_ref(ref), m_mackerel(mackerel), m_format(format)
    {
    }

    // The padding count is the column count of the node's tree. A separator sets only its flag and
    // gets 8 empty texts.
    SaleNodeCells make()
    {
        switch (m_ref.kind) {
        case SaleNodeKind::Separator:
            m_cells.separator = true;
            return done(8);
        case SaleNodeKind::Block:
        case SaleNodeKind::Article:
        case SaleNodeKind::TelephoneLots:
        case SaleNodeKind::FloorLots:
        case SaleNodeKind::TelephonePlace:
        case SaleNodeKind::FloorPlace:
        case SaleNodeKind::FloorCatchMethod:
            group();
            return done(8);
        case SaleNodeKind::TelephoneLine:
            telephoneLine();
            return done(8);
        case SaleNodeKind::SaleDetail:
            detail(false);
            return done(8);
        case SaleNodeKind::FloorLine:
        case SaleNodeKind::FloorSubLine:
            floorLine();
            return done(8);
        case SaleNodeKind::MainSpecies:
            mainSpecies();
            return done(7);
        case SaleNodeKind::MainLine:
            mainLine();
            return done(7);
        case SaleNodeKind::MainDetail:
            detail(true);
            return done(7);
        case SaleNodeKind::CancelledLine:
            cancelledLine();
            return done(6);
        }
        return done(0);
    }

private:
    // Only pads; the filler methods never set a column at or past their tree's count.
    SaleNodeCells done(int columns)
    {
        while (m_cells.texts.size() < columns)
            m_cells.texts.append(QString());
        return m_cells;
    }
    // Grows the list as needed, so columns can be set in any order: set(3) on an empty list first
    // adds four empty entries.
    void set(int column, const QString &text)
    {
        while (m_cells.texts.size() <= column)
            m_cells.texts.append(QString());
        m_cells.texts[column] = text;
    }
    void gone() { m_cells.gone = true; }

    // A bounds check rather than trust in the index: if the merged list has fewer blocks than when
    // the views were built, this gives null and the node is gone.
    const TArticleList *block() const
    {
        return m_ref.block >= 0 && m_ref.block < m_list.Count() ? &m_list.Items(m_ref.block) : nullptr;
    }
    const TArticle *article() const
    {
        const TArticleList *b = block();
        return b && m_ref.article >= 0 && m_ref.article < b->Count() ? &b->Items(m_ref.article) : nullptr;
    }
    // Null when no telephone landings are loaded or the key is no longer among them.
    const TTLFSaleLine *line() const
    {
        return m_list.Data().TLFLandings ? m_list.Data().TLFLandings->LineByKey(m_ref.lineKey) : nullptr;
    }

    // Name, quantity, remaining or selt, and the colour of the sale list.
    void figures(const QString &name, double qty, double remaining, double sold)
    {
        // Also sets the shade, so callers that want another rule must set it afterwards.
        m_cells.shade = SaleListShade(remaining, sold);
        set(0, name);
        set(1, KgText(qty, m_format));
        set(2, RemainingText(remaining, m_format));
    }

    // Block nodes read the block; every other group kind needs the article. The telephone and
    // floor lot groups are italic. Place and catch-method nodes sum their lines: lines of
    // 100/40/60 and 50/0/50 (qty/remaining/sold) give 150, 40 and 110, so Blue.
    void group()
    {
        if (m_ref.kind == SaleNodeKind::Block) {
            const TArticleList *b = block();
            if (!b)
                return gone();
            m_cells.bold = true;
            return figures(b->Name, b->Qty(), b->Remaining(), b->Sold());
        }
        const TArticle *a = article();
        if (!a)
            return gone();
        switch (m_ref.kind) {
        case SaleNodeKind::Article:
            return figures(a->Name, a->Qty(), a->Remaining(), a->Sold());
        case SaleNodeKind::TelephoneLots:
            m_cells.italic = true;
            return figures(a->TLFLots.Caption(), a->TLFLots.Qty(), a->TLFLots.Remaining(), a->TLFLots.Sold());
        case SaleNodeKind::FloorLots:
            m_cells.italic = true;
            // The floor group's quantity is its Total field, while the other figures come from its
            // methods.
            return figures(a->GOLVLots.Caption(), a->GOLVLots.Total, a->GOLVLots.Remaining(), a->GOLVLots.Sold());
        case SaleNodeKind::TelephonePlace: {
            const QList<const TTLFSaleLine *> lines = TelephonePlaceLines(*a, m_ref.placeId);
            if (lines.isEmpty())
                return gone();
            double qty = 0, remaining = 0, sold = 0;
            for (const TTLFSaleLine *l : lines) {
                qty += l->Qty();
                remaining += l->Remaining();
                sold += l->SoldQty();
            }
            return figures(lines.first()->Landing()->PlaceName(), qty, remaining, sold);
        }
        case SaleNodeKind::FloorPlace:
        case SaleNodeKind::FloorCatchMethod: {
            const bool place = m_ref.kind == SaleNodeKind::FloorPlace;
            const QList<const TSaleLineGOLV *> lines =
                place ? FloorPlaceLines(*a, m_ref.placeId) : FloorCatchMethodLines(*a, m_ref.placeId, m_ref.catchMethod);
            if (lines.isEmpty())
                return gone();
            double qty = 0, remaining = 0, sold = 0;
            for (const TSaleLineGOLV *l : lines) {
                qty += l->Qty;
                remaining += l->UnsoldQty();
                sold += l->SoldQty();
            }
            return figures(place ? lines.first()->PlaceName : m_ref.catchMethod, qty, remaining, sold);
        }
        // Not reached from make, which sends only group kinds here.
        default:
            return;
        }
    }

    // The star is set when either the line's own remark or its landing's main remark has any
    // non-blank text.
    void star(const TTLFSaleLine &l)
    {
        m_cells.star = !blank(l.LineRemark()) || !blank(l.Landing()->MainRemark());
    }

    // Columns 0 to 3 are always filled. In a mackerel sale it stops there, leaving columns 4 to 7
    // empty to match their zero width.
    void telephoneLine()
    {
        const TTLFSaleLine *l = line();
        if (!l)
            return gone();
        const TTLFLanding &landing = *l->Landing();
        star(*l);
        figures(landing.Caption(), l->Qty(), l->Remaining(), l->SoldQty());
        m_cells.shade = SaleListShade(l->Remaining(), l->SoldQty());
        set(3, PriceText(l->MinPrice(), m_format));
        if (m_mackerel)
            return;
        set(4, dayMonth(landing.FishingStart(), m_format));
        // With a landing time, the date part of FishingEnd is joined to the time of day of
        // LandingTime; without one, only FishingEnd's day and month are shown.
        if (landing.LandingTime() > 0)
            set(5, FormatDateTimePattern(QStringLiteral("hh:nn dd-mm"),
                                         DateOf(landing.FishingEnd()) + TimeOf(landing.LandingTime()), m_format));
        else
            set(5, dayMonth(landing.FishingEnd(), m_format));
        set(6, landing.CatchMethod());
        set(7, landing.LandingPlace());
    }

    // The shade comes from the parent line's figures, not the detail's: the main-line rule for a
    // main detail and the sale-list rule for a sale detail.
    void detail(bool main)
    {
        const TTLFSaleLine *l = line();
        const TStikkDetails *d = l ? DetailOf(*l, m_ref.detailId) : nullptr;
        if (!d)
            return gone();
        m_cells.shade = main ? MainLineShadeOf(*l) : SaleListShade(l->Remaining(), l->SoldQty());
        set(0, d->FishName());
        set(1, KgText(d->Qty(), m_format));
        set(2, PercentText(d->Percent(), m_format));
        set(3, PriceText(d->PriceAdd(), m_format));
    }

    // A sub-line fills only its vessel, quantity and remaining. A main line also shows its LineNo
    // in column 0, its seller in second (container text when it has sub-lines), its star and the
    // earliest VB and Avr dates.
    void floorLine()
    {
        const bool sub = m_ref.kind == SaleNodeKind::FloorSubLine;
        const TSaleLineGOLV *l = FloorLineOf(m_list.Data(), m_ref.floorLineNo, sub ? m_ref.subLine : -1);
        if (!l)
            return gone();
        m_cells.shade = SaleListShade(l->UnsoldQty(), l->SoldQty());
        set(1, FormatNumber(0, l->Qty, m_format));
        set(2, l->UnsoldQty() == 0 ? QStringLiteral("selt") : FormatNumber(0, l->UnsoldQty(), m_format));
        if (sub) {
            set(0, l->VesselName);
            return;
        }
        m_cells.star = !blank(l->LineText);
        set(0, QString::number(l->PartiLineNo));
        m_cells.second = l->HasSubLines() ? ContainerText(l->Text) : l->VesselName;
        set(4, dayMonth(l->EarliestVBDate(), m_format));
        set(5, dayMonth(l->EarliestAvrDate(), m_format));
    }

    // The name is taken from the first non-null lot, and quantities are summed over all lots. An
    // article without telephone lots leaves name null, so the node is gone.
    void mainSpecies()
    {
        const TArticle *a = article();
        if (!a)
            return gone();
        double qty = 0, remaining = 0;
        QString name;
        for (int i = 0; i < a->TLFLots.Count(); ++i) {
            if (const TTLFSaleLine *l = a->TLFLots.Items(i)) {
                if (name.isNull())
                    name = l->FishName();
                qty += l->Qty();
                remaining += l->Remaining();
            }
        }
        if (name.isNull())
            return gone();
        m_cells.bold = true;
        m_cells.shade = MainSpeciesShade(qty, remaining);
        set(0, name);
        set(1, KgText(qty, m_format));
        set(2, RemainingText(remaining, m_format));
    }

    // Column 6 shows the landing's combined price status only when the landing has more than one
    // main line; otherwise it stays empty.
    void mainLine()
    {
        const TTLFSaleLine *l = line();
        if (!l)
            return gone();
        const TTLFLanding &landing = *l->Landing();
        m_cells.shade = MainLineShadeOf(*l);
        m_cells.sampled = l->Sampled();
        star(*l);
        set(0, landing.Caption());
        set(1, KgText(l->Qty(), m_format));
        set(2, RemainingText(l->Remaining(), m_format));
        set(3, PriceText(l->MinPrice(), m_format));
        set(4, PriceText(l->AvgPrice(), m_format));
        set(5, PriceText(l->PriceStatus(), m_format));
        if (landing.MainLineCount() > 1)
            set(6, PriceText(landing.MainPriceStatus(), m_format));
    }

    // Always bold and Grey whatever the figures. The quantity uses "#,###0" rather than KgText.
    void cancelledLine()
    {
        const TTLFSaleLine *l = line();
        if (!l)
            return gone();
        m_cells.bold = true;
        m_cells.shade = SoldShade::Grey;
        set(0, l->Landing()->Caption());
        set(1, l->FishName());
        set(2, FormatPattern(QStringLiteral("#,###0"), l->Qty(), m_format));
        set(3, PriceText(l->MinPrice(), m_format));
        set(4, PriceText(l->AvgPrice(), m_format));
        set(5, PriceText(l->PriceStatus(), m_format));
    }

    const TMergedSaleList &m_list;
    const SaleNodeRef &m_ref;
    const bool m_mackerel;
    const ScreenFormat &m_format;
    SaleNodeCells m_cells;
};

} // namespace

// A fresh CellMaker for each node, so no state carries over between rows.
SaleNodeCells SaleNodeCellsOf(const TMergedSaleList &list, const SaleNodeRef &ref, bool mackerel,
                              const ScreenFormat &format)
{
    return CellMaker(list, ref, mackerel, format).make();
}

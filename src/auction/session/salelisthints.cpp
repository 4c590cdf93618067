/*
 * Builds the hint lines shown for a sale-list node and the colour by which the frame's popup menu
 * expands or collapses nodes, reading the merged list without changing it. SaleNodeHintLines
 * resolves the node's reference to a telephone line (by line key) or a floor line (by floor line
 * number and sub-line) and hands it to one formatter per kind. A reference that resolves to
 * nothing gives no lines. SaleNodeExpandColour takes the drawn cells' shade for the upper levels
 * and the first line of a sale place for level 3.
 */
#include "salelisthints.h"

#include "shared/Pelmor_conversions.h"

namespace {

// Shown after a date label in place of a date whose value is 0.
const QString kNoDate = QStringLiteral("DAGUR IKKI TØKUR");

QString dateLine(const QString &label, TDateTime value, const QString &timeFormat = QString())
{
    // A zero TDateTime stands for no date, so the label gets kNoDate; otherwise FormatDateDMY
    // formats the value with timeFormat passed through, which is empty unless the caller asks for
    // a time such as "hh:nn".
    return label + (value == 0 ? kNoDate : FormatDateDMY(timeFormat, value));
}

const TTLFSaleLine *lineOf(const TMergedSaleList &list, quint64 key)
{
    // nullptr when the data holds no telephone landings; callers test the result before use.
    return list.Data().TLFLandings ? list.Data().TLFLandings->LineByKey(key) : nullptr;
}

QStringList mainLineHint(const TTLFSaleLine &line)
{
    const TTLFLanding &landing = *line.Landing();
    // The landing moment joins the date part of the fishing end with the time-of-day part of the
    // landing time, so the landing time's own date is dropped.
    const TDateTime landed = DateOf(landing.FishingEnd()) + TimeOf(landing.LandingTime());
    return {landing.Caption(),
            QStringLiteral("Veiðuháttur: ") + landing.CatchMethod(),
            dateLine(QStringLiteral("Veiðubyrjan: "), landing.FishingStart()),
            dateLine(QStringLiteral("Veiðuendi: "), landing.FishingEnd()),
            dateLine(QStringLiteral("Avreiðingardagur: "), landed, QStringLiteral("hh:nn")),
            QStringLiteral("Avreiðingarstaður: ") + landing.LandingPlace(),
            QStringLiteral("Høvuðsviðmerking: ") + landing.MainRemark(),
            QStringLiteral("Linjuviðmerking: ") + line.LineRemark()};
}

QStringList telephoneLineHint(const TTLFSaleLine &line, bool mackerel)
{
    const TTLFLanding &landing = *line.Landing();
    QStringList lines;
    // In a mackerel sale the caption, catch method and fishing end are left out, so the hint
    // starts at the main remark.
    if (!mackerel)
        lines << landing.Caption() << QStringLiteral("Veiðuháttur: ") + landing.CatchMethod()
              << dateLine(QStringLiteral("Veiðuendi: "), landing.FishingEnd());
    lines << QStringLiteral("Høvuðsviðmerking: ") + landing.MainRemark()
          << QStringLiteral("Linjuviðmerking: ") + line.LineRemark();
    // The sold line appears only once an amount is sold; e.g. an amount of 1500 over 300 kg gives
    // 5 per kg, both printed with two decimals.
    if (line.SoldAmount() > 0) {
        // A sold amount without sold kg (a damaged record) shows no price per kg rather than infinity.
        const double perKg = line.SoldQty() > 0 ? line.SoldAmount() / line.SoldQty() : 0;
        lines << QStringLiteral("Selt fyri: ") + FormatNumber(2, line.SoldAmount()) + QStringLiteral(" kr. (")
                     + FormatNumber(2, perKg) + QStringLiteral(" kr./kg.)");
    }
    return lines;
}

QString buyerLine(qint32 buyerNo, const QString &name)
{
    return QStringLiteral("Keypari: ") + QString::number(buyerNo) + QStringLiteral(" - ") + name;
}

QStringList floorLineHint(const TSaleLineGOLV &line)
{
    QStringList lines;
    // A line with sub-lines shows its place, container text and the first sub-line's buyer and
    // price, and shows nothing at all while the line itself has no buyer number above 0.
    if (line.HasSubLines()) {
        if (line.BuyerNo <= 0)
            return lines;
        const TSaleLineGOLV &first = line.SubLines.front();
        lines << line.PlaceName + QStringLiteral(", ") + ContainerText(line.Text) << buyerLine(first.BuyerNo, first.BuyerName)
              << QStringLiteral("Prísur: ") + FormatNumber(2, first.Price);
        return lines;
    }
    // A line without sub-lines shows nothing when it has no vessel name; the vessel line is cut to
    // 64 characters and the remark line to 63.
    if (line.VesselName.isEmpty())
        return lines;
    lines << (line.VesselName + QStringLiteral(" - ") + line.VesselCode).left(64)
          << dateLine(QStringLiteral("Veiðuendi: "), line.FishingEnd)
          << dateLine(QStringLiteral("Avreiðingardagur: "), line.LandingDate, QStringLiteral("hh:nn"))
          << QStringLiteral("Avreiðingarstaður: ") + line.PortName
          << (QStringLiteral("Viðmerking: ") + line.LineText).left(63);
    // Buyer and price follow only once a buyer number above 0 is set.
    if (line.BuyerNo > 0)
        lines << buyerLine(line.BuyerNo, line.BuyerName)
              << QStringLiteral("Prísur: ") + FormatNumber(2, line.Price) + QStringLiteral(" kr.");
    return lines;
}

std::optional<ExpandColour> colourOf(double remaining, double sold)
{
    // Nothing remaining gives Red whatever was sold; something remaining gives Blue when part is
    // sold and Black when none is; a negative remainder gives no colour. E.g. remaining 0 and sold
    // 40 gives Red, remaining 60 and sold 40 gives Blue.
    if (remaining == 0)
        return ExpandColour::Red;
    if (remaining > 0)
        return sold > 0 ? ExpandColour::Blue : ExpandColour::Black;
    return std::nullopt;
}

} // namespace

QStringList SaleNodeHintLines(const TMergedSaleList &list, const SaleNodeRef &ref, bool mackerel)
{
    // Floor lines and floor sub-lines resolve alike, the sub-line index picking the sub-line;
    // every other kind, and any reference whose line is not found, falls through to the empty
    // list.
    switch (ref.kind) {
    case SaleNodeKind::MainLine:
        if (const TTLFSaleLine *line = lineOf(list, ref.lineKey))
            return mainLineHint(*line);
        break;
    case SaleNodeKind::TelephoneLine:
        if (const TTLFSaleLine *line = lineOf(list, ref.lineKey))
            return telephoneLineHint(*line, mackerel);
        break;
    case SaleNodeKind::FloorLine:
    case SaleNodeKind::FloorSubLine:
        if (const TSaleLineGOLV *line = FloorLineOf(list.Data(), ref.floorLineNo, ref.subLine))
            return floorLineHint(*line);
        break;
    default:
        break;
    }
    return {};
}

std::optional<ExpandColour> SaleNodeExpandColour(const TMergedSaleList &list, const SaleNodeRef &ref, int level)
{
    if (ref.kind == SaleNodeKind::Separator)
        return std::nullopt;
    // Levels 0 to 2 take the shade the drawing uses, computed with mackerel false; a gone node, or
    // one with no cell texts, gets no colour.
    if (level <= 2) {
        const SaleNodeCells cells = SaleNodeCellsOf(list, ref, false);
        if (cells.gone || cells.texts.isEmpty())
            return std::nullopt;
        switch (cells.shade) {
        case SoldShade::Red: return ExpandColour::Red;
        case SoldShade::Blue: return ExpandColour::Blue;
        default: return ExpandColour::Black;
        }
    }
    if (level == 3) {
        // Block and article indices are range-checked against the current list, as the reference
        // may predate an update; out of range gives no colour.
        const TArticleList *block = ref.block >= 0 && ref.block < list.Count() ? &list.Items(ref.block) : nullptr;
        const TArticle *article =
            block && ref.article >= 0 && ref.article < block->Count() ? &block->Items(ref.article) : nullptr;
        if (!article)
            return std::nullopt;
        // A telephone place is judged by its first line's remaining and sold quantity; any other
        // level-3 node by its first floor line's unsold and sold quantity.
        if (ref.kind == SaleNodeKind::TelephonePlace) {
            const QList<const TTLFSaleLine *> lines = TelephonePlaceLines(*article, ref.placeId);
            return lines.isEmpty() ? std::nullopt : colourOf(lines.first()->Remaining(), lines.first()->SoldQty());
        }
        const QList<const TSaleLineGOLV *> lines = FloorPlaceLines(*article, ref.placeId);
        return lines.isEmpty() ? std::nullopt : colourOf(lines.first()->UnsoldQty(), lines.first()->SoldQty());
    }
    // Every level deeper than 3 is Red.
    return ExpandColour::Red;
}

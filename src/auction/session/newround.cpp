/*
 * Runs the new-round dialog from a node of the merged sale list to a sent lot. saleListRoundStart,
 * mainSpeciesRoundStart and takeQuotaLines choose what the round is for and fill a NewRoundStart,
 * and fillFromIntervallPrice and prepareNewRoundShow fill the dialog's fields. checkNewRound then
 * reads the typed fields into a TLotInfo, and newRoundPayload packs it with writeRecords.
 * NewRoundVessels shows the remaining telephone lines of a sampled article as check rows, with one
 * column per sample species, and builds the lot text, ships text and line ids from what is
 * checked. Articles are named by NewRoundArticleKey rather than by pointer, so findArticle can
 * look them up again in a list rebuilt since the node was chosen.
 */
#include "newround.h"

#include "auction/net/qlxrecordio.h"
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_datetime.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/Pelmor_screenformat.h"

namespace {

const QString kFeilbod = QStringLiteral("Feilboð");

// A required step field: empty, a bad number or a value not above 0 stops the click.
bool readStep(const QString &text, const QString &emptyMessage, const QString &notPositiveMessage, double &value)
{
    if (text.trimmed().isEmpty()) {
        ShowErrorDialog(emptyMessage, kFeilbod);
        return false;
    }
    double read = 0;
    if (!TryParseCommaNumber(read, text, true))
        return false;
    // The check against 0 reads the rounded value, so a typed amount that rounds to 0 at two
    // places is refused as not above 0.
    value = RoundHalfAway(read, 2);
    if (value <= 0) {
        ShowErrorDialog(notPositiveMessage, kFeilbod);
        return false;
    }
    return true;
}

} // namespace

NewRoundArticleKey articleKeyOf(const TArticleList &block, const TArticle &article)
{
    // Kind, fish group and species together name a species within one block; findArticle resolves
    // the key back to an article.
    return NewRoundArticleKey{block.Kind, block.FishGroupId, article.FishId};
}

// Searches in list order and returns the first species that matches; returns none when a rebuild
// has dropped the block or the species.
const TArticle *findArticle(const TMergedSaleList &list, const NewRoundArticleKey &key)
{
    for (int b = 0; b < list.Count(); ++b) {
        const TArticleList &block = list.Items(b);
        if (block.Kind != key.Kind || block.FishGroupId != key.FishGroupId)
            continue;
        for (int a = 0; a < block.Count(); ++a)
            if (block.Items(a).FishId == key.FishId)
                return &block.Items(a);
    }
    return nullptr;
}

QString newRoundPriceText(double value)
{
    return FormatCommaNumber(2, value);
}

void prepareNewRoundShow(NewRoundFields &fields, const NewRoundValues &values, double mainSpeciesSamplePrice)
{
    // Only a sampled main species is changed: the down step takes the up step's text and the price
    // shows the sample price; other rounds keep their fields as they are.
    if (values.MainSpecies && values.Sampled) {
        fields.IntervallDown = fields.IntervallUp;
        fields.Price = newRoundPriceText(mainSpeciesSamplePrice);
    }
}

NewRoundOk checkNewRound(const NewRoundFields &fields, const NewRoundValues &values, const QString &ships)
{
    // Each refusal returns before result.Lot is set. A field error also sets Focus to that field,
    // while a declined confirmation leaves Focus as the default sets it.
    NewRoundOk result;
    if (fields.Price.trimmed().isEmpty()) {
        ShowErrorDialog(QStringLiteral("Byrjunarprísur skal skrásetast"), kFeilbod);
        result.Focus = NewRoundFocus::Price;
        return result;
    }
    double read = 0;
    if (!TryParseCommaNumber(read, fields.Price, true)) {
        result.Focus = NewRoundFocus::Price;
        return result;
    }
    const double price = RoundHalfAway(read, 2);

    // Sampled fish sold line by line may start at 0 and is then priced by the buyers upwards only.
    double down = 0;
    // The down step is skipped only for sampled, non-main-species fish whose price reads exactly
    // 0, and down then stays 0. For example, a sampled article at price "0" sends a down step of 0
    // but still needs a valid up step.
    if (!(values.Sampled && price == 0 && !values.MainSpecies)
        && !readStep(fields.IntervallDown, QStringLiteral("Intervall niður skal skrásetast"),
                     QStringLiteral("Intervall niður kann ikki verða minni enn ella líka við 0"), down)) {
        result.Focus = NewRoundFocus::IntervallDown;
        return result;
    }
    // Checked also while the first-buyer rule hides the field: the server still takes the step.
    double up = 0;
    if (!readStep(fields.IntervallUp, QStringLiteral("Intervall upp skal skrásetast"),
                  QStringLiteral("Intervall upp kann ikki verða minni enn ella líka við 0"), up)) {
        result.Focus = NewRoundFocus::IntervallUp;
        return result;
    }
    // A price of exactly 100 already asks. Each question that is declined ends the click with no
    // lot.
    if (price >= 100 && !Confirm(QStringLiteral("Prísur er yvir 100 kr, er tað rætt?")))
        return result;
    if (price < 0 && !Confirm(QStringLiteral("Prísur er negativur, er tað rætt?")))
        return result;
    if (fields.LotText.trimmed().isEmpty() && !Confirm(QStringLiteral("Onki stendur í linjuteksti, er tað rætt?")))
        return result;

    // A stop price is read only while its field is shown, and text that does not parse leaves it
    // at 0. When the stop is above the start price, the user may go on with the stop cleared:
    // price 5 and stop 8 ask, and a yes sends 0.
    double stop = 0;
    if (fields.StopPriceShown) {
        double typed = 0;
        if (TryParseCommaNumber(typed, fields.StopPrice, true))
            stop = RoundHalfAway(typed, 2);
        if (price < stop) {
            if (!Confirm(QStringLiteral("Prísteljarin kann ikki steðga við ") + FormatNumber(2, stop)
                         + QStringLiteral(" kr. tá byrjunar prísurin er ") + FormatNumber(2, price)
                         + QStringLiteral(" kr.\r\nVil tú aktivera nýggja rundu allíkavæl?")))
                return result;
            stop = 0;
        }
    }

    // A new lot: RecId -1, no end price, not sold. The lot text is cut to its first 100
    // characters.
    TLotInfo lot;
    lot.RecId = -1;
    lot.LotText = fields.LotText.left(100);
    lot.PriceBegin = price;
    lot.PriceEnd = 0;
    lot.IntervallDown = down;
    lot.IntervallUp = up;
    lot.Sampled = values.Sampled;
    lot.MainSpecies = values.MainSpecies;
    lot.Sold = false;
    lot.Ships = ships;
    lot.StopPrice = stop;
    lot.Quantity = values.Quantity;
    lot.FirstBuyerStops = fields.FirstBuyerStops;
    lot.RemainingQty = values.RemainingQty;
    result.Lot = lot;
    return result;
}

QByteArray newRoundPayload(const TLotInfo &lot)
{
    // The lot is sent as a one-record list in the same record format the connection reads.
    return writeRecords(QList<TLotInfo>{lot});
}

namespace {

// The landing day is FishingEnd's date; LandingTime holds only the time of day, so a day read
// from it alone would be the calendar's day 0. A landing without FishingEnd names no day.
QString landingDay(const TTLFLanding &landing)
{
    // Without FishingEnd there is no day, and the ships line then shows an empty day.
    if (landing.FishingEnd() == 0)
        return QString();
    return FormatDateTimePattern(QStringLiteral("dd-mm"), DateOf(landing.FishingEnd()) + TimeOf(landing.LandingTime()));
}

} // namespace

NewRoundVessels NewRoundVessels::of(const TArticle &article)
{
    // Takes only lines still present with Remaining above 0. Sample columns follow the order in
    // which species first appear across those lines' details, and each column is headed by the
    // species name's first two characters, ". " and its column number.
    NewRoundVessels vessels;
    vessels.ArticleName = article.Name;
    QList<TTLFSaleLine *> lines;
    for (int i = 0; i < article.TLFLots.Count(); ++i) {
        TTLFSaleLine *line = article.TLFLots.Items(i);
        if (line && line->Remaining() > 0)
            lines.append(line);
    }
    QList<qint32> kinds;
    for (const TTLFSaleLine *line : lines)
        for (const auto &detail : line->Details())
            if (!kinds.contains(detail->FishId())) {
                kinds.append(detail->FishId());
                vessels.SampleColumns.append(detail->FishName().left(2) + QStringLiteral(". ")
                                             + QString::number(kinds.size()));
            }
    for (const TTLFSaleLine *line : lines) {
        NewRoundVessel row;
        row.LineId = line->Id();
        const TTLFLanding *landing = line->Landing();
        row.Caption = landing ? landing->Caption() : QString();
        // A cell is the Percent of the line's first detail of that species, and stays empty when
        // the line has no detail of it.
        for (qint32 kind : kinds) {
            QString cell;
            for (const auto &detail : line->Details())
                if (detail->FishId() == kind) {
                    cell = FormatNumber(2, detail->Percent());
                    break;
                }
            row.Samples.append(cell);
        }
        row.Kg = FormatNumber(0, line->Qty());
        row.KgLeft = FormatNumber(0, line->Remaining());
        row.ShipsLine = QStringLiteral("- ") + row.Caption + QLatin1Char(' ') + (landing ? landingDay(*landing) : QString())
            + QLatin1Char(' ') + line->LineRemark();
        vessels.Rows.append(row);
    }
    return vessels;
}

// Out-of-range rows are ignored; the new state is then copied down to matching rows below.
void NewRoundVessels::click(int row, bool checked)
{
    if (row < 0 || row >= Rows.size())
        return;
    Rows[row].Checked = checked;
    spreadFrom(row);
}

// Copies the clicked row's state forward only while each following row has exactly the same
// Samples texts, and stops at the first row that differs. With samples A, A, B, A, a click on row
// 0 also sets row 1, but not row 3.
void NewRoundVessels::spreadFrom(int row)
{
    if (row < 0 || row >= Rows.size())
        return;
    const NewRoundVessel &clicked = Rows.at(row);
    for (int i = row + 1; i < Rows.size() && Rows.at(i).Samples == clicked.Samples; ++i)
        Rows[i].Checked = clicked.Checked;
}

void NewRoundVessels::setAll(bool checked)
{
    for (NewRoundVessel &row : Rows)
        row.Checked = checked;
}

// Ids are compared as decimal text, and any row whose id is not listed is unchecked.
void NewRoundVessels::checkLines(const QStringList &ids)
{
    for (NewRoundVessel &row : Rows)
        row.Checked = ids.contains(QString::number(row.LineId));
}

int NewRoundVessels::checkedCount() const
{
    int n = 0;
    for (const NewRoundVessel &row : Rows)
        n += row.Checked ? 1 : 0;
    return n;
}

// No row checked gives the article name alone. One row gives the name with that row's caption in
// brackets. More rows give the name with the count, e.g. "(3 bátar)".
QString NewRoundVessels::lotText() const
{
    const int n = checkedCount();
    if (n == 0)
        return ArticleName;
    if (n == 1) {
        for (const NewRoundVessel &row : Rows)
            if (row.Checked)
                return ArticleName + QStringLiteral(" (") + row.Caption + QLatin1Char(')');
    }
    return ArticleName + QStringLiteral(" (") + QString::number(n) + QStringLiteral(" bátar)");
}

QString NewRoundVessels::shipsText() const
{
    QStringList lines;
    for (const NewRoundVessel &row : Rows)
        if (row.Checked)
            lines.append(row.ShipsLine);
    return lines.join(QStringLiteral("\r\n"));
}

QStringList NewRoundVessels::checkedLineIds() const
{
    QStringList ids;
    for (const NewRoundVessel &row : Rows)
        if (row.Checked)
            ids.append(QString::number(row.LineId));
    return ids;
}

// Opening from the sale-list trees ----------------------------------------------------------------

namespace {

const TArticle *articleOf(const TMergedSaleList &list, const SaleNodeRef &ref)
{
    // Both indexes are bounds-checked, so a reference left over from an older list gives none
    // rather than another block's article.
    if (ref.block < 0 || ref.block >= list.Count())
        return nullptr;
    const TArticleList &block = list.Items(ref.block);
    return ref.article >= 0 && ref.article < block.Count() ? &block.Items(ref.article) : nullptr;
}

const TTLFSaleLine *lineOf(const TMergedSaleList &list, quint64 key)
{
    // Looks the line up by Key in the current landings, so a line removed since the build gives
    // none; so does a session without a landing list.
    return list.Data().TLFLandings ? list.Data().TLFLandings->LineByKey(key) : nullptr;
}

const TTLFSaleLine *firstLine(const TArticle &article)
{
    // Skips lines removed since the build and returns the first one that is still present.
    for (int i = 0; i < article.TLFLots.Count(); ++i)
        if (const TTLFSaleLine *line = article.TLFLots.Items(i))
            return line;
    return nullptr;
}

// An article that is sold by vessels: its first telephone line carries sample details.
bool sampledArticle(NewRoundStart &start, const TMergedSaleList &list, const SaleNodeRef &ref, const TArticle &article)
{
    // Only index 0 is looked at: when that line has been removed, the article is not taken as
    // sampled, even if later lines are.
    const TTLFSaleLine *first = article.TLFLots.Count() > 0 ? article.TLFLots.Items(0) : nullptr;
    if (!first || !first->Sampled())
        return false;
    start.kind = NewRoundStart::Kind::Sampled;
    start.Opening.LotText = article.Name;
    start.Opening.Sampled = true;
    start.Opening.Article = articleKeyOf(list.Items(ref.block), article);
    start.Opening.ShowShips = true;
    start.FishId = first->FishId();
    return true;
}

} // namespace

void setLot(NewRoundStart &start, const QString &lotText, bool sampled, qint32 fishId, bool mainSpecies, double qty,
            double remaining)
{
    // Sets only the lot fields listed here; price and step texts in Opening are left as they were.
    start.kind = NewRoundStart::Kind::Lot;
    start.Opening.LotText = lotText;
    start.Opening.Sampled = sampled;
    start.Opening.MainSpecies = mainSpecies;
    start.Opening.Quantity = qty;
    start.Opening.RemainingQty = remaining;
    start.FishId = fishId;
}

QString telephoneLineLotText(const TTLFSaleLine &line, bool mackerel)
{
    // Outside mackerel the text is the species and the landing's caption. For mackerel it is the
    // remark and the kilograms shown as whole tons: Qty 250000 with Remaining 100000 gives "250
    // tons (100 tons eftir)", and a Remaining of 0 or equal to Qty adds nothing.
    if (!mackerel)
        return line.FishName() + QStringLiteral(" (") + (line.Landing() ? line.Landing()->Caption() : QString())
            + QLatin1Char(')');
    QString text = line.FishName() + QStringLiteral(", linja ") + line.LineRemark() + QStringLiteral(". ")
        + FormatNumber(0, line.Qty() / 1000) + QStringLiteral(" tons");
    if (line.Remaining() > 0 && line.Remaining() != line.Qty())
        text += QStringLiteral(" (") + FormatNumber(0, line.Remaining() / 1000) + QStringLiteral(" tons eftir)");
    return text;
}

NewRoundStart mainSpeciesRoundStart(const TMergedSaleList &list, const SaleNodeRef &ref)
{
    NewRoundStart start;
    const TTLFSaleLine *line = nullptr;
    QString lotText;
    // A main-species node uses its article's first present line, and a main line uses its own Key.
    // Both quantity and remaining are the line's Remaining, and with no line the start is returned
    // with nothing set.
    if (ref.kind == SaleNodeKind::MainSpecies) {
        const TArticle *article = articleOf(list, ref);
        line = article ? firstLine(*article) : nullptr;
        if (line)
            lotText = line->FishName();
    } else if (ref.kind == SaleNodeKind::MainLine) {
        line = lineOf(list, ref.lineKey);
        if (line)
            lotText = line->FishName() + QLatin1Char(' ') + (line->Landing() ? line->Landing()->VesselName() : QString());
    }
    if (line)
        setLot(start, lotText + QStringLiteral(" (høvuðsfiskaslag)"), line->Sampled(), line->FishId(), true,
               line->Remaining(), line->Remaining());
    return start;
}

NewRoundStart saleListRoundStart(const TMergedSaleList &list, const SaleNodeRef &ref, bool mackerel)
{
    NewRoundStart start;
    const TArticle *article = articleOf(list, ref);
    switch (ref.kind) {
    case SaleNodeKind::Article:
    case SaleNodeKind::TelephoneLots:
    case SaleNodeKind::FloorLots:
    case SaleNodeKind::TelephonePlace:
    case SaleNodeKind::FloorPlace:
        if (!article)
            break;
        // Sold out only when Remaining is exactly 0. The round is still prepared, and the caller
        // decides what to do.
        start.SoldOut = article->Remaining() == 0;
        if (sampledArticle(start, list, ref, *article))
            break;
        // The stop article is set only for articles not sold by vessels; a sampled article returns
        // above without it.
        start.StopArticle = articleKeyOf(list.Items(ref.block), *article);
        // A sale place opens its article's round without a quantity.
        if (ref.kind == SaleNodeKind::TelephonePlace || ref.kind == SaleNodeKind::FloorPlace) {
            setLot(start, article->Name, false, article->FishId, false, 0, 0);
            break;
        }
        // For mackerel the round waits for a choice of lines: each present line with Remaining
        // above 0 is offered, and takeQuotaLines sets the lot afterwards.
        if (mackerel) {
            start.kind = NewRoundStart::Kind::Quota;
            start.ArticleName = article->Name;
            start.FishId = article->FishId;
            for (int i = 0; i < article->TLFLots.Count(); ++i) {
                const TTLFSaleLine *line = article->TLFLots.Items(i);
                if (!line || line->Remaining() <= 0)
                    continue;
                start.QuotaLines.append({line->Key(),
                                         {article->Name, FormatNumber(0, line->Qty()), FormatNumber(2, line->MinPrice()),
                                          line->LineRemark()},
                                         line->Qty(), line->Remaining(), line->LineRemark()});
            }
            break;
        }
        setLot(start, article->Name, false, article->FishId, false, article->Remaining(), article->Remaining());
        break;
    case SaleNodeKind::TelephoneLine:
        if (const TTLFSaleLine *line = lineOf(list, ref.lineKey)) {
            // A single line stops on its own Key. Its quantity is the full Qty while RemainingQty
            // carries what is left.
            start.SoldOut = line->Remaining() == 0;
            start.StopLine = line->Key();
            setLot(start, telephoneLineLotText(*line, mackerel), line->Sampled(), line->FishId(), false, line->Qty(),
                   line->Remaining());
        }
        break;
    default:
        break;
    }
    return start;
}

void takeQuotaLines(NewRoundStart &start, const QList<NewRoundQuotaLine> &checked, bool ok)
{
    // When the choice is cancelled, the lot keeps the article name with 0 kg. When it is accepted
    // with nothing checked, the text is empty. Otherwise the remarks are joined by commas and the
    // kilograms are summed: lines of 100000 and 50000 kg give "..., linja r1,r2. 150 tons".
    QString lotText = start.ArticleName;
    double qty = 0;
    double remaining = 0;
    if (ok) {
        lotText.clear();
        if (!checked.isEmpty()) {
            QStringList remarks;
            for (const NewRoundQuotaLine &line : checked) {
                remarks.append(line.Remark);
                qty += line.Qty;
                remaining += line.Remaining;
            }
            lotText = start.ArticleName + QStringLiteral(", linja ") + remarks.join(QLatin1Char(',')) + QStringLiteral(". ")
                + FormatNumber(0, qty / 1000) + QStringLiteral(" tons");
        }
    }
    setLot(start, lotText, false, start.FishId, false, qty, remaining);
}

void fillFromIntervallPrice(NewRoundOpening &opening, const TIntervallPrice *price, bool firstBuyerDefault)
{
    // A missing price leaves every field unchanged, and each No* flag keeps that field's current
    // text. A sampled round takes the sample start price instead of the plain one, and
    // FirstBuyerStops is copied only when firstBuyerDefault is set.
    if (!price)
        return;
    // Written as the dialog writes its fields, so that its checks read them back.
    if (opening.Sampled) {
        if (!price->NoSamplePriceBegin)
            opening.Price = newRoundPriceText(price->SamplePriceBegin);
    } else if (!price->NoPriceBegin) {
        opening.Price = newRoundPriceText(price->PriceBegin);
    }
    if (!price->NoIntervallDown)
        opening.IntervallDown = newRoundPriceText(price->IntervallDown);
    if (!price->NoIntervallUp)
        opening.IntervallUp = newRoundPriceText(price->IntervallUp);
    if (firstBuyerDefault)
        opening.FirstBuyerStops = price->FirstBuyerStops;
}

double newRoundStopPrice(const TMergedSaleList &list, const NewRoundStart &start)
{
    // The article is looked up again by its key in the current list. When it is gone, 0 is
    // returned at once and the line is not consulted; with no stop article, only the line's Key is
    // used.
    TStopPriceObj selection(list.Data());
    if (start.StopArticle) {
        if (const TArticle *article = findArticle(list, *start.StopArticle))
            selection.Article = *article;
        else
            return 0; // gone since the node was chosen
    }
    selection.Line = start.StopLine;
    return selection.GetStopPrice();
}

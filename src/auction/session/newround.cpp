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
    return NewRoundArticleKey{block.Kind, block.FishGroupId, article.FishId};
}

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
    if (values.MainSpecies && values.Sampled) {
        fields.IntervallDown = fields.IntervallUp;
        fields.Price = newRoundPriceText(mainSpeciesSamplePrice);
    }
}

NewRoundOk checkNewRound(const NewRoundFields &fields, const NewRoundValues &values, const QString &ships)
{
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
    if (price >= 100 && !Confirm(QStringLiteral("Prísur er yvir 100 kr, er tað rætt?")))
        return result;
    if (price < 0 && !Confirm(QStringLiteral("Prísur er negativur, er tað rætt?")))
        return result;
    if (fields.LotText.trimmed().isEmpty() && !Confirm(QStringLiteral("Onki stendur í linjuteksti, er tað rætt?")))
        return result;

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
    return writeRecords(QList<TLotInfo>{lot});
}

NewRoundVessels NewRoundVessels::of(const TArticle &article)
{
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
        row.ShipsLine = QStringLiteral("- ") + row.Caption + QLatin1Char(' ')
            + (landing ? FormatDateTimePattern(QStringLiteral("dd-mm"), landing->LandingTime()) : QString())
            + QLatin1Char(' ') + line->LineRemark();
        vessels.Rows.append(row);
    }
    return vessels;
}

void NewRoundVessels::click(int row, bool checked)
{
    if (row < 0 || row >= Rows.size())
        return;
    Rows[row].Checked = checked;
    spreadFrom(row);
}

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

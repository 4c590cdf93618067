/*
 * Turns a merged sale list into report bands and lays them out into pages. SaleListBuilder is
 * filled in order: its constructor sets the page, header and footer, then each block call adds a
 * block header and, for each article, a species header and one sale-kind header per non-empty
 * kind, followed by that kind's lines and their detail bands. Two members carry state from line to
 * line, the previous sale place and whether the next line is the first under its sale kind, and
 * together they choose the separator at each line's top. TqrMergedSaleLst keeps the laid-out pages
 * and a shared outdated flag, which MayPrint and each preview check before any output.
 */
#include "qrmergedsalelst.h"

#include "cliMain.h"
#include "shared/ui/filedialog.h"
#include "platform/ui/reportpreview.h"
#include "shared/Pelmor_conversions.h"

using report::Band;
using report::Element;
using H = SaleListBandHeights;

namespace {

const QString Arial = QStringLiteral("Arial");

// Every font of the form is Arial at a point size. Bold and italic are chosen per call.
QFont arial(int points, bool bold = false, bool italic = false)
{
    QFont font(Arial);
    font.setPointSize(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Arial 8 is 11 pixels high; a floor line's second row must end inside its 32-pixel band.
constexpr qreal LabelHeight = 12;

// A label whose left edge is at x.
Element leftLabel(qreal x, qreal y, qreal width, const QString &text, const QFont &font)
{
    // The width argument is the box's right edge, not its width. leftLabel(56, 4, 312, ...) spans
    // 256 pixels, from 56 to 312.
    return Element::makeText(QRectF(x, y, width - x, LabelHeight), text, font, Qt::AlignLeft | Qt::AlignVCenter);
}

// A label whose right edge is at x.
Element rightLabel(qreal x, qreal y, const QString &text, const QFont &font)
{
    // A fixed 200-pixel box ending at x, with the text flush right. For example, x = 379 gives a
    // box from 179 to 379.
    return Element::makeText(QRectF(x - 200, y, 200, LabelHeight), text, font, Qt::AlignRight | Qt::AlignVCenter);
}

Element centredLabel(qreal x, qreal y, const QString &text, const QFont &font)
{
    // A 200-pixel box centred on x. For example, x = 286 gives a box from 186 to 386.
    return Element::makeText(QRectF(x - 100, y, 200, LabelHeight), text, font, Qt::AlignHCenter | Qt::AlignVCenter);
}

Element rule(qreal y, qreal width, Qt::PenStyle style = Qt::SolidLine)
{
    // A 1-pixel black line across the whole width at height y.
    return Element::makeLine(QPointF(0, y), QPointF(width, y), QPen(Qt::black, 1, style));
}

class SaleListBuilder
{
public:
    SaleListBuilder(const QString &saleDetails, TDateTime printed, const ScreenFormat &format)
        : m_format(format)
    {
        m_report.page.size = QPageSize::A4;
        m_report.page.orientation = QPageLayout::Portrait;
        m_report.page.top = m_report.page.bottom = m_report.page.left = m_report.page.right = 10;
        // The printable width in pixels after the 10 mm margins. Every full-width element and
        // every half-width split is placed against it.
        m_width = m_report.page.contentRectPx().width();

        Band header;
        header.height = H::PageHeader;
        header.add(Element::makeText(QRectF(0, 0, m_width, 22), QStringLiteral("Samlaður sølulisti"), arial(12, true)));
        header.add(Element::makeText(QRectF(0, 24, m_width, 18), saleDetails, arial(10)));
        m_report.pageHeader = header;

        Band footer;
        footer.height = H::PageFooter;
        footer.add(Element::makeText(QRectF(0, 2, m_width / 2, 14),
                                     QStringLiteral("Prenta tann: ") + FormatDateDMY(QStringLiteral("hh:nn:ss"), printed, format),
                                     arial(8)));
        Element pages = Element::makeText(QRectF(m_width / 2, 2, m_width / 2, 14),
                                          QStringLiteral("Síða ") + report::PageNumberField + QStringLiteral(" av ") +
                                              report::PageCountField,
                                          arial(8), Qt::AlignRight | Qt::AlignTop);
        // Flagged computed because its text holds the page-number and page-count fields rather
        // than fixed words.
        pages.computed = true;
        footer.add(pages);
        m_report.pageFooter = footer;
    }

    // Moves the report out, so it is called once, after the last block.
    report::Report take() { return std::move(m_report); }

    void block(const TArticleList &list)
    {
        Band band;
        band.height = H::BlockHeader;
        // Each block starts a new page and stays with the species header that follows it.
        band.newPageBefore = true;
        band.keepWithNext = true;
        // A black box 4 pixels shorter than the band, with the name drawn in white on top of it.
        band.add(Element::makeRect(QRectF(0, 0, m_width, H::BlockHeader - 4), QPen(Qt::black), Qt::black));
        Element name = Element::makeText(QRectF(6, 0, m_width - 12, H::BlockHeader - 4),
                                         list.Kind == 2 ? QStringLiteral("Ógilda") : list.Name, arial(14, true),
                                         Qt::AlignLeft | Qt::AlignVCenter);
        name.color = Qt::white;
        band.add(name);
        m_report.body.push_back(std::move(band));
        for (int i = 0; i < list.Count(); ++i)
            article(list.Items(i));
    }

private:
    QString kg(double value) const { return FormatNumber(0, value, m_format) + QStringLiteral(" kg"); }
    QString kr(double value) const { return FormatNumber(2, value, m_format) + QStringLiteral(" kr"); }
    QString date(TDateTime value) const { return FormatDateDMY(QString(), value, m_format); }

    void article(const TArticle &article)
    {
        Band band;
        band.height = H::SpeciesHeader;
        band.keepWithNext = true;
        // Room for a sale-kind header, a line and five details, or a new page. Being a header, it
        // also moves on with the first line when that line starts a new page.
        band.minSpaceLeft = H::SaleKindHeader + H::TelephoneLine + 5 * H::LineDetail;
        band.add(rule(1, m_width));
        band.add(Element::makeText(QRectF(0, 4, m_width / 2, 20), article.Name, arial(12, true),
                                   Qt::AlignLeft | Qt::AlignVCenter));
        band.add(Element::makeText(QRectF(m_width / 2, 4, m_width / 2, 20), kg(article.Qty()), arial(12, true),
                                   Qt::AlignRight | Qt::AlignVCenter));
        band.add(rule(H::SpeciesHeader - 2, m_width));
        m_report.body.push_back(std::move(band));

        // Telephone lots come before floor lots. A kind with no lines gets no header, and null
        // items are skipped.
        if (article.TLFLots.Count() > 0) {
            saleKind(article.TLFLots.Caption(), article.TLFLots.Qty());
            for (int i = 0; i < article.TLFLots.Count(); ++i)
                if (const TTLFSaleLine *line = article.TLFLots.Items(i))
                    telephoneLine(*line);
        }
        if (article.GOLVLots.Count() > 0) {
            // The floor header shows Total as its weight, where the telephone header uses Qty().
            saleKind(article.GOLVLots.Caption(), article.GOLVLots.Total);
            for (int i = 0; i < article.GOLVLots.Count(); ++i)
                if (const TSaleLineGOLV *line = article.GOLVLots.Items(i))
                    floorLine(*line);
        }
    }

    void saleKind(const QString &caption, double qty)
    {
        Band band;
        band.height = H::SaleKindHeader;
        band.keepWithNext = true;
        // 5 × 16 = 80 pixels, so the header never ends a page with no room under it for a few
        // detail rows.
        band.minSpaceLeft = 5 * H::LineDetail;
        band.add(Element::makeText(QRectF(0, 2, m_width / 2, 16), caption, arial(10, true, true),
                                   Qt::AlignLeft | Qt::AlignVCenter));
        band.add(Element::makeText(QRectF(m_width / 2, 2, m_width / 2, 16), kg(qty), arial(10, true, true),
                                   Qt::AlignRight | Qt::AlignVCenter));
        band.add(rule(H::SaleKindHeader - 2, m_width));
        m_report.body.push_back(std::move(band));
        // The next line under this header is drawn without a separator.
        m_firstLineOfKind = true;
    }

    // The separator at the line's top: none for the first line under a sale-kind header, dotted
    // between lines of one sale place, solid where the place changes.
    Band lineBand(qreal height, qint32 placeId)
    {
        Band band;
        band.height = height;
        // Every line band asks for the same room, whether its height is 84 or 32.
        band.minSpaceLeft = 220;
        if (!m_firstLineOfKind)
            band.add(rule(0, m_width, placeId == m_previousPlace ? Qt::DotLine : Qt::SolidLine));
        m_firstLineOfKind = false;
        // The previous place carries across sale-kind and species headers. Only the first-line
        // flag is reset there.
        m_previousPlace = placeId;
        return band;
    }

    void telephoneLine(const TTLFSaleLine &line)
    {
        // The line must have a landing, since the result of Landing() is used without a check.
        const TTLFLanding &landing = *line.Landing();
        Band band = lineBand(H::TelephoneLine, landing.PlaceId());
        const QFont normal = arial(8);
        const QFont boldItalic = arial(8, true, true);
        band.add(leftLabel(56, 4, m_width, landing.VesselName() + QStringLiteral(" - ") + landing.VesselCode(), boldItalic));
        band.add(rightLabel(379, 4, kr(line.MinPrice()), normal));
        band.add(rightLabel(483, 4, kg(line.Qty()), normal));
        band.add(leftLabel(56, 20, 312, landing.PlaceName(), boldItalic));
        band.add(leftLabel(312, 20, m_width, landing.MainRemark(), normal));
        band.add(leftLabel(56, 36, 312, QStringLiteral("Veiðuháttur: ") + landing.CatchMethod(), normal));
        band.add(leftLabel(312, 36, m_width, line.LineRemark(), normal));
        band.add(leftLabel(56, 52, m_width, QStringLiteral("Veiðurbyrjan: ") + date(landing.FishingStart()), normal));
        band.add(leftLabel(56, 68, 240, QStringLiteral("Landa: ") + landing.LandingPlace(), normal));
        // Day and month from the fishing end, joined to the clock time of the landing.
        band.add(leftLabel(240, 68, m_width,
                           FormatDateTimePattern(QStringLiteral("dd-mm 'kl' hh:nn"),
                                                 DateOf(landing.FishingEnd()) + TimeOf(landing.LandingTime()), m_format),
                           normal));
        m_report.body.push_back(std::move(band));
        // Sample details follow only for a sampled line, one band each with its fish name,
        // percent, price addition and weight.
        if (line.Sampled())
            for (const auto &detail : line.Details())
                detailBand(detail->FishName(), FormatNumber(2, detail->Percent(), m_format) + QStringLiteral(" %"),
                           kr(detail->PriceAdd()), kg(detail->Qty()));
    }

    void floorLine(const TSaleLineGOLV &line)
    {
        Band band = lineBand(H::FloorLine, line.PlaceId);
        const QFont normal = arial(8);
        const QFont boldItalic = arial(8, true, true);
        // A line with sub-lines shows its container text instead of one vessel, and each sub-line
        // follows as a detail band with only a name and a weight.
        const QString seller = line.HasSubLines() ? ContainerText(line.Text)
                                                  : line.VesselName + QStringLiteral(" - ") + line.VesselCode;
        band.add(leftLabel(56, 4, 112, QString::number(line.PartiLineNo), boldItalic));
        band.add(leftLabel(112, 4, 240, QStringLiteral("VB: ") + date(line.EarliestVBDate()), normal));
        // The seller's right edge is 403 (483 - 80), leaving room for the weight, which ends at
        // 483.
        band.add(leftLabel(240, 4, 483 - 80, seller, boldItalic));
        band.add(rightLabel(483, 4, kg(line.Qty), normal));
        band.add(leftLabel(56, 20, 112, line.PlaceName, boldItalic));
        band.add(leftLabel(112, 20, 240, line.CatchMethodName,
                           arial(8, line.CatchMethodName.toUpper().contains(QStringLiteral("ÚRVAL")))));
        band.add(leftLabel(240, 20, 379, QString::number(line.IlotCount) + QStringLiteral(" ") + line.IlotName, normal));
        band.add(leftLabel(379, 20, m_width, line.LineText, normal));
        m_report.body.push_back(std::move(band));
        for (const TSaleLineGOLV &sub : line.SubLines)
            detailBand(sub.VesselName + QStringLiteral(" - ") + sub.VesselCode, QString(), QString(), kg(sub.Qty));
    }

    void detailBand(const QString &name, const QString &percent, const QString &price, const QString &qty)
    {
        Band band;
        band.height = H::LineDetail;
        const QFont italic = arial(8, false, true);
        // The name ends at 246 (286 - 40), left of the centred percent text.
        band.add(leftLabel(184, 0, 286 - 40, name, italic));
        band.add(centredLabel(286, 0, percent, italic));
        band.add(rightLabel(380, 0, price, italic));
        band.add(rightLabel(484, 0, qty, italic));
        // A dotted underline from 184 to 484 on the band's last pixel row.
        band.add(Element::makeLine(QPointF(184, H::LineDetail - 1), QPointF(484, H::LineDetail - 1),
                                   QPen(Qt::black, 1, Qt::DotLine)));
        m_report.body.push_back(std::move(band));
    }

    const ScreenFormat m_format;
    report::Report m_report;
    qreal m_width = 0;
    // Holds -1 until the first line. It is not compared there, because the first line under a
    // header draws no rule.
    qint32 m_previousPlace = -1;
    bool m_firstLineOfKind = true;
};

} // namespace

report::Report BuildMergedSaleListReport(const TMergedSaleList &list, const QString &saleDetails, TDateTime printed,
                                         const ScreenFormat &format)
{
    SaleListBuilder builder(saleDetails, printed, format);
    // Three passes over the list, so blocks appear by kind 0, 1 and 2, in list order within each
    // kind. A list of any other kind is left out.
    for (int kind : {0, 1, 2})
        for (int i = 0; i < list.Count(); ++i)
            if (list.Items(i).Kind == kind)
                builder.block(list.Items(i));
    return builder.take();
}

TqrMergedSaleLst::TqrMergedSaleLst(const TMergedSaleList &list, const QString &saleDetails, TDateTime printed,
                                   const ScreenFormat &format)
    : m_pages(report::layoutReport(BuildMergedSaleListReport(list, saleDetails, printed, format)))
{
}

std::unique_ptr<TqrMergedSaleLst> TqrMergedSaleLst::FromSaleData(const SaleData &data, TDateTime printed,
                                                                 const ScreenFormat &format)
{
    TMergedSaleList list = BuildMergedSaleList(data);
    // Sorted before the report is built, since BuildMergedSaleListReport takes the list in the
    // order it is given.
    list.SortLists();
    return std::make_unique<TqrMergedSaleLst>(list, SaleCaption(data, format), printed, format);
}

namespace {

bool mayPrint(bool outdated)
{
    // The message is shown every time an outdated form is asked to print.
    if (outdated)
        ShowPlainMessage(QStringLiteral("Nýggjur sølulisti er skrásettur, tískil tað ber ikki til at prenta listan. \r\n"
                                        "Trýst á Close, og vel útskriftina av nýggjum."));
    return !outdated;
}

} // namespace

bool TqrMergedSaleLst::MayPrint() const
{
    // Uses the same check as the preview's hook, so the form and its previews refuse in the same
    // way.
    return mayPrint(*m_outdated);
}

report::ReportPreview *TqrMergedSaleLst::CreatePreview(QWidget *parent) const
{
    report::ReportPreview::Texts texts;
    texts.print = QStringLiteral("Prenta");
    texts.pdf = QStringLiteral("PDF");
    texts.close = QStringLiteral("Close");
    texts.noPrinter = QStringLiteral("Eingin printari er innlagdur á hesi teldu.");
    texts.printFailed = QStringLiteral("Tað bar ikki til at prenta listan.");
    texts.errorCaption = QStringLiteral("Feilboð");
    // The PDF path is asked through the program's own PDF dialog, with its own caption.
    texts.askPdfPath = [](QWidget *parent) { return AskPdfFileName(parent, QStringLiteral("Goym sum PDF")); };
    auto *preview = new report::ReportPreview(m_pages, QStringLiteral("Samlaður sølulisti"), texts, parent);
    // The lambda keeps a copy of the shared pointer, so the flag lives as long as the preview
    // does, even after the form is freed. Setting the flag on the form stops output from a preview
    // that is already open.
    preview->setBeforeOutput([outdated = m_outdated] { return mayPrint(*outdated); });
    return preview;
}

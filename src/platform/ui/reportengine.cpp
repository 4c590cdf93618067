/*
 * Lays a banded report out on pages and draws the result to a PDF, an image or a printer.
 * layoutReport runs a Paginator over the title, body and summary bands. The Paginator opens each
 * page with the page and column headers, moves a band that does not fit to a new page, keeps
 * chained bands together, and cuts bands taller than a page into slices. It then adds page footers
 * and fills page-number fields. The result is a list of draw operations per page in form pixels,
 * and renderPage scales them to the device that writePdf, pageImage and printOn paint on.
 */
#include "reportengine.h"

#include "shared/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <climits>

namespace report {

Element Element::makeText(const QRectF &rect, const QString &text, const QFont &font, Qt::Alignment alignment)
{
    Element e;
    e.kind = Text;
    e.rect = rect;
    e.text = text;
    e.font = font;
    e.alignment = alignment;
    return e;
}

Element Element::makeLine(const QPointF &from, const QPointF &to, const QPen &pen)
{
    Element e;
    e.kind = Line;
    // The rect keeps from as its top-left and to as its bottom-right without normalizing, so
    // drawElement draws the line in its own direction.
    e.rect = QRectF(from, to);
    e.pen = pen;
    return e;
}

Element Element::makeRect(const QRectF &rect, const QPen &pen, const QColor &fill)
{
    Element e;
    e.kind = Rectangle;
    e.rect = rect;
    e.pen = pen;
    e.fill = fill;
    return e;
}

Element Element::makePicture(const QRectF &rect, const QImage &image)
{
    Element e;
    e.kind = Picture;
    e.rect = rect;
    e.picture = image;
    return e;
}

QSizeF PageSetup::pageSizePx() const
{
    QSizeF mm = QPageSize(size).size(QPageSize::Millimeter);
    // Landscape swaps width and height, so A4's 210 × 297 mm becomes 297 × 210 mm.
    if (orientation == QPageLayout::Landscape)
        mm.transpose();
    return QSizeF(mmToPx(mm.width()), mmToPx(mm.height()));
}

QRectF PageSetup::contentRectPx() const
{
    const QSizeF page = pageSizePx();
    return QRectF(QPointF(mmToPx(left), mmToPx(top)),
                  QPointF(page.width() - mmToPx(right), page.height() - mmToPx(bottom)));
}

QPageLayout PageSetup::pageLayout() const
{
    // The bands are placed from the paper's corner, so the device gets no margins of its own.
    return QPageLayout(QPageSize(size), orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void Report::addRows(const DataSource &source)
{
    QString previousKey;
    for (int row = 0; row < source.rowCount; ++row) {
        const bool grouped = bool(source.groupKey);
        const QString key = grouped ? source.groupKey(row) : QString();
        // A header opens each run of equal keys, and row 0 always opens one, even when its key
        // equals the empty starting key. keepWithNext lets the paginator keep the header on the
        // page of the band after it.
        if (grouped && (row == 0 || key != previousKey) && source.groupHeader) {
            Band header = source.groupHeader(row);
            header.keepWithNext = true;
            body.push_back(std::move(header));
        }
        if (source.detail)
            body.push_back(source.detail(row));
        // The footer closes a group when the next row's key differs or the row is the last one.
        // Short-circuiting keeps groupKey from being asked for a row past the end. Keys A, A, B
        // give header 0, detail 0, detail 1, footer 1, header 2, detail 2, footer 2.
        const bool lastOfGroup = row + 1 == source.rowCount || (grouped && source.groupKey(row + 1) != key);
        if (grouped && lastOfGroup && source.groupFooter)
            body.push_back(source.groupFooter(row));
        previousKey = key;
    }
}

QStringList Page::texts() const
{
    QStringList out;
    for (const DrawOp &op : ops)
        if (op.element.kind == Element::Text)
            out << op.element.text;
    return out;
}

namespace {

// Fonts are measured as the form lays them out: at 96 pixels per inch.
const QImage &metricsDevice()
{
    // The device is built once, on the first call, with its resolution set to FormDpi so that text
    // measures at the form's scale.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(FormDpi / 0.0254));
        image.setDotsPerMeterY(qRound(FormDpi / 0.0254));
        return image;
    }();
    return device;
}

int textFlags(const Element &e)
{
    return int(e.alignment) | (e.wrap ? Qt::TextWordWrap : 0);
}

qreal bandHeight(const Band &band)
{
    qreal height = band.height;
    if (!band.autoHeight)
        return height;
    for (const Element &e : band.elements) {
        if (e.kind != Element::Text || e.text.isEmpty())
            continue;
        QFontMetricsF metrics(e.font, &metricsDevice());
        // The width is fixed to the element's width while the height is left all but unbounded, so
        // the measured rect gives the height that wrapped text needs.
        const QRectF needed = metrics.boundingRect(QRectF(0, 0, e.rect.width(), qreal(INT_MAX / 4)),
                                                   textFlags(e), e.text);
        // The band grows to the lowest text bottom. For example, a band of height 20 holding a
        // text at top 4 that needs 30 becomes 34 high.
        height = std::max(height, e.rect.top() + std::max(needed.height(), e.rect.height()));
    }
    return height;
}

QString fillFields(QString text, int page, int pages)
{
    text.replace(PageNumberField, QString::number(page));
    text.replace(PageCountField, QString::number(pages));
    return text;
}

class Paginator
{
public:
    explicit Paginator(const Report &report) : m_report(report), m_content(report.page.contentRectPx())
    {
        m_out.page = report.page;
        const qreal footer = report.pageFooter ? bandHeight(*report.pageFooter) : 0;
        // The footer's height is reserved at the foot of every page, and the body fills the
        // content rect only down to it.
        m_bodyBottom = m_content.bottom() - footer;
    }

    LaidOutReport run()
    {
        std::vector<const Band *> flow;
        if (m_report.title)
            flow.push_back(&*m_report.title);
        for (const Band &band : m_report.body)
            flow.push_back(&band);
        if (m_report.summary)
            flow.push_back(&*m_report.summary);

        std::vector<qreal> heights;
        heights.reserve(flow.size());
        for (const Band *band : flow)
            heights.push_back(bandHeight(*band));

        // The first page is opened before any band, so a report with no bands still lays out one
        // page.
        newPage();
        for (size_t i = 0; i < flow.size(); ++i) {
            const Band &band = *flow[i];
            const qreal height = heights[i];
            // A page-break request is honoured only when something already stands on the page, so
            // it never leaves a blank page.
            if (band.newPageBefore && !atTop())
                newPage();
            // Without any room on a page, a new one would be no better.
            if (needed(flow, heights, i) > room() && !atTop() && bodyRoom() > 0)
                newPage();
            // needed() is never below the band's height, so this branch is reached only at the top
            // of a page or when no page has room for a body. It is also reached for a band taller
            // than an empty page.
            if (height > room())
                placeCut(band, height);
            else {
                place(band, m_y, QRectF());
                m_y += height;
            }
        }
        finish();
        return std::move(m_out);
    }

private:
    bool atTop() const { return m_y <= m_bodyTop; }
    qreal room() const { return m_bodyBottom - m_y; }
    qreal bodyRoom() const { return m_bodyBottom - m_bodyTop; }

    // The room the band asks for before it may start on this page: its own height or its
    // minimum, and for a group header also what it must stay with.
    qreal needed(const std::vector<const Band *> &flow, const std::vector<qreal> &heights, size_t i) const
    {
        // Each band of the chain asks for its room where it would stand.
        qreal offset = 0;
        qreal chain = 0;
        for (size_t j = i; j < flow.size(); ++j) {
            const Band &band = *flow[j];
            if (j > i && band.newPageBefore)
                break;
            // Each band of the chain asks for its height or its minimum, whichever is larger,
            // below the bands before it. A header of 10 kept with a detail of 15 asks for max(10,
            // 10 + 15) = 25.
            chain = std::max(chain, offset + std::max(heights[j], band.minSpaceLeft));
            if (!band.keepWithNext)
                break;
            offset += heights[j];
        }
        const qreal own = std::max(heights[i], flow[i]->minSpaceLeft);
        const qreal total = std::max(chain, own);
        // A chain too tall for any page falls back to the band's own need. Otherwise, the band
        // would move to a new page where the chain still could not fit.
        return total > bodyRoom() ? own : total;
    }

    void newPage()
    {
        m_out.pages.emplace_back();
        m_y = m_content.top();
        if (m_report.pageHeader) {
            place(*m_report.pageHeader, m_y, QRectF());
            m_y += bandHeight(*m_report.pageHeader);
        }
        if (m_report.columnHeader) {
            place(*m_report.columnHeader, m_y, QRectF());
            m_y += bandHeight(*m_report.columnHeader);
        }
        // The body begins below the headers, and atTop() compares against this point.
        m_bodyTop = m_y;
    }

    void place(const Band &band, qreal y, const QRectF &clip)
    {
        Page &page = m_out.pages.back();
        const QPointF offset(m_content.left(), y);
        for (const Element &e : band.elements) {
            // An element is skipped only when its rect, normalized and grown by one pixel on every
            // side, misses the clip. The growth lets a horizontal or vertical line, whose rect has
            // no height or width, still meet the clip.
            if (clip.isValid() && !clip.intersects(e.rect.normalized().translated(offset).adjusted(-1, -1, 1, 1)))
                continue;
            page.ops.push_back(DrawOp{e, offset, clip});
        }
    }

    // A band taller than an empty page: each page shows the next slice of it.
    void placeCut(const Band &band, qreal height)
    {
        if (bodyRoom() <= 0) {
            // Headers and footers fill the whole page: no page has room for any slice, so the band
            // is drawn where it stands rather than asking for new pages without end.
            place(band, m_y, QRectF());
            m_y += height;
            return;
        }
        qreal consumed = 0;
        for (;;) {
            // A slice is zero or less when the page is already full, and a new page then gives
            // room, because bodyRoom() is above 0 here.
            const qreal slice = std::min(room(), height - consumed);
            if (slice <= 0) {
                newPage();
                continue;
            }
            // The band is drawn shifted up by the part already shown and is clipped to this slice.
            // A 500-high band on pages with 300 of room shows 0–300 on the first page, then
            // 300–500 at the top of the next page.
            place(band, m_y - consumed, QRectF(m_content.left(), m_y, m_content.width(), slice));
            consumed += slice;
            m_y += slice;
            if (consumed >= height)
                return;
            newPage();
        }
    }

    void finish()
    {
        // Footers and field values wait until every page exists, because the page count is known
        // only then. The footer elements are appended before the fill loop, so computed footer
        // texts get their numbers too.
        const int pages = int(m_out.pages.size());
        for (int n = 0; n < pages; ++n) {
            Page &page = m_out.pages[size_t(n)];
            if (m_report.pageFooter)
                for (const Element &e : m_report.pageFooter->elements)
                    page.ops.push_back(DrawOp{e, QPointF(m_content.left(), m_bodyBottom), QRectF()});
            for (DrawOp &op : page.ops)
                if (op.element.computed)
                    op.element.text = fillFields(op.element.text, n + 1, pages);
        }
    }

    const Report &m_report;
    const QRectF m_content;
    LaidOutReport m_out;
    qreal m_bodyBottom = 0;
    qreal m_bodyTop = 0;
    qreal m_y = 0;
};

void drawElement(QPainter &painter, const Element &e)
{
    switch (e.kind) {
    case Element::Text: {
        QFont font = e.font;
        // The point size is the form's, at 96 pixels per inch; the painter is scaled to the
        // device already, so the font must not be scaled by the device's resolution again.
        const qreal deviceDpi = painter.device()->logicalDpiY();
        // A pixel-sized font has no point size (it reads −1) and is left as it is. With the form's
        // 96 pixels per inch, a 10 pt font on a 600 dpi device is set to 1.6 pt, which the
        // painter's 6.25 scale draws as 10 pt.
        if (font.pointSizeF() > 0 && deviceDpi > 0)
            font.setPointSizeF(font.pointSizeF() * FormDpi / deviceDpi);
        painter.setFont(font);
        painter.setPen(e.color);
        painter.drawText(e.rect, textFlags(e), e.text);
        break;
    }
    case Element::Line:
        painter.setPen(e.pen);
        painter.drawLine(e.rect.topLeft(), e.rect.bottomRight());
        break;
    case Element::Rectangle:
        painter.setPen(e.pen);
        painter.setBrush(e.fill.isValid() ? QBrush(e.fill) : QBrush(Qt::NoBrush));
        painter.drawRect(e.rect);
        painter.setBrush(Qt::NoBrush);
        break;
    case Element::Picture:
        if (!e.picture.isNull())
            painter.drawImage(e.rect, e.picture);
        break;
    }
}

} // namespace

LaidOutReport layoutReport(const Report &report)
{
    return Paginator(report).run();
}

void renderPage(const LaidOutReport &report, int pageIndex, QPainter &painter)
{
    // An index outside the pages draws nothing.
    if (pageIndex < 0 || pageIndex >= report.pageCount())
        return;
    painter.save();
    // The horizontal resolution scales both axes, turning form pixels into device pixels.
    const qreal scale = painter.device()->logicalDpiX() / FormDpi;
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const DrawOp &op : report.pages[size_t(pageIndex)].ops) {
        painter.save();
        // The clip is set before the translation, so it stays in page coordinates, as the
        // Paginator computed it. Each operation's save and restore keeps its clip, offset, pen and
        // brush from reaching the next operation.
        if (op.clip.isValid())
            painter.setClipRect(op.clip);
        painter.translate(op.offset);
        drawElement(painter, op.element);
        painter.restore();
    }
    painter.restore();
}

bool renderAll(const LaidOutReport &report, QPagedPaintDevice &device, QPainter &painter)
{
    for (int n = 0; n < report.pageCount(); ++n) {
        // The painter's begin already gave the first page, so only later pages ask the device for
        // a new one. A refused page ends the run with false.
        if (n > 0 && !device.newPage())
            return false;
        renderPage(report, n, painter);
    }
    return true;
}

bool writePdf(const LaidOutReport &report, const QString &path, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why.isEmpty() ? QString::fromUtf8("Ikki ber til at skriva %1").arg(path)
                                   : QString::fromUtf8("Ikki ber til at skriva %1: %2").arg(path, why);
        return false;
    };
    // Written under a temporary name and renamed once whole: a full disk leaves what stood there,
    // never a cut document. QPdfWriter's own file would say nothing when its bytes fail.
    safefile::Writer file(path);
    QString why;
    if (!file.open(&why))
        return fail(why);
    bool drawn = false;
    {
        QPdfWriter writer(file.device());
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("report engine"));
        writer.setPageLayout(report.page.pageLayout());
        QPainter painter;
        if (!painter.begin(&writer))
            return fail({});
        drawn = renderAll(report, writer, painter);
        painter.end();
    }
    if (!drawn)
        return fail({});
    if (!file.finish(&why))
        return fail(why);
    return true;
}

QImage pageImage(const LaidOutReport &report, int pageIndex, qreal dpi)
{
    // The image is the page in form pixels scaled by dpi / FormDpi. The resolution set below makes
    // renderPage choose that same scale.
    const QSizeF size = report.page.pageSizePx() * (dpi / FormDpi);
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    // The format has no alpha, and the fill gives a white paper behind the drawing. An index
    // outside the pages leaves a blank white page.
    image.fill(Qt::white);
    QPainter painter(&image);
    renderPage(report, pageIndex, painter);
    return image;
}

QStringList printerNames()
{
    return QPrinterInfo::availablePrinterNames();
}

bool printOn(const LaidOutReport &report, QPrinter &printer)
{
    // Printed to a file (the print dialog's own choice): written as a PDF is saved, whole or not at
    // all; the printer's own file would say nothing when its bytes fail.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        return writePdf(report, printer.outputFileName());
    // A full page with no margins of its own puts the origin at the paper's corner, where the
    // layout places the bands.
    printer.setFullPage(true);
    printer.setPageLayout(report.page.pageLayout());
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const bool ok = renderAll(report, printer, painter);
    painter.end();
    return ok;
}

PrintResult printToPrinter(const LaidOutReport &report, const QString &printerName, const QString &documentName)
{
    const QStringList names = printerNames();
    if (names.isEmpty())
        return PrintResult::NoPrinter;
    // The name must match one of the listed printers exactly. The list is also checked first, so
    // NoPrinter tells a system with no printers apart from an unknown name.
    if (!names.contains(printerName))
        return PrintResult::UnknownPrinter;
    QPrinter printer(QPrinterInfo::printerInfo(printerName), QPrinter::HighResolution);
    printer.setDocName(documentName);
    return printOn(report, printer) ? PrintResult::Printed : PrintResult::Failed;
}

} // namespace report

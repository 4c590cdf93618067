/*
 * Turns a catch certificate into a printable report: a title band, a page footer, and body bands
 * of captioned ruled cells for the landscape advanced form or the portrait simple form. Every
 * value is fitted to its cell by trying smaller type sizes and then wrapping, measured with cached
 * font metrics at the form's resolution; list lines share one type size per column and grow taller
 * when a value wraps. TqrCertificate gathers the signature and stamp pictures into
 * CertificatePrintExtras, asks the subclass's build() for the report, lays it out once and keeps
 * the pages and caption for the preview, the printer or Word. The two logos are drawn with
 * QPainter the first time they are needed and kept for later calls.
 */
#include "qrcertificate.h"

#include "frmselectprinter.h"
#include "modalrunner.h"

#include "certificate/core/JpegDecoder.h"
#include "certificate/core/SignatureUser.h"
#include "certificate/core/commandline.h"
#include "platform/ui/reportpreview.h"
#include "shared/Pelmor_conversions.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtDebug>

#include <map>
#include <utility>
#include <vector>

using report::Band;
using report::Element;

namespace {

// ---- Texts of the forms ---------------------------------------------------------------------

const QString EuReference = QStringLiteral("Documents under Article 14(1),(2) of Regulation (EC 1005/2008)");

QString dateText(TDateTime value)
{
    // An unset date prints nothing: a date of 30-12-1899 on a certificate would be read as data.
    return value == 0 ? QString() : FormatDateDMY(QString(), value);
}

QString weightText(double kg)
{
    return FormatNumber(0, kg);
}

// The licence as the forms print it: the number, a blank and the valid-to date as "ddmmyyyy".
QString licenceText(int licensNo, TDateTime validTo)
{
    // With a valid-to date the result is the number, a blank and eight digits (day, month, year);
    // with a valid-to of 0 it is the number and a trailing blank only.
    return QString::number(licensNo) + QLatin1Char(' ')
        + (validTo == 0 ? QString() : DateTimeToQDate(validTo).toString(QStringLiteral("ddMMyyyy")));
}

// Memo texts keep their lines; stored texts separate them by CR LF.
QString memoText(const QString &text)
{
    QString out = text;
    // CR LF must be replaced before lone CRs; in the other order each CR LF would become two line
    // breaks and print a blank line.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

// A list (containers, transport companies) one entry per line; an empty entry, which older
// files may hold, prints no blank line.
QString listText(const QStringList &entries)
{
    // An entry is only trimmed for the emptiness test; a kept entry prints with its own leading
    // and trailing blanks.
    QStringList lines;
    for (const QString &entry : entries)
        if (!entry.trimmed().isEmpty())
            lines << entry;
    return lines.join(QLatin1Char('\n'));
}

// ---- Fonts and cells ------------------------------------------------------------------------

constexpr qreal CaptionPt = 6.5;
// Type sizes are in points; the paddings and heights are in the form's pixels, the unit the bands
// and rectangles use.
constexpr qreal DataPt = 8;
constexpr qreal Pad = 3;
constexpr qreal CaptionHeight = 11;
constexpr qreal LineHeight = 16;
constexpr qreal FooterHeight = 16;

QFont formFont(qreal points, bool bold = false)
{
    // The style hint gives a sans-serif fallback where the named family is not installed, so
    // measuring and printing still use a similar face.
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Fonts are measured as the form lays them out, at 96 pixels per inch.
const QImage &metricsDevice()
{
    // Made once, on first use, as a static local; the 1x1 image only serves as a paint device that
    // reports the form's resolution to the font metrics and text layouts.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        // Dots per metre is dots per inch divided by 0.0254: at 96 dpi that is 3779.5, rounded to
        // 3780.
        image.setDotsPerMeterX(qRound(report::FormDpi / 0.0254));
        image.setDotsPerMeterY(qRound(report::FormDpi / 0.0254));
        return image;
    }();
    return device;
}

// Every printed value fits its cell: a value too long for the form's type is set smaller, down
// to MinLinePt, and when that is not enough (or it has lines of its own) it wraps: at a blank,
// and inside a word that is wider than its cell alone, so nothing is ever cut. A list line grows
// to hold a wrapped value; a cell of a fixed band that the value does not fill even wrapped at
// MinLinePt sets it smaller still, down to MinTextPt.
constexpr qreal MinTextPt = 5;   // the smallest type of a cell that cannot grow
constexpr qreal MinLinePt = 6;   // a value wraps rather than be set smaller than this
// The height of the measuring rectangle, so that boundingRect is never limited in height and
// reports the full height a wrapped text needs.
constexpr qreal Unbounded = 1e6;

// The form's fonts are a handful of sizes: their metrics are made once per thread, not once for
// every cell of a long certificate.
const QFontMetricsF &formMetrics(const QFont &font)
{
    // One cache per thread because QFontMetricsF is not shared across threads here; the key is the
    // point size times 100 and the weight, so 6.5 pt bold is {650, true}, and the family is not
    // part of the key since formFont always uses the same one.
    thread_local std::map<std::pair<int, bool>, QFontMetricsF> made;
    const std::pair<int, bool> key{qRound(font.pointSizeF() * 100), font.bold()};
    auto found = made.find(key);
    if (found == made.end())
        found = made.emplace(key, QFontMetricsF(font, &metricsDevice())).first;
    return found->second;
}

QSizeF neededSize(const QFont &font, const QString &text, qreal width, bool wrap)
{
    // With wrap the width is the limit that lines break at, although a word that cannot be broken
    // still makes the result wider than width; without wrap the result is the single line's width,
    // which fits() then compares with the cell.
    return formMetrics(font).boundingRect(QRectF(0, 0, width, Unbounded), wrap ? Qt::TextWordWrap : 0, text).size();
}

bool fits(const QSizeF &needed, const QRectF &rect)
{
    // Both sides may equal the rectangle exactly; a text needing 0.1 more in either direction does
    // not fit.
    return needed.width() <= rect.width() && needed.height() <= rect.height();
}

// The text in lines no wider than width: broken at blanks where it can be, and inside a word that
// alone is wider (a long call sign, a code without blanks). The painter's own word wrap would let
// such a word run past the cell, where it is cut.
QString brokenText(const QString &text, const QFont &font, qreal width)
{
    QStringList lines;
    // Each line break of the value starts its own paragraph and is laid out separately, so the
    // value's own lines are always kept.
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font, &metricsDevice());
        QTextOption option;
        // This mode breaks at a word boundary where one is on the line and anywhere inside a word
        // otherwise, which is what keeps a long code within the cell.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            QString part = paragraph.mid(line.textStart(), line.textLength());
            // Trailing blanks of a line are dropped so a broken line ends on its last visible
            // character and is measured as no wider than it looks.
            while (!part.isEmpty() && part.back().isSpace())
                part.chop(1);
            lines << part;
            any = true;
        }
        layout.endLayout();
        // An empty paragraph creates no text line, so an empty one is added to keep a blank line
        // of the value in place.
        if (!any)
            lines << QString();
    }
    return lines.join(QLatin1Char('\n'));
}

// The result of fitting: the font chosen, whether the element must wrap, and the text itself,
// which may carry line breaks added by brokenText.
struct FittedText
{
    QFont font;
    bool wrap = false;
    QString text; // as printed: with the line breaks of a value too wide for word wrap
};

// The text wrapped at the size: at blanks when that is enough, else also inside words.
FittedText wrappedAt(const QString &text, qreal width, qreal points, bool bold)
{
    const QFont font = formFont(points, bold);
    // Only the width is tested: when plain word wrap already stays inside the cell the text is
    // kept unchanged and the painter wraps it; only a word wider than the cell makes the inserted
    // breaks necessary.
    if (neededSize(font, text, width, true).width() <= width)
        return {font, true, text};
    return {font, true, brokenText(text, font, width)};
}

// The largest size from `largest` down to `smallest` at which the wrapped text fits the rectangle.
FittedText fittingFont(const QString &text, const QRectF &rect, qreal largest, qreal smallest, bool bold)
{
    // Steps of half a point; with largest 12 and smallest 6.5 it tries 12, 11.5 down to 7, and the
    // smallest size itself is never tested.
    for (qreal points = largest; points > smallest; points -= 0.5) {
        FittedText wrapped = wrappedAt(text, rect.width(), points, bold);
        // The wrapped text is measured again with word wrap, so its height at this size decides
        // whether it fits the rectangle.
        if (fits(neededSize(wrapped.font, wrapped.text, rect.width(), true), rect))
            return wrapped;
    }
    // Nothing larger fits, so the smallest size is returned untested; the text may then overflow
    // the rectangle's height.
    return wrappedAt(text, rect.width(), smallest, bold);
}

// The largest size from `largest` down to `smallest` at which the text fits on one line of the
// rectangle; 0 when it fits at none.
qreal oneLinePoints(const QString &text, const QRectF &rect, qreal largest, qreal smallest, bool bold)
{
    // Unlike fittingFont the smallest size is tested too: from 8 down to 6 that is 8, 7.5, 7, 6.5
    // and 6, five tries.
    for (qreal points = largest; points >= smallest; points -= 0.5)
        if (fits(neededSize(formFont(points, bold), text, rect.width(), false), rect))
            return points;
    // 0 is never a tried size, so callers can use it as the value for no fit.
    return 0;
}

// One line from `largest` down to `smallestOnOneLine` when the text has no lines of its own;
// otherwise wrapped, from `largest` down to MinTextPt, for a cell that cannot grow.
FittedText fitText(const QString &text, const QRectF &rect, qreal largest, bool bold, bool lines,
                   qreal smallestOnOneLine = MinTextPt)
{
    // A value with lines of its own, or a cell flagged for lines, skips the one-line search and
    // goes straight to wrapping.
    if (!lines && !text.contains(QLatin1Char('\n'))) {
        if (const qreal points = oneLinePoints(text, rect, largest, smallestOnOneLine, bold))
            return {formFont(points, bold), false, text};
    }
    // The wrapping search always goes down to MinTextPt, whatever smallestOnOneLine was, because
    // the cell cannot grow.
    return fittingFont(text, rect, largest, MinTextPt, bold);
}

// Bit flags, combined with |; the Plain value 0 sets none of them.
enum CellFlag : unsigned {
    Plain = 0,
    Bold = 1,      // the value in bold
    Memo = 2,      // the value wraps and keeps its lines, from the top
    Right = 4,     // the value right-aligned
    Heading = 8,   // a caption filling the whole cell, wrapped (column headings)
    NoFrame = 16,
};

// One ruled cell of a row: its caption, the value under it, its width and its CellFlag bits.
struct Cell
{
    QString caption;
    QString value;
    qreal width = 0; // 0: the rest of the row
    unsigned flags = Plain;
};

// Builds a text element with the wrap setting of the fitting; makeText itself is given no wrap
// flag.
Element text(const QRectF &rect, const QString &value, const QFont &font, Qt::Alignment alignment, bool wrap)
{
    Element e = Element::makeText(rect, value, font, alignment);
    e.wrap = wrap;
    return e;
}

Element text(const QRectF &rect, const FittedText &fitted, Qt::Alignment alignment)
{
    return text(rect, fitted.text, fitted.font, alignment, fitted.wrap);
}

Element fittedText(const QRectF &rect, const QString &value, qreal points, bool bold, Qt::Alignment alignment,
                   bool lines, qreal smallestOnOneLine = MinTextPt)
{
    return text(rect, fitText(value, rect, points, bold, lines, smallestOnOneLine), alignment);
}

// A ruled frame with its caption at the top and its value under it; a cell without caption
// holds its value in the middle of the frame. A list line gives the value as its column set it.
void addCell(Band &band, const QRectF &r, const Cell &cell, const FittedText *listValue = nullptr)
{
    // The frame is drawn first, so the caption and the value are painted over it.
    if (!(cell.flags & NoFrame))
        band.add(Element::makeRect(r, QPen(Qt::black, 0.8)));
    const qreal inner = r.width() - 2 * Pad;
    // A heading has no value: its caption is wrapped in bold caption type over the whole cell,
    // centred vertically, and the cell ends there.
    if (cell.flags & Heading) {
        band.add(fittedText(QRectF(r.left() + Pad, r.top() + 1, inner, r.height() - 2), cell.caption, CaptionPt, true,
                            Qt::AlignLeft | Qt::AlignVCenter, true));
        return;
    }
    qreal top = r.top() + 1;
    // A caption is kept on one line, set smaller down to MinTextPt when needed, and moves the
    // value's top down by CaptionHeight.
    if (!cell.caption.isEmpty()) {
        band.add(fittedText(QRectF(r.left() + Pad, top, inner, CaptionHeight), cell.caption, CaptionPt, true,
                            Qt::AlignLeft | Qt::AlignTop, false));
        top += CaptionHeight;
    }
    // An empty value leaves only the frame and caption, as in the import control's boxes that are
    // filled in by hand.
    if (cell.value.isEmpty())
        return;
    // The value takes the rest of the cell below the caption, one pixel short of the bottom line.
    const QRectF valueRect(r.left() + Pad, top, inner, r.bottom() - 1 - top);
    Qt::Alignment alignment = (cell.flags & Right) ? Qt::AlignRight : Qt::AlignLeft;
    // A value under a caption, or a memo, starts at the top; a value alone in its cell is centred
    // vertically.
    alignment |= (cell.flags & Memo) || !cell.caption.isEmpty() ? Qt::AlignTop : Qt::AlignVCenter;
    // A list line's value is already fitted with its column's type size, so it is printed as given
    // instead of being fitted again per cell.
    if (listValue)
        band.add(text(valueRect, *listValue, alignment));
    else
        band.add(fittedText(valueRect, cell.value, DataPt, cell.flags & Bold, alignment, cell.flags & Memo, MinLinePt));
}

// Cells side by side from the left edge; the last without a width takes the rest of the row.
void addRow(Band &band, qreal y, qreal height, qreal rowWidth, const std::vector<Cell> &cells, qreal x = 0,
            const std::vector<FittedText> *listValues = nullptr)
{
    const qreal right = x + rowWidth;
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell &cell = cells[i];
        // Example: a row 1049 wide starting at 0 with widths 250 and 0 gives the second cell 799.
        const qreal width = cell.width > 0 ? cell.width : right - x;
        // listValues must hold at least as many entries as there are cells, one per cell in the
        // same order.
        addCell(band, QRectF(x, y, width, height), cell, listValues ? &(*listValues)[i] : nullptr);
        x += width;
    }
}

// The lines of a list (catch rows, product lines, vessel lines), one band each, all with the
// same cells. A column prints all its values in one type size: the largest at which each of them
// fits on one line, but not below MinLinePt; a value that is wider than its cell even then, or has
// lines of its own, wraps, and its line grows to hold it. Sized cell by cell, two dates of one
// column would print in two sizes for a hair's difference in width.
std::vector<Band> listBands(qreal rowWidth, const std::vector<std::vector<Cell>> &rows)
{
    std::vector<Band> bands;
    // No rows gives no bands, so appendList adds nothing to the report.
    if (rows.empty())
        return bands;
    std::vector<qreal> inner;
    std::vector<qreal> points;
    qreal x = 0;
    // The column widths come from the first row only; every row is taken to have the same cells in
    // the same order.
    for (const Cell &cell : rows.front()) {
        const qreal width = cell.width > 0 ? cell.width : rowWidth - x;
        x += width;
        inner.push_back(width - 2 * Pad);
        points.push_back(DataPt);
    }
    // The column size is the smallest one-line size over all its non-empty values; a value that
    // fits on no line at 6 pt pulls the column down to MinLinePt, not below.
    for (const std::vector<Cell> &cells : rows)
        for (size_t i = 0; i < cells.size() && i < points.size(); ++i)
            if (!cells[i].value.isEmpty()) {
                const qreal onOneLine = oneLinePoints(cells[i].value, QRectF(0, 0, inner[i], LineHeight - 2), DataPt,
                                                      MinLinePt, cells[i].flags & Bold);
                points[i] = std::min(points[i], onOneLine > 0 ? onOneLine : MinLinePt);
            }
    for (const std::vector<Cell> &cells : rows) {
        // Each line starts at LineHeight and only grows, to the tallest wrapped value in it.
        qreal height = LineHeight;
        std::vector<FittedText> values;
        for (size_t i = 0; i < cells.size() && i < points.size(); ++i) {
            const QString &value = cells[i].value;
            const QFont font = formFont(points[i], cells[i].flags & Bold);
            // A value with lines of its own (a hand-edited or imported file) is as narrow as its
            // longest line, but needs a taller line to show the others.
            if (value.isEmpty()
                || (!value.contains(QLatin1Char('\n'))
                    && fits(neededSize(font, value, inner[i], false), QRectF(0, 0, inner[i], LineHeight - 2)))) {
                // An unwrapped value keeps the column's font; an empty one is pushed too, so
                // values stays aligned with the cells by index.
                values.push_back({font, false, value});
                continue;
            }
            values.push_back(wrappedAt(value, inner[i], points[i], cells[i].flags & Bold));
            const QSizeF needed = neededSize(font, values.back().text, inner[i], true);
            // Four pixels are added for the frame and the padding: a wrapped value needing 21.3
            // makes the line ceil(21.3) + 4 = 26 high.
            height = std::max(height, std::ceil(needed.height()) + 4);
        }
        Band band;
        band.height = height;
        // The band's cells are laid out at y 0; the report places the band, so every line gets its
        // own height.
        addRow(band, 0, height, rowWidth, cells, 0, &values);
        bands.push_back(std::move(band));
    }
    return bands;
}

void appendList(report::Report &r, qreal rowWidth, const std::vector<std::vector<Cell>> &rows)
{
    for (Band &band : listBands(rowWidth, rows))
        r.body.push_back(std::move(band));
}

// A picture scaled into the frame keeping its proportions, centred: never drawn beyond its frame.
QRectF fitted(const QRectF &frame, const QSize &picture)
{
    // An empty picture or frame gives an empty rectangle, which addPicture then leaves out.
    if (picture.isEmpty() || frame.isEmpty())
        return QRectF();
    const QSizeF size = QSizeF(picture).scaled(frame.size(), Qt::KeepAspectRatio);
    // Example: a 400x100 picture in a 170x60 frame is scaled to 170x42.5 and its top moved down by
    // (60 - 42.5) / 2 = 8.75.
    return QRectF(frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void addPicture(Band &band, const QRectF &frame, const QImage &picture, bool stretch = false)
{
    if (picture.isNull())
        return;
    // A stretched picture fills the whole frame and may be distorted; otherwise its proportions
    // are kept inside the frame.
    const QRectF where = stretch ? frame : fitted(frame, picture.size());
    if (!where.isEmpty())
        band.add(Element::makePicture(where, picture));
}

// Said in the frame of a picture that is not shown, so that its absence is not taken for none.
void addPictureNote(Band &band, const QRectF &frame, const QString &note)
{
    if (note.isEmpty())
        return;
    // The note wraps in caption type from the top left of the empty frame, set smaller down to
    // MinTextPt when long.
    Element e = fittedText(frame, note, CaptionPt, false, Qt::AlignLeft | Qt::AlignTop, true);
    e.color = QColor(0x9b, 0x1c, 0x1c);
    band.add(e);
}

// A signature cell: caption, the signer's text and the picture beside it.
void addSignatureCell(Band &band, const QRectF &r, const QString &caption, const QString &signer, const QImage &picture)
{
    addCell(band, r, Cell{caption, QString(), r.width(), Plain});
    // The picture takes at most 170 pixels or 60 percent of the cell: in a 280 wide cell that is
    // 168, and the signer's text keeps 280 - 168 - 9 = 103.
    const qreal pictureWidth = std::min<qreal>(170, r.width() * 0.6);
    const QRectF frame(r.right() - Pad - pictureWidth, r.top() + CaptionHeight + 1, pictureWidth,
                       r.height() - CaptionHeight - 3);
    if (!signer.isEmpty())
        band.add(fittedText(QRectF(r.left() + Pad, r.top() + CaptionHeight + 1, r.width() - pictureWidth - 3 * Pad,
                                   r.height() - CaptionHeight - 2),
                            signer, DataPt, false, Qt::AlignLeft | Qt::AlignTop, true));
    addPicture(band, frame, picture);
}

// ---- Page set-up and the bands both forms share ---------------------------------------------

struct FormGeometry
{
    report::PageSetup page;
    qreal width = 0;       // of the bands
    qreal titleHeight = 0; // of the title band
    QRectF titleUnderLogo;
    QRectF titleBesideLogo;
    QRectF oldLogo;
    QRectF newLogo;
    qreal authorityBand = 80;
};

FormGeometry geometry(TCertType kind)
{
    // All the form's rectangles are in pixels from the band's left and top edge; the advanced form
    // is landscape and the simple form portrait.
    FormGeometry g;
    if (kind == ctAdvanced) {
        g.page.orientation = QPageLayout::Landscape;
        g.page.top = g.page.bottom = g.page.left = g.page.right = 7.5;
        g.titleHeight = 80;
        g.titleUnderLogo = QRectF(8, 47, 1049, 28);
        g.titleBesideLogo = QRectF(232, 32, 825, 43);
        g.newLogo = QRectF(8, 4, 215, 72);
    } else {
        g.page.orientation = QPageLayout::Portrait;
        g.page.top = 10;
        g.page.bottom = 7.5;
        g.page.left = 7.5;
        g.page.right = 10;
        g.titleHeight = 110;
        g.titleUnderLogo = QRectF(8, 48, 705, 57);
        g.titleBesideLogo = QRectF(232, 8, 481, 81);
        g.newLogo = QRectF(8, 8, 215, 81);
    }
    // The size is set after the orientation and margins, before the content width is taken from
    // them.
    g.page.size = QPageSize::A4;
    g.oldLogo = QRectF(8, 4, 210, 40);
    // Rounded down so the rightmost cell of a row ends inside the printable area.
    g.width = std::floor(g.page.contentRectPx().width());
    return g;
}

Band titleBand(const TGenericSertificate &c, const FormGeometry &g)
{
    Band band;
    band.height = g.titleHeight;
    // A rejected certificate shows the rejection message in place of the title and the logo, in
    // bold red type from 16 pt down to MinTextPt.
    if (c.Status == csRejected) {
        // The rejection stands where the title would, in large type, and no logo is printed.
        const QString message = memoText((QStringLiteral("Rejceted: \r\n") + c.RejectedMsg).trimmed());
        const QRectF where(8, 4, g.width - 16, g.titleHeight - 8);
        Element e = text(where, fittingFont(message, where, 16, MinTextPt, true), Qt::AlignLeft | Qt::AlignTop);
        e.color = QColor(0x9b, 0x1c, 0x1c);
        band.add(e);
        return band;
    }
    // Which logo is printed decides where the title goes: beside the new logo, or under the older
    // one.
    const bool newLogo = UsesNewInspectionLogo(&c);
    const QString title = CertificateTitle(c.ImportCountry, c.CertType);
    const QRectF where = newLogo ? g.titleBesideLogo : g.titleUnderLogo;
    addPicture(band, newLogo ? g.newLogo : g.oldLogo, InspectionLogo(newLogo));
    // The title wraps from 12 pt down to 6.5 pt in the rectangle beside or under the logo.
    band.add(text(where, fittingFont(title, where, 12, 6.5, true), Qt::AlignLeft | Qt::AlignVCenter));
    return band;
}

QString documentNumberText(const TGenericSertificate &c)
{
    // Only a confirmed certificate prints its validation number; any other status prints the fixed
    // text instead.
    return c.Status == csConfirmed ? c.ValidationNo : QStringLiteral("Not validated");
}

Band authorityBand(const TGenericSertificate &c, const FormGeometry &g, const QString &authorityCaption,
                   qreal documentWidth, qreal addressWidth, qreal telWidth)
{
    Band band;
    // Two rows of 28 pixels, one above the other; the second cell of each row takes the rest of
    // the width.
    band.height = 56;
    addRow(band, 0, 28, g.width,
           {{QStringLiteral("Document number"), documentNumberText(c), documentWidth, Bold},
            {authorityCaption, c.ValidationName, 0, Bold}});
    addRow(band, 28, 28, g.width,
           {{QStringLiteral("Address"), c.ValidationAddress, addressWidth, Bold},
            {QStringLiteral("Tel."), c.ValidationTel, telWidth, Bold},
            {QStringLiteral("Email"), c.ValidationEmail, 0, Bold}});
    return band;
}

// The authority's validation: who, the signature and the stamp, and the date.
Band authorityValidationBand(const TGenericSertificate &c, const FormGeometry &g, const QString &caption,
                             const QString &whoCaption, qreal whoWidth, const CertificatePrintExtras &extras)
{
    Band band;
    band.height = g.authorityBand;
    // The same frames are used when decoding the pictures in SetUpReport, so each is decoded at
    // the size it is printed.
    const CertificatePictureFrames frames = AuthorityPictureFrames(c.CertType);
    addCell(band, QRectF(0, 0, g.width, band.height), Cell{caption, QString(), g.width, Plain});
    // The inner cells start below the band's own caption and fill the rest of its height.
    const qreal top = CaptionHeight + 1;
    const qreal height = band.height - top;
    addCell(band, QRectF(0, top, whoWidth, height), Cell{whoCaption, c.ValidationEmployee, whoWidth, Bold});
    // The date cell starts 8 pixels right of the stamp frame: 708 on the advanced form, 554 on the
    // simple one.
    const qreal dateLeft = frames.stamp.right() + 8;
    addCell(band, QRectF(dateLeft, top, g.width - dateLeft, height),
            Cell{QStringLiteral("Date"), dateText(c.ValidationSignDate), 0, Bold});
    // Signature, stamp and their notes are printed only for a confirmed certificate; any other
    // status leaves the frames empty.
    if (c.Status == csConfirmed) {
        addPicture(band, frames.signature, extras.authoritySignature, true);
        addPicture(band, frames.stamp, extras.authorityStamp);
        addPictureNote(band, frames.signature, extras.authoritySignatureNote);
        addPictureNote(band, frames.stamp, extras.authorityStampNote);
    }
    return band;
}

// Transport details: seven captioned lines on the left, the two lists beside them.
Band transportBand(const TGenericSertificate &c, const FormGeometry &g, const QString &firstCaption,
                   const QString &truckCaption, qreal leftWidth, qreal containersWidth)
{
    Band band;
    band.height = 184;
    const QList<QPair<QString, QString>> lines{
        {firstCaption, c.DepartureCountry},
        {QStringLiteral("Port/airport/other place of departure"), c.DeparturePlace},
        {QStringLiteral("Vessel name and flag"), c.TransportVessel},
        {QStringLiteral("Flight number/airway bill number"), c.TransportFlight},
        {truckCaption, c.TransportTruck},
        {QStringLiteral("Railway bill number"), c.TransportRailway},
        {QStringLiteral("Other transport documents"), c.TransportOther},
    };
    // The band's height is split evenly over the seven lines: 184 / 7 is about 26.3 pixels each.
    const qreal lineHeight = band.height / lines.size();
    for (int i = 0; i < lines.size(); ++i)
        addCell(band, QRectF(0, i * lineHeight, leftWidth, lineHeight), Cell{lines[i].first, lines[i].second});
    // The two list cells take the band's full height to the right of the captioned lines, starting
    // at leftWidth.
    addRow(band, 0, band.height, g.width - leftWidth,
           {{QStringLiteral("Container number(s): list attached"), listText(c.Containers), containersWidth, Memo},
            {QStringLiteral("Name and address of exporter"), listText(c.TransportCompanies), 0, Memo}},
           leftWidth);
    return band;
}

// The importer's declaration and the import control's empty boxes.
struct ImporterWidths
{
    qreal nameAddress, signature, date;
    qreal control[4];
    qreal customs[3];
};

Band importerBand(const TGenericSertificate &c, const FormGeometry &g, const QString &declarationCaption,
                  const QString &controlCaption, const ImporterWidths &w, const QImage &importerPicture)
{
    Band band;
    // 96 for the declaration, 64 for the product code row, two rows of 44 for the control and
    // customs boxes, and the footnote at 252, 14 high, ending at 266 within 272.
    band.height = 272;
    addCell(band, QRectF(0, 0, w.nameAddress, 96),
            Cell{declarationCaption, memoText(c.ImporterNameAndAddress), w.nameAddress, Memo});
    // The importer's signature cell has no signer text, only the chosen signature picture.
    addSignatureCell(band, QRectF(w.nameAddress, 0, w.signature, 96), QStringLiteral("Signature"), QString(),
                     importerPicture);
    addRow(band, 0, 96, g.width - w.nameAddress - w.signature,
           {{QStringLiteral("Date"), dateText(c.ImporterDate), w.date},
            {QStringLiteral("Seal"), c.ImporterSeal, 0, Memo}},
           w.nameAddress + w.signature);
    addRow(band, 96, 64, g.width,
           {{QStringLiteral("Product CN code"), memoText(c.ImporterProdCnCode), w.nameAddress, Memo},
            {QStringLiteral("References"), CertificateReference(c.ImportCountry), 0, Memo}});
    addRow(band, 160, 44, g.width,
           {{controlCaption, QString(), w.control[0]},
            {QStringLiteral("Place"), QString(), w.control[1]},
            {QStringLiteral("Importation authorised*"), QString(), w.control[2]},
            {QStringLiteral("Importation suspended*"), QString(), w.control[3]},
            {QStringLiteral("Verification requested - date"), QString()}});
    addRow(band, 204, 44, g.width,
           {{QStringLiteral("Custom declaration (if issued)"), QString(), w.customs[0]},
            {QStringLiteral("Number"), QString(), w.customs[1]},
            {QStringLiteral("Date"), QString(), w.customs[2]},
            {QStringLiteral("Place"), QString()}});
    band.add(text(QRectF(Pad, 252, g.width - 2 * Pad, 14), QStringLiteral("* Tick as appropriate"), formFont(CaptionPt),
                  Qt::AlignLeft | Qt::AlignVCenter, false));
    return band;
}

Band footerBand(const TGenericSertificate &c, const FormGeometry &g, const CertificatePrintExtras &extras)
{
    Band band;
    band.height = FooterHeight;
    const QFont font = formFont(CaptionPt);
    const QRectF line(0, 3, g.width, FooterHeight - 3);
    // The print time and version take the left 45 percent of the line, kept on one line in caption
    // type down to MinTextPt.
    band.add(fittedText(QRectF(line.left(), line.top(), line.width() * 0.45, line.height()),
                        QStringLiteral("Printed date: ") + FormatDateDMY(QStringLiteral("hh:nn:ss"), extras.printed)
                            + QStringLiteral(" (") + extras.versionText + QLatin1Char(')'),
                        CaptionPt, false, Qt::AlignLeft | Qt::AlignVCenter, false));
    const QString number = c.ValidationNo.trimmed();
    // The document number is centred from 30 to 70 percent of the width, and only when it is not
    // blank.
    if (!number.isEmpty())
        band.add(fittedText(QRectF(line.width() * 0.3, line.top(), line.width() * 0.4, line.height()),
                            QStringLiteral("Document number: ") + c.ValidationNo, CaptionPt, false,
                            Qt::AlignHCenter | Qt::AlignVCenter, false));
    Element page = text(QRectF(line.width() * 0.7, line.top(), line.width() * 0.3, line.height()),
                        QStringLiteral("Page ") + report::PageNumberField + QStringLiteral(" of ")
                            + report::PageCountField,
                        font, Qt::AlignRight | Qt::AlignVCenter, false);
    // Marks the element as holding page number and page count fields, for the layout to fill in on
    // each page.
    page.computed = true;
    band.add(page);
    return band;
}

report::Report startReport(const TGenericSertificate &c, const FormGeometry &g, const CertificatePrintExtras &extras)
{
    report::Report r;
    r.page = g.page;
    // The title band is printed once and the footer on every page; the form's own bands go into
    // the body.
    r.title = titleBand(c, g);
    r.pageFooter = footerBand(c, g, extras);
    return r;
}

// ---- Our own logos ----------------------------------------------------------------------------

// A fish seen from the side, for the emblems.
QPainterPath fishPath(const QRectF &r)
{
    QPainterPath fish;
    // The body takes three quarters of the width and the tail triangle the rest, its tip at the
    // centre line.
    const qreal body = r.width() * 0.75;
    fish.moveTo(r.left(), r.center().y());
    fish.cubicTo(r.left() + body * 0.3, r.top(), r.left() + body * 0.8, r.top(), r.left() + body, r.center().y());
    fish.lineTo(r.right(), r.top());
    fish.lineTo(r.right(), r.bottom());
    fish.lineTo(r.left() + body, r.center().y());
    fish.cubicTo(r.left() + body * 0.8, r.bottom(), r.left() + body * 0.3, r.bottom(), r.left(), r.center().y());
    return fish;
}

QImage drawOldLogo()
{
    // A blue plate with the letters and the name beside them; drawn at four times the form's size.
    QImage image(840, 160, QImage::Format_ARGB32_Premultiplied);
    // The picture is transparent outside what is drawn, so the form's white shows around the plate
    // and the letters.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x12, 0x3b, 0x6b));
    // 840x160 is four times the older logo's 210x40 frame, so its proportions match the frame
    // exactly.
    p.drawRoundedRect(QRectF(0, 0, 250, 160), 18, 18);
    QFont letters = formFont(40, true);
    // The pixel size replaces the point size given to formFont, so the letters scale with the
    // image and not with the screen.
    letters.setPixelSize(96);
    p.setFont(letters);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 250, 160), Qt::AlignCenter, QStringLiteral("FVE"));
    p.setPen(QColor(0x12, 0x3b, 0x6b));
    QFont name = formFont(20, true);
    name.setPixelSize(52);
    p.setFont(name);
    p.drawText(QRectF(280, 10, 560, 80), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("Fiskiveiðieftirlitið"));
    name.setBold(false);
    name.setPixelSize(38);
    p.setFont(name);
    p.drawText(QRectF(280, 88, 560, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Faroese Fisheries Inspection"));
    return image;
}

QImage drawNewLogo()
{
    // A round emblem with a fish over waves, and the name in two languages beside it.
    QImage image(860, 288, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF emblem(8, 8, 272, 272);
    QLinearGradient sea(emblem.topLeft(), emblem.bottomLeft());
    sea.setColorAt(0, QColor(0x1d, 0x7f, 0x9e));
    sea.setColorAt(1, QColor(0x0b, 0x3d, 0x5c));
    p.setPen(QPen(QColor(0x0b, 0x3d, 0x5c), 6));
    p.setBrush(sea);
    p.drawEllipse(emblem);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(fishPath(QRectF(56, 86, 176, 76)));
    p.setBrush(QColor(0x0b, 0x3d, 0x5c));
    p.drawEllipse(QPointF(86, 116), 7, 7);
    p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Two waves 30 pixels apart under the fish, each of four quadratic arcs of 42 pixels.
    for (int wave = 0; wave < 2; ++wave) {
        QPainterPath path;
        const qreal y = 196 + wave * 30;
        path.moveTo(60, y);
        for (int i = 0; i < 4; ++i)
            path.quadTo(60 + i * 42 + 21, y - 14 * (i % 2 ? -1 : 1), 60 + (i + 1) * 42, y);
        p.drawPath(path);
    }
    p.setPen(QColor(0x0b, 0x3d, 0x5c));
    QFont name = formFont(20, true);
    name.setPixelSize(64);
    p.setFont(name);
    p.drawText(QRectF(310, 40, 550, 100), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("Fiskiveiðieftirlitið"));
    name.setBold(false);
    name.setPixelSize(36);
    p.setFont(name);
    p.drawText(QRectF(310, 150, 550, 90), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Faroese Fisheries Inspection"));
    return image;
}

} // namespace

// ---- Public routines ----------------------------------------------------------------------------

QString CertificateTitle(TCertImportCountry country, TCertType kind)
{
    // Each country has its own title; the EU has two, the simplified one for the simple form.
    switch (country) {
    case icEU:
        if (kind == ctSimple)
            return QStringLiteral(
                "Catch certification scheme for fishery products exported from Faroes to the European Community - "
                "Simplified Form for fishery products fulfilling the requirements in Article 6 in Commission "
                "Regulation (EC) No 1010/2009 of 22 October 2009 laying down detailed rules for the implementation of "
                "Council Regulation (EC) No 1005/2008 establishing a Community system to prevent, deter and eliminate "
                "illegal, unreported and unregulated fishing.");
        // Every kind of certificate other than ctSimple gets the longer EU title.
        return QStringLiteral(
            "Catch certification scheme for fishery products exported from Faroes to the European Community under "
            "Articles 12(4) and 20(4) of the Council Regulation EC 1005/2008 and the Commission Regulation EC "
            "1010/2009 laying down the detailed rules for the implementaion of the same Regulation to replace the "
            "European Community catch certificate.");
    case icUK:
        return QStringLiteral("Catch certification scheme for fishery products exported from Faroes to the United Kingdom");
    case icJapan:
        return QStringLiteral("Catch certification scheme for fishery products exported from Faroe Islands to Japan");
    }
    // Reached only with a country value outside the three cases, whose number goes into the error
    // text.
    throw EAppError(QStringLiteral("Invalid ImportCountry:") + QString::number(int(country)));
}

QString CertificateReference(TCertImportCountry country)
{
    switch (country) {
    case icEU:
        return EuReference;
    case icUK:
        // The UK reference is the EU reference with its retained-law note added after it.
        return EuReference + QStringLiteral(", as it forms part of United Kingdom domestic law, as retained EU law");
    case icJapan:
        return QString::fromUtf8("Flag State Notification on Japan\u2019s Catch Documentation Scheme under Act on Ensuring "
                                 "the Proper Domestic Distribution and Importation of Specified Aquatic Animals and "
                                 "Plants");
    }
    throw EAppError(QStringLiteral("Invalid ImportCountry:") + QString::number(int(country)));
}

QImage InspectionLogo(bool newLogo)
{
    // Both logos are drawn on the first call, whichever is asked for, and kept for every later
    // call.
    static const QImage older = drawOldLogo();
    static const QImage newer = drawNewLogo();
    return newLogo ? newer : older;
}

CertificatePictureFrames AuthorityPictureFrames(TCertType kind)
{
    // The frames fit the 80 pixel band below its caption: top 11 + 3 = 14, height 80 - 14 - 3 =
    // 63.
    const qreal top = CaptionHeight + 3;
    const qreal height = 80 - top - 3;
    if (kind == ctAdvanced)
        return {QRectF(330, top, 190, height), QRectF(540, top, 160, height)};
    return {QRectF(236, top, 170, height), QRectF(416, top, 130, height)};
}

report::Report BuildAdvancedCertificateReport(const TAdvSertificate &c, const CertificatePrintExtras &extras)
{
    const FormGeometry g = geometry(ctAdvanced);
    report::Report r = startReport(c, g, extras);
    r.body.push_back(authorityBand(c, g, QStringLiteral("1. Validating authority"), 250, 500, 200));

    // The catch rows under their column headings; the headings move on with the first row. The
    // licence column holds a seven-digit licence number and its eight-digit date at the form's type.
    static const qreal widths[13] = {112, 90, 55, 106, 62, 62, 62, 48, 70, 72, 88, 70, 0};
    // The headings line up by index with the widths and with the values of each row below; the
    // last, with width 0, takes the rest of the row.
    static const char *const headings[13] = {
        "2. Fishing vessel name", "Home port, registration number ", "Call sign", "Fishing licence No - Valid to",
        "3. Catch area", "Start", "End", "Species", "Product code", "Verified landing weight (kg)",
        "4. Manage- ment measures", "Number of fishing logbook", "5. Name of master "};
    Band heading;
    heading.height = 36;
    // Kept with the next band only when rows follow, so the headings are never left alone at the
    // foot of a page.
    heading.keepWithNext = c.Rows.Count() > 0;
    std::vector<Cell> headingCells;
    for (int i = 0; i < 13; ++i)
        headingCells.push_back(Cell{QString::fromLatin1(headings[i]), QString(), widths[i], Heading});
    addRow(heading, 0, heading.height, g.width, headingCells);
    r.body.push_back(std::move(heading));
    std::vector<std::vector<Cell>> lines;
    for (const TRowAdvanced *row : c.Rows) {
        const QString values[13] = {row->VesselName, row->RegNo, row->CallSign,
                                    licenceText(row->LicensNo, row->LicensValidTo), row->CatchArea,
                                    dateText(row->TripStart), dateText(row->TripEnd), row->Species, row->ProductCode,
                                    weightText(row->Weight), row->Management, QString::number(row->LogbookNo),
                                    row->Master};
        std::vector<Cell> cells;
        for (int i = 0; i < 13; ++i)
            cells.push_back(Cell{QString(), values[i], widths[i], i == 9 ? unsigned(Right) : unsigned(Plain)});
        lines.push_back(std::move(cells));
    }
    appendList(r, g.width, lines);

    Band transshipment;
    transshipment.height = 56;
    // The date, area and position share one cell, separated by blanks.
    addRow(transshipment, 0, 28, g.width,
           {{QStringLiteral("6. If transhipment at sea, date, area/position"),
             dateText(c.TransshipmentShipDate) + QLatin1Char(' ') + c.TransshipmentArea + QLatin1Char(' ')
                 + c.TransshipmentPosition,
             530},
            {QStringLiteral("7. If transhipment within a port area, date and name of port"),
             dateText(c.TransshipmentPortDate) + QLatin1Char(' ') + c.TransshipmentPort}});
    // An IMO number or weight of 0 prints an empty cell, so that zero is not taken for data.
    addRow(transshipment, 28, 28, g.width,
           {{QStringLiteral("Name of receiving vessel"), c.ReceivingVesselName, 250},
            {QStringLiteral("Call sign"), c.ReceivingVesselCallSign, 130},
            {QStringLiteral("IMO/Lloyds No (if issued)"),
             c.ReceivingVesselImo == 0 ? QString() : QString::number(c.ReceivingVesselImo), 160},
            {QStringLiteral("Name of master of receiving vessel"), c.ReceivingVesselMaster, 300},
            {QStringLiteral("Estimated weight (kg)"),
             c.TransshipmentWeight == 0 ? QString() : FormatNumber(2, c.TransshipmentWeight)}});
    r.body.push_back(std::move(transshipment));

    Band exporter;
    exporter.height = 64;
    addRow(exporter, 0, exporter.height, g.width,
           {{QStringLiteral("8. Name of exporter"), c.ExporterName, 280, Memo},
            {QStringLiteral("Address of exporter "), memoText(c.ExporterAddress), 380, Memo}});
    // The signature cell takes the 280 pixels after the name and address cells, 280 + 380 = 660,
    // and the date takes the rest from 940.
    addSignatureCell(exporter, QRectF(660, 0, 280, exporter.height), QStringLiteral("Signature"), c.ExporterSign,
                     extras.exporterSignature);
    addCell(exporter, QRectF(940, 0, g.width - 940, exporter.height),
            Cell{QStringLiteral("Date"), dateText(c.ExporterSignDate)});
    r.body.push_back(std::move(exporter));

    r.body.push_back(authorityValidationBand(c, g, QStringLiteral("9. Authority validation"),
                                             QStringLiteral("Validated by (name/title)"), 320, extras));
    r.body.push_back(transportBand(c, g, QStringLiteral("10. Transport details, country of exportation"),
                                   QStringLiteral("Truck nationality and registration number"), 530, 250));
    r.body.push_back(importerBand(c, g, QStringLiteral("11. Importer declaration, name and address of importer"),
                                  QStringLiteral("12. Import control - authority"),
                                  ImporterWidths{360, 260, 130, {260, 160, 180, 180}, {260, 260, 200}},
                                  extras.importerSignature));
    return r;
}

report::Report BuildSimpleCertificateReport(const TSimpleSertificate &c, const CertificatePrintExtras &extras)
{
    const FormGeometry g = geometry(ctSimple);
    report::Report r = startReport(c, g, extras);
    // The simple form uses the same shared bands as the advanced one, with its own captions and
    // widths.
    r.body.push_back(authorityBand(c, g, QStringLiteral("Name of validating authority"), 200, 330, 150));

    Band product;
    product.height = 72;
    // The description band ends with the list's column headings, so it is kept with the first
    // product line when there is one.
    product.keepWithNext = c.Products.Count() > 0;
    addCell(product, QRectF(0, 0, g.width, 28), Cell{QStringLiteral("1. Description of product"), c.ProdDescription, 0, Memo});
    addCell(product, QRectF(0, 28, g.width, 28),
            Cell{QStringLiteral("2. Reference of applicable conservation and management measures"), c.Management, 0, Memo});
    // The heading widths 200 and 250 match the product cells below, so the columns line up.
    addRow(product, 56, 16, g.width,
           {{QStringLiteral("Species"), QString(), 200, Heading},
            {QStringLiteral("Product code"), QString(), 250, Heading},
            {QStringLiteral("Verified landing weight (kg)"), QString(), 0, Heading}});
    r.body.push_back(std::move(product));
    std::vector<std::vector<Cell>> products;
    for (const TProductSimple *p : c.Products)
        products.push_back(
            {{QString(), p->Species, 200}, {QString(), p->Code, 250}, {QString(), weightText(p->Weight), 0, Right}});
    appendList(r, g.width, products);

    Band vesselHeading;
    vesselHeading.height = 30;
    // The vessels' heading is kept with the first vessel line only when there are vessels.
    vesselHeading.keepWithNext = c.Vessels.Count() > 0;
    addCell(vesselHeading, QRectF(0, 0, g.width, vesselHeading.height),
            Cell{QStringLiteral("3. List of vessels who have provided catches and the quantities by vessel (name, "
                                "reg.no. and fishing licence number) annexed"),
                 QString(), 0, Heading});
    r.body.push_back(std::move(vesselHeading));
    std::vector<std::vector<Cell>> vessels;
    for (const TVesselSimple *v : c.Vessels)
        vessels.push_back({{QString(), v->Name, 220},
                           {QString(), v->RegNo, 130},
                           {QString(), licenceText(v->LicensNo, v->LicensValidTo), 230},
                           {QString(), weightText(v->Weight), 0, Right}});
    appendList(r, g.width, vessels);

    Band exporter;
    exporter.height = 64;
    // Name and address share one memo cell, the name first and a blank before the address.
    addCell(exporter, QRectF(0, 0, 300, exporter.height),
            Cell{QStringLiteral("4. Name and address of exporter"),
                 c.ExporterName + QLatin1Char(' ') + memoText(c.ExporterAddress), 300, Memo});
    addSignatureCell(exporter, QRectF(300, 0, 280, exporter.height), QStringLiteral("Signature"), c.ExporterSign,
                     extras.exporterSignature);
    addCell(exporter, QRectF(580, 0, g.width - 580, exporter.height),
            Cell{QStringLiteral("Date"), dateText(c.ExporterSignDate)});
    r.body.push_back(std::move(exporter));

    r.body.push_back(authorityValidationBand(c, g, QStringLiteral("5. Flag State authority validation"),
                                             QStringLiteral("Name/title"), 226, extras));
    r.body.push_back(transportBand(c, g, QStringLiteral("6. Transport details, country of exportation"),
                                   QStringLiteral("Truck nationality and regi. number"), 400, 160));
    r.body.push_back(importerBand(c, g, QStringLiteral("7. Importer declaration, name and address"),
                                  QStringLiteral("8. Import control - authority"),
                                  ImporterWidths{260, 200, 100, {170, 110, 140, 140}, {200, 180, 170}},
                                  extras.importerSignature));
    return r;
}

QSize PrintedPixels(const QRectF &frame)
{
    // Example: at a scale of 3, a frame 170 wide and 63 high asks for 510x189 pixels; any fraction
    // is rounded up.
    const qreal scale = PicturePrintDpi / report::FormDpi;
    return QSize(int(std::ceil(frame.width() * scale)), int(std::ceil(frame.height() * scale)));
}

QImage DecodeAuthorityPicture(const QString &base64Text, const char *what, QString *note, QSize fit)
{
    // A blank text gives no picture and no note, so an absent picture prints nothing in its frame.
    if (base64Text.trimmed().isEmpty())
        return QImage();
    QString why;
    try {
        // The size is passed to the decoder so that the picture is decoded to fit the printed
        // frame.
        const QImage picture = DecodeJpegWhileWaiting(Base64DecodeText(base64Text), &why, nullptr, fit);
        if (!picture.isNull())
            return picture;
    } catch (const std::exception &e) {
        // A decoding failure that throws is treated the same as one that returns a null image.
        why = QString::fromUtf8(e.what());
    }
    qWarning("Ledgrin: the authority's %s picture is damaged and is not printed: %s", what, qPrintable(why));
    // With a note the frame says that the picture cannot be shown, followed by the reason, so the
    // empty frame is not read as a missing signature.
    if (note)
        *note = QString::fromUtf8("Myndin kann ikki vísast. ") + why;
    return QImage();
}

TqrCertificate::TqrCertificate(const TSignatureUserList &exporterSignatures, const TSignatureUserList &importerSignatures)
    : m_exporterSignatures(exporterSignatures), m_importerSignatures(importerSignatures)
{
}

TqrCertificate::~TqrCertificate() = default;

void TqrCertificate::SetUpReport(const TGenericSertificate &certificate, const QString &signatureText,
                                 const QString &stampText)
{
    CertificatePrintExtras extras;
    // The exporter's and importer's pictures are looked up by their GUIDs; a GUID not in the list
    // leaves the picture null and its cell without one.
    if (const TSignatureUser *p = m_exporterSignatures.FindByGuid(certificate.ExporterSignatureImageId))
        extras.exporterSignature = m_exporterSignatures.Picture(p);
    if (const TSignatureUser *p = m_importerSignatures.FindByGuid(certificate.ImporterSignatureImageId))
        extras.importerSignature = m_importerSignatures.Picture(p);
    if (certificate.Status == csConfirmed) {
        // Decoded at the size printed: a photo of many megapixels as stamp costs what its frame does.
        const CertificatePictureFrames frames = AuthorityPictureFrames(certificate.CertType);
        extras.authoritySignature = DecodeAuthorityPicture(signatureText, "signature", &extras.authoritySignatureNote,
                                                           PrintedPixels(frames.signature));
        extras.authorityStamp =
            DecodeAuthorityPicture(stampText, "stamp", &extras.authorityStampNote, PrintedPixels(frames.stamp));
    }
    extras.printed = NowDateTime();
    extras.versionText = GetVersionText();
    // The report is built by the subclass's build() and laid out once; preview, print and Word all
    // use the pages of the last call.
    m_pages = report::layoutReport(build(certificate, extras));
    // The caption carries the certificate's number and is used as the window title and the print
    // job's name.
    m_caption = QString::fromUtf8("Veiðuváttan nummar: ") + QString::number(certificate.Number);
}

int TqrCertificate::ShowPreview(const TGenericSertificate &certificate, const QString &signatureText,
                                const QString &stampText, QWidget *parent)
{
    SetUpReport(certificate, signatureText, stampText);
    report::ReportPreview::Texts texts;
    texts.print = QStringLiteral("Prenta");
    texts.pdf = QStringLiteral("Goym sum PDF");
    texts.close = QStringLiteral("Lat aftur");
    texts.noPrinter = QString::fromUtf8("Eingin prentari er settur upp á hesari telduni.");
    texts.printFailed = QString::fromUtf8("Veiðuváttanin kundi ikki prentast.");
    texts.errorCaption = QString::fromUtf8("Feilboð");
    // The preview is given the pages laid out by SetUpReport just above.
    report::ReportPreview preview(m_pages, m_caption, texts, parent);
    preview.setObjectName(QStringLiteral("qrCertificatePreview"));
    // A landscape form gets a larger window so its width can be seen.
    if (Orientation() == QPageLayout::Landscape)
        preview.resize(1200, 900);
    // Shown through RunModal, so a test can close the preview instead of blocking on exec().
    return RunModal(preview);
}

report::PrintResult TqrCertificate::PrintTo(const TGenericSertificate &certificate, const QString &signatureText,
                                            const QString &stampText, const QString &printerName)
{
    SetUpReport(certificate, signatureText, stampText);
    // The printer is reached through PrinterAccess::current(), and the caption names the job.
    return PrinterAccess::current().print(m_pages, printerName, m_caption);
}

const report::LaidOutReport &TqrCertificate::PrepareForWord(const TGenericSertificate &certificate,
                                                            const QString &signatureText, const QString &stampText)
{
    SetUpReport(certificate, signatureText, stampText);
    // The reference stays valid until the next call lays out another certificate over these pages.
    return m_pages;
}

report::Report TqrAdvanced::build(const TGenericSertificate &certificate, const CertificatePrintExtras &extras) const
{
    // The type is checked at run time: a certificate of the other kind throws CertError with its
    // number instead of printing the wrong form.
    const auto *advanced = dynamic_cast<const TAdvSertificate *>(&certificate);
    if (!advanced)
        throw CertError(QStringLiteral("Certificate %1 is not an advanced certificate").arg(certificate.Number));
    return BuildAdvancedCertificateReport(*advanced, extras);
}

report::Report TqrSimple::build(const TGenericSertificate &certificate, const CertificatePrintExtras &extras) const
{
    const auto *simple = dynamic_cast<const TSimpleSertificate *>(&certificate);
    if (!simple)
        throw CertError(QStringLiteral("Certificate %1 is not a simple certificate").arg(certificate.Number));
    return BuildSimpleCertificateReport(*simple, extras);
}

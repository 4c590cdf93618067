#pragma once
// The band report engine of both programs. A report is a column of bands laid out in the forms'
// pixel units (96 per inch): a page header and footer on every page, a title before the first
// body band, the body (detail rows and group headers and footers, in print order) and a summary.
// layoutReport paginates the whole report before anything is drawn, so "page n of m" is known,
// and gives self-contained pages: lists of drawing operations holding copies of their texts,
// fonts and pictures, with nothing pointing back at the data, so a preview may outlive it.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPen>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace report {

// Pixels per inch of the forms' coordinates.
constexpr qreal FormDpi = 96.0;
constexpr qreal mmToPx(qreal mm) { return mm * FormDpi / 25.4; }

// What a computed text is replaced with on each page.
inline const QString PageNumberField = QStringLiteral("{page}");
inline const QString PageCountField = QStringLiteral("{pages}");

struct Element
{
    enum Kind { Text, Line, Rectangle, Picture };
    Kind kind = Text;
    // Within the band; a line runs from the top-left to the bottom-right corner (a horizontal
    // rule has height 0).
    QRectF rect;
    // Text: its font (point sizes as on the form), alignment and colour; wrap breaks it at word
    // boundaries within rect. A computed text has its page fields replaced on each page.
    QString text;
    QFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wrap = false;
    bool computed = false;
    QColor color = Qt::black;
    // Line and rectangle outline; a rectangle's fill (none when invalid).
    QPen pen = QPen(Qt::black, 1);
    QColor fill;
    // Picture, stretched into rect.
    QImage picture;

    static Element makeText(const QRectF &rect, const QString &text, const QFont &font,
                         Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
    static Element makeLine(const QPointF &from, const QPointF &to, const QPen &pen = QPen(Qt::black, 1));
    static Element makeRect(const QRectF &rect, const QPen &pen, const QColor &fill = QColor());
    static Element makePicture(const QRectF &rect, const QImage &image);
};

struct Band
{
    qreal height = 0;
    std::vector<Element> elements;
    // Starts on a new page (unless it would be the page's first body band anyway).
    bool newPageBefore = false;
    // Starts a new page when less than this is left below the band's top (0: the band's height).
    qreal minSpaceLeft = 0;
    // A group header: never the last band of a page; it moves on with the band that follows.
    bool keepWithNext = false;
    // Grows to hold its wrapped texts.
    bool autoHeight = false;

    Band &add(const Element &element)
    {
        elements.push_back(element);
        return *this;
    }
};

// Detail rows from a callback: rows 0..rowCount-1, each one detail band; with groupKey, a group
// header band before the first row of each run of equal keys and a group footer after its last.
struct DataSource
{
    int rowCount = 0;
    std::function<Band(int row)> detail;
    std::function<QString(int row)> groupKey;
    std::function<Band(int row)> groupHeader;
    std::function<Band(int row)> groupFooter;
};

struct PageSetup
{
    QPageSize::PageSizeId size = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // Millimetres.
    qreal top = 10, bottom = 10, left = 10, right = 10;

    // The whole page and the printable area within it, in form pixels.
    QSizeF pageSizePx() const;
    QRectF contentRectPx() const;
    QPageLayout pageLayout() const;
};

struct Report
{
    PageSetup page;
    std::optional<Band> title;        // once, before the first body band
    std::optional<Band> pageHeader;   // on every page
    std::optional<Band> columnHeader; // on every page, below the page header
    std::optional<Band> summary;      // once, after the last body band
    std::optional<Band> pageFooter;   // on every page, at the bottom
    std::vector<Band> body;

    // Appends the source's rows (with their group bands) to the body.
    void addRows(const DataSource &source);
};

struct DrawOp
{
    Element element;
    QPointF offset; // of the band on the page
    QRectF clip;    // page coordinates; invalid: none (a cut band shows its part on each page)
};

struct Page
{
    std::vector<DrawOp> ops;
    // Texts of the page's elements, in drawing order, for searching and tests.
    QStringList texts() const;
};

struct LaidOutReport
{
    PageSetup page;
    std::vector<Page> pages;
    int pageCount() const { return int(pages.size()); }
};

// Paginates: bands that do not fit go to the next page; a band taller than the room of an empty
// page is cut and continued; group headers stay with the band that follows; page fields are
// filled. A report without bands still gives one page.
LaidOutReport layoutReport(const Report &report);

// Draws one page onto a painter whose device is sized to the page.
void renderPage(const LaidOutReport &report, int pageIndex, QPainter &painter);
// Every page onto a printer or PDF writer already set up (newPage between them).
bool renderAll(const LaidOutReport &report, QPagedPaintDevice &device, QPainter &painter);

// A4 in the report's orientation; false with the reason when the file cannot be written.
bool writePdf(const LaidOutReport &report, const QString &path, QString *error = nullptr);
// A page as a white image at dpi.
QImage pageImage(const LaidOutReport &report, int pageIndex, qreal dpi = FormDpi);

// Printing to a printer known by name. NoPrinter: the system has none at all; UnknownPrinter: not
// among them.
enum class PrintResult { Printed, NoPrinter, UnknownPrinter, Failed };
PrintResult printToPrinter(const LaidOutReport &report, const QString &printerName,
                           const QString &documentName = QString());
// The names of the installed printers; empty when there is none.
QStringList printerNames();
// Sets the printer's page to the report's page and prints on it.
bool printOn(const LaidOutReport &report, QPrinter &printer);

} // namespace report

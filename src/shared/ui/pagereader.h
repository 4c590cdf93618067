#pragma once
// A page from outside (the server's terms, any server text shown as a page) read by our own reader
// into a small model, and written back as the only HTML a text document is given.
//
// What a text document costs grows with a page's structure and sizes, not with its bytes: tables
// inside tables double the layout at each level, a table of tens of thousands of cells takes
// seconds, a picture or margin of a hundred thousand pixels makes a page millions of pixels high
// (the layout then runs for minutes on the user-interface thread), breaking a long paragraph into
// narrow lines looks ahead from every line to the next place it may break. Guessing from the text how the document's own HTML reader will
// read it is no bound: any spelling it reads otherwise (a character reference inside a tag name)
// walks past the guess. So this reader reads the page once, tolerantly, as a browser would, keeps
// only elements and attributes it knows (the rest are dropped, their text kept), decodes every
// character reference itself, clamps every length, and counts what the page it writes back holds.
// The document then reads only well-formed, fully closed HTML with nothing it could read
// otherwise: what it lays out is what was counted here.
//
// What the engine pays besides the page's structure is taken from it too. A style sheet would be
// matched by the engine against every element, walking up its ancestors for every rule: the reader
// matches the sheet itself on its own stack of open elements, counting every step, and writes what
// matched into each element's style, so the engine gets no sheet. A word longer than a column is
// broken by the engine's line breaker in time that grows with the square of the word: the reader
// gives every long word a place to break every clamp::Word characters. Every font family the page
// names is looked up in the system's fonts: the reader keeps the first clamp::Families, and counts
// the fonts (family, size, weight and slant) text is drawn in, each made once by the engine. And a
// table lays out what it holds once more for every table around it, so the lines of text are
// counted in the columns they stand in, times the tables around them.
#include <QString>
#include <QtGlobal>

namespace pagereader {

struct Limits
{
    qint64 maxInput;        // characters of the page as sent, and of the elements' markup written back
    int maxDepth;           // elements inside one another
    int maxTableDepth;      // tables inside one another
    qint64 maxElements;
    qint64 maxAttributes;   // attributes read, known or not
    qint64 maxCells;        // the cells of the tables' grids (a spanning cell takes its span)
    qint64 maxLayoutWork;   // elements, each counted twice for every table around it
    qint64 maxCharacters;   // of text
    qint64 maxTextWork;     // the squares of the paragraphs' lengths, summed
    qint64 maxPictures;
    qint64 maxRoom;         // pixels the page may be high: its text's lines in their columns, heights,
                            // margins, paddings, summed
    qint64 maxMatching;     // steps of matching the style sheets' selectors against the elements
    qint64 maxLines;        // lines of text in their columns, each counted twice for every table around it
    qint64 maxFonts;        // fonts text is drawn in (family, size, weight and slant together)
};

// Above the longest real terms (a megabyte of legal text with its headings, lists, tables and
// sheet); bench_pages lays out a page at each of them and at all of them at once.
inline constexpr Limits DefaultLimits{4000000, 64, 4, 20000, 200000, 6000, 60000, 1000000, 4000000000, 200, 4000000,
                                      10000000, 400000, 400};

// The largest value a page keeps of each kind of length, in pixels (a point is 4/3 of one).
namespace clamp {
inline constexpr double Width = 2000;      // widths and heights of tables, cells, pictures, blocks
inline constexpr double Spacing = 100;     // margins, paddings, indents
inline constexpr double Border = 20;       // border widths
inline constexpr double CellSpacing = 50;  // a table's cellspacing and cellpadding
inline constexpr double FontSize = 72;     // font sizes (and at least MinFontSize)
inline constexpr double MinFontSize = 4;
inline constexpr int Span = 64;            // colspan and rowspan
inline constexpr int StyleRules = 200;     // rules of the style sheets together (a group's selectors each)
inline constexpr int Families = 32;        // distinct font families of a page
inline constexpr int Word = 64;            // characters of a word without a place to break
} // namespace clamp

// What the page written back holds, as counted while it was read.
struct Counts
{
    int depth = 0;
    int tableDepth = 0;
    qint64 elements = 0;
    qint64 attributes = 0;
    qint64 cells = 0;
    qint64 layoutWork = 0;
    qint64 characters = 0;
    qint64 textWork = 0;
    qint64 pictures = 0;
    qint64 room = 0;
    qint64 matching = 0;
    qint64 lines = 0;
    qint64 written = 0; // characters of the elements' attributes written back
    qint64 fonts = 0;
};

struct Page
{
    QString html;     // the page written back; empty when refused
    QString refusal;  // the first bound the page passes, for the log; empty when it is within them
    Counts counts;
};

Page read(const QString &html, const Limits &limits = DefaultLimits);

} // namespace pagereader

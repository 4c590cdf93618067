/*
 * Tests how HTML from outside is read and shown. pagereader::read turns a page into counts, a
 * refusal text and HTML written back, and showPage puts the page into a sealed QTextBrowser,
 * either laid out or as text from pageText. shapeOf then walks the document the engine built and
 * measures table nesting, cells, pictures, lengths, fonts and unbroken runs of text. Those
 * measures are checked against the reader's counts and the pagereader::clamp constants, and
 * peakmemory::Meter bounds the memory that showing takes. Other tests check that real pages draw
 * pixel for pixel as the engine draws them unread, that references and style sheets come through
 * as sent, and how a refused page becomes text.
 */
#include "shared/hostileinput.h"
#include "shared/outsidepages.h"
#include "shared/peakmemory.h"
#include "shared/ui/pagereader.h"
#include "shared/ui/pageshape.h"
#include "shared/ui/sealedtextdocument.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QScrollBar>
#include <QSet>
#include <QImage>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>
#include <QTextBrowser>
#include <QtTest>

namespace {

using namespace hostileinput;

// Terms as a server writes them by hand: paragraphs left open, a font around them.
QString handWrittenTerms(int paragraphs)
{
    // Every one of the paragraphs is left without </p>, and the font opened after <body> is never
    // closed, so the reader has to cope with elements that only the end of the page closes.
    return QStringLiteral("<html><head><title>Treytir</title><style>p { margin: 4px }</style></head><body><font face=Arial>"
                          "<h2>Treytir fyri keyp</h2>")
           + QStringLiteral("<p>Keyparin gongur inn &aacute; treytirnar <b>til fulnar</b>, <i>eisini</i> fyri "
                            "<a href='https://example.invalid'>flutning</a>.")
                 .repeated(paragraphs)
           + QStringLiteral("<ul><li>Gjalda&eth;<li>Flutt<li>Goymt</ul></body></html>");
}

// The received messages as the report writes them: one table, a row per message.
QString messageList(int rows)
{
    // One header row is followed by a stray </font> and a font opened inside the table, and there
    // is no blank before align. The message row is repeated rows times.
    return QStringLiteral("<table width='90%' cellspacing='0' cellpadding='0'align='center'><tr bgcolor='#53A6A6'>"
                          "<td>M&oacute;ttiki&eth;</td><td>Send av</td><td>On-line</td><td>Bo&eth;</td></tr>"
                          "</font><font face='Arial' size='-1'>")
           + QStringLiteral("<tr><td>05-03-2024 10:15:00</td><td>Gestur</td><td>ja</td><td>Gott bo&eth;</td></tr>").repeated(rows)
           + QStringLiteral("</table></font>");
}

// A picture inside Qt's own compiled resources; anOwnPictureIsDecodedOnce checks that it exists.
// Pages point at it as "qrc" followed by this path, so picture tests need no file on disk.
const QString OwnPicture = QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-ok-16.png");

} // namespace

// Terms as a market would write them with an editor: a style sheet, a table of fees, a picture of
// its own, lists and links.
QString realLookingTerms()
{
    // arg puts OwnPicture after "qrc" in the one img src, so the page's picture is loaded from
    // resources.
    return QStringLiteral(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html><head>"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><title>Treytir</title>\n"
        "<style type=\"text/css\"><!--\n body { font-family: Arial, Helvetica, sans-serif; font-size: 10pt }\n"
        " h1 { color: #1f4e79; font-size: 16pt; margin-bottom: 6px }\n .fee td { padding: 4px 8px; border: 1px solid #999 }\n"
        " p.note { font-style: italic; color: rgb(90, 90, 90) } /* notes */\n--></style></head>\n"
        "<body bgcolor=\"#ffffff\"><h1>Treytir fyri keyp &aacute; marknaðinum</h1>\n"
        "<p align=justify>Keyparin gongur inn &aacute; treytirnar <b>til fulnar</b>. Keypt fiskur ver&eth;ur "
        "goldin innan 14 dagar.<br>Spurningar: <a href=\"mailto:info@example.invalid\">info@example.invalid</a></p>\n"
        "<table class=\"fee\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"80%\" style=\"border-collapse: collapse\">"
        "<tr bgcolor=\"#dde7f0\"><th align=left>Gjald</th><th align=right>Upph&aelig;dd</th></tr>"
        "<tr><td>Uppbo&eth;sgjald</td><td align=right>1,5 %</td></tr>"
        "<tr><td colspan=2><font size=\"-1\" color=\"#666666\">Umframt MVG</font></td></tr></table>\n"
        "<ol><li>Fiskurin ver&eth;ur tikin vi&eth; &aacute; kei.<li>Flutningur er &aacute; keyparans rokning.</ol>\n"
        "<p class=note style=\"margin-top: 12px\"><img src=\"qrc%1\" width=16 height=16> G&oacute;&eth;tak "
        "treytirnar fyri at halda fram.</p></body></html>")
        .arg(OwnPicture);
}

// What the text document built from a page holds, walked without recursion: how deep its tables
// nest, their cells, its pictures, and the largest length of each kind it lays out.
struct DocumentShape
{
    // Every field holds the largest value met anywhere in the document, except cells, pictures and
    // characters, which are totals, and families, which is a count. The root frame is at depth 0
    // and each table adds one level, so a single table gives 1.
    int tableDepth = 0;
    qint64 cells = 0;
    qint64 pictures = 0;
    double width = 0;       // of tables and pictures
    double pictureHeight = 0;
    double spacing = 0;     // block and frame margins, indents, paddings
    double cellSpacing = 0; // tables' cell spacing and padding
    double border = 0;
    double fontPx = 0;
    qint64 characters = 0;
    qint64 families = 0; // distinct font families asked for
    qint64 longestRun = 0; // characters without a place to break a line between them
};

// The longest run of characters of a block's text with no blank or zero-width space among them:
// the line breaker looks that far ahead for a place to break.
qint64 longestRun(const QString &text)
{
    // A blank or a zero-width space resets the run to 0. For "ab cd" followed by a zero-width
    // space and "efg", the runs are 2, 2 and 3, so the result is 3.
    qint64 longest = 0, run = 0;
    for (const QChar c : text) {
        run = c.isSpace() || c == QChar(0x200B) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// Only fixed lengths are counted. Percentage and variable widths give 0, because they have no size
// in pixels of their own.
double lengthPx(const QTextLength &l)
{
    return l.type() == QTextLength::FixedLength ? l.rawValue() : 0;
}

// The font's size is set either in pixels or in points, and the unset one is -1, so it loses the
// max. Points become pixels at 4/3 per point, so 12pt counts as 16px.
double fontPx(const QTextCharFormat &f)
{
    const QFont font = f.font();
    return std::max<double>(font.pixelSize(), font.pointSizeF() * 4 / 3);
}

DocumentShape shapeOf(QTextDocument &document)
{
    DocumentShape shape;
    // characterCount includes the separator that ends the last block, so an empty document still
    // counts one character.
    shape.characters = document.characterCount();
    QSet<QString> families;
    // Frames wait on an explicit stack, each with its table depth, so a page nested thousands of
    // levels deep cannot use up the call stack while it is being measured.
    std::vector<std::pair<QTextFrame *, int>> frames{{document.rootFrame(), 0}};
    while (!frames.empty()) {
        const auto [frame, depth] = frames.back();
        frames.pop_back();
        const QTextFrameFormat ff = frame->frameFormat();
        shape.spacing = std::max({shape.spacing, ff.topMargin(), ff.bottomMargin(), ff.leftMargin(), ff.rightMargin(),
                                  ff.padding()});
        shape.border = std::max(shape.border, ff.border());
        shape.width = std::max(shape.width, lengthPx(ff.width()));
        // Only table frames add to the depth and the cells. Cells are counted as rows times
        // columns, so a grid widened by spans counts in full.
        if (auto *table = qobject_cast<QTextTable *>(frame)) {
            shape.tableDepth = std::max(shape.tableDepth, depth);
            shape.cells += qint64(table->rows()) * table->columns();
            const QTextTableFormat tf = table->format();
            shape.cellSpacing = std::max({shape.cellSpacing, tf.cellSpacing(), tf.cellPadding()});
        }
        // Iterating a frame yields either a child frame, which is pushed with one more level if it
        // is a table, or a block, whose text and formats are measured in place.
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                frames.push_back({child, depth + (qobject_cast<QTextTable *>(child) ? 1 : 0)});
                continue;
            }
            const QTextBlock block = it.currentBlock();
            shape.longestRun = std::max(shape.longestRun, longestRun(block.text()));
            const QTextBlockFormat bf = block.blockFormat();
            shape.spacing = std::max({shape.spacing, bf.topMargin(), bf.bottomMargin(), bf.leftMargin(),
                                      bf.rightMargin(), bf.textIndent()});
            shape.fontPx = std::max(shape.fontPx, fontPx(block.charFormat()));
            for (auto f = block.begin(); !f.atEnd(); ++f) {
                const QTextCharFormat cf = f.fragment().charFormat();
                shape.fontPx = std::max(shape.fontPx, fontPx(cf));
                // Names are lowercased before they go into the set, so "Arial" and "arial" count
                // as one family.
                for (const QString &family : cf.fontFamilies().toStringList())
                    families.insert(family.toLower());
                if (cf.isImageFormat()) {
                    const QTextImageFormat image = cf.toImageFormat();
                    // An image fragment's length is its number of object characters, and each one
                    // is a picture shown.
                    shape.pictures += f.fragment().length();
                    shape.width = std::max(shape.width, image.width());
                    shape.pictureHeight = std::max(shape.pictureHeight, image.height());
                }
            }
        }
    }
    shape.families = families.size();
    return shape;
}

class PageShape : public QObject
{
    Q_OBJECT
private slots:
    // Pages from outside, each shown in a sealed text browser as a window shows them: real ones
    // are laid out, hostile ones are laid out clamped or shown as their words, all within memory
    // far below any limit (100 MB above an empty page) and with the work bounded by what the
    // page reader counted.
    void outsidePagesShowWithinBounds_data()
    {
        // The expected refusal is matched as a substring of page.refusal, and an empty one means
        // the page must be laid out. Several rows come in pairs around a bound from DefaultLimits:
        // one at the bound is laid out, and one past it is refused.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("refusal"); // a word of the log line; empty: laid out
        const QString own = QStringLiteral("qrc") + OwnPicture;
        QTest::newRow("the stand-in's terms")
            << QString::fromUtf8("<html><body><h1>Treytir</h1><p>Keypari góðtekur treytirnar hjá fiskamarknaðinum.</p></body></html>")
            << QString();
        QTest::newRow("real-looking terms") << realLookingTerms() << QString();
        QTest::newRow("terms of 300 open paragraphs") << handWrittenTerms(300) << QString();
        QTest::newRow("a message list of 1,000 rows") << messageList(1000) << QString();
        QTest::newRow("tables three deep") << nestedTables(3) << QString();
        // A nesting exactly as deep as maxTableDepth must still be laid out, not refused.
        QTest::newRow("tables as deep as the bound") << nestedTables(pagereader::DefaultLimits.maxTableDepth) << QString();
        QTest::newRow("18 nested tables (774 bytes)") << nestedTables(18) << QStringLiteral("tables nested");
        QTest::newRow("5,000 nested tables (215 KB)") << nestedTables(5000) << QStringLiteral("tables nested");
        // Table tags spelled with character references in their names must be counted as tables,
        // so they are refused for nesting just like plain ones.
        QTest::newRow("20 tables spelt with a reference")
            << QStringLiteral("<t&#97;ble><tr><td>x").repeated(20) << QStringLiteral("tables nested");
        QTest::newRow("5,000 tables spelt with references (190 KB)")
            << QStringLiteral("<T&#65;BLE><TR><TD>x").repeated(2500) + QStringLiteral("<t&#x61;ble><tr><td>x").repeated(2500)
            << QStringLiteral("tables nested");
        // Pictures given huge sizes are laid out, not refused, so the reader must clamp their
        // width and height, or the memory bound below fails.
        QTest::newRow("60 own pictures of 200,000 x 150,000")
            << QStringLiteral("<img src=\"%1\" width=200000 height=150000>").arg(own).repeated(60) << QString();
        QTest::newRow("120 blocks 90,000 pixels apart")
            << QStringLiteral("<p style=\"margin-top:90000px\">x</p>").repeated(120) << QString();
        // The 16 MB element is refused for the page's size before its attributes are counted,
        // while the 3 MB one gets past that check and is refused for its attributes.
        QTest::newRow("one element with 8 million attributes (16 MB)")
            << QStringLiteral("<p ") + QStringLiteral("a ").repeated(8000000) + QStringLiteral(">x")
            << QStringLiteral("characters of page");
        QTest::newRow("one element with 1.5 million attributes (3 MB)")
            << QStringLiteral("<p ") + QStringLiteral("a ").repeated(1500000) + QStringLiteral(">x")
            << QStringLiteral("attributes");
        QTest::newRow("a table of 29,900 x 4 cells")
            << QStringLiteral("<table>") + QStringLiteral("<tr><td>1</td><td>2</td><td>3</td><td>4</td></tr>").repeated(29900)
            << QStringLiteral("cells");
        // maxCells / 4 rows of four cells is exactly maxCells, the largest table that must still
        // be laid out.
        QTest::newRow("a table as large as the bound")
            << QStringLiteral("<table border=1>")
                   + QStringLiteral("<tr><td>1</td><td>2</td><td>3</td><td>4</td></tr>").repeated(pagereader::DefaultLimits.maxCells / 4)
            << QString();
        // One cell spanning 1000 columns and 20 rows is laid out, but 200 cells of 1000 by 1000
        // exceed the cell bound, so spans count towards cells.
        QTest::newRow("a cell spanning a thousand columns and rows")
            << QStringLiteral("<table><tr><td colspan=1000 rowspan=20>x</td></tr></table>") << QString();
        QTest::newRow("200 of them") << QStringLiteral("<table><tr><td colspan=1000 rowspan=1000>x</td></tr></table>").repeated(200)
                                     << QStringLiteral("cells");
        QTest::newRow("cells without a row find one") << QStringLiteral("<td><table>").repeated(5000)
                                                      << QStringLiteral("tables nested");
        QTest::newRow("10,000 nested bold") << QStringLiteral("<b>").repeated(10000) + QStringLiteral("x")
                                            << QStringLiteral("elements nested");
        QTest::newRow("100,000 fonts never closed") << QStringLiteral("<font>x").repeated(100000)
                                                    << QStringLiteral("elements nested");
        QTest::newRow("200,000 paragraphs") << QStringLiteral("<p>x").repeated(200000) << QStringLiteral("elements");
        QTest::newRow("20,000 references to an own picture")
            << QStringLiteral("<img src=\"%1\">").arg(own).repeated(20000) << QStringLiteral("pictures");
        QTest::newRow("a paragraph of 100,000 words") << QStringLiteral("<p>") + QStringLiteral("xxxxxxxxx ").repeated(100000)
                                                     << QStringLiteral("characters");
        QTest::newRow("a narrow column of 100,000 characters")
            << QStringLiteral("<table><tr><td width=1>") + QStringLiteral("x ").repeated(50000) << QStringLiteral("break into lines");
        QTest::newRow("a narrow column of 1,000 paragraphs of 200 characters")
            << QStringLiteral("<table><tr><td width=1>") + (QStringLiteral("<p>") + QStringLiteral("x ").repeated(100)).repeated(1000)
            << QStringLiteral("height");
        // The paragraph count is derived from maxRoom and then cut to nine tenths, so this column
        // stays just inside the height bound that the row of 1,000 paragraphs crosses.
        QTest::newRow("a narrow column as high as the bound")
            << QStringLiteral("<table><tr><td width=1>") + (QStringLiteral("<p>") + QStringLiteral("x ").repeated(100)).repeated(
                   int(pagereader::DefaultLimits.maxRoom / 200 / 20 * 9 / 10))
            << QString();
        // Huge font sizes and margins are not refused, so they must be clamped for the memory
        // bound to hold.
        QTest::newRow("huge fonts") << QStringLiteral("<p style=\"font-size:100000px\">x").repeated(1000)
                                    + QStringLiteral("<font size=100>y</font>") << QString();
        QTest::newRow("a style sheet's margins behind every paragraph")
            << QStringLiteral("<style>p { margin: 90000px; padding: 1e9px }</style>") + QStringLiteral("<p>x").repeated(5000)
            << QString();
        const QString descendants = QStringLiteral("div ").repeated(49) + QStringLiteral("p");
        QTest::newRow("200 rules of 200-character descendant selectors")
            << QStringLiteral("<style>") + (descendants + QStringLiteral(" { color: red }\n")).repeated(200)
                   + QStringLiteral("</style>") + QStringLiteral("<div>").repeated(60) + QStringLiteral("<p>x").repeated(2000)
            << QStringLiteral("style sheet");
        // Going by the refusal text, 200 rules that match all 20,000 paragraphs are refused for
        // the size of what the reader would write back.
        QTest::newRow("200 rules for every element")
            << QStringLiteral("<style>") + QStringLiteral("* { margin-left: 1px; font-family: Arial, Helvetica, sans-serif }\n").repeated(200)
                   + QStringLiteral("</style>") + QStringLiteral("<p>x").repeated(20000)
            << QStringLiteral("written back");
        // Each at-rule read once: the rest of the sheet read again for each is days of work.
        QTest::newRow("a million at-rules without a block (3 MB)")
            << QStringLiteral("<style>") + QStringLiteral("@a;").repeated(1000000) + QStringLiteral("p { color: red }</style><p>x")
            << QString();
        // The same million at-rules with no rule after them must also be read in bounded time and
        // laid out.
        QTest::newRow("a million at-rules in a sheet without a block")
            << QStringLiteral("<style>") + QStringLiteral("@a;").repeated(1000000) + QStringLiteral("</style><p>x") << QString();
        QTest::newRow("a sheet's rules on every element")
            << QStringLiteral("<style>p { margin: 2px } .a b { color: red } div > p.a { font-size: 11pt }</style>")
                   + QStringLiteral("<div><p class=a>x <b>y</b></p></div>").repeated(3000)
            << QString();
        QTest::newRow("a word of 30,000 letters in a narrow cell")
            << QStringLiteral("<table width=1><tr><td width=1>") + QStringLiteral("x").repeated(30000) << QString();
        QTest::newRow("a word of 15,000 letters in four nested narrow cells")
            << QStringLiteral("<table width=1><tr><td width=1>").repeated(4) + QStringLiteral("x").repeated(15000) << QString();
        QTest::newRow("a word of 20,000 letters across inline elements")
            << QStringLiteral("<p>") + QStringLiteral("xxxx<b>yyyy</b>").repeated(2500) << QString();
        // 2,000 distinct family names are laid out, not refused, yet the check below allows at
        // most 32 families in the document, so the reader must drop most of them.
        QString families;
        for (int i = 0; i < 2000; ++i)
            families += QStringLiteral("<font face=\"f%1\">x</font> <span style=\"font-family: g%1\">y</span> ").arg(i);
        QTest::newRow("2,000 distinct font families") << families << QString();
        QString fonts;
        // The sizes run from 4 px up to 23.99 px in steps of 0.01, which makes 2,000 distinct
        // sizes, and the page is refused as "fonts".
        for (int i = 0; i < 2000; ++i)
            fonts += QStringLiteral("<span style=\"font-size: %1px\">x</span> ").arg(4 + i / 100.0);
        QTest::newRow("a font of its own for each of 2,000 words") << fonts << QStringLiteral("fonts");
        // A million ampersands leave no blank at which to break a line, and the page is refused
        // for that.
        QTest::newRow("a million ampersands") << QStringLiteral("&").repeated(1000000) << QStringLiteral("break into lines");
    }
    void outsidePagesShowWithinBounds()
    {
        QFETCH(QString, html);
        QFETCH(QString, refusal);
        // The page is read here only to check its refusal; the meter is created afterwards, so it
        // measures only what showing the page costs.
        const pagereader::Page page = pagereader::read(html);
        QVERIFY2(page.refusal.isEmpty() == refusal.isEmpty() && page.refusal.contains(refusal), qPrintable(page.refusal));
        const peakmemory::Meter meter;
        QTextBrowser browser;
        browser.resize(800, 600);
        sealTextEdit(&browser);
        // The warning showPage logs for a refused page must appear, and the regular expression
        // requires that it names the refusal. ignoreMessage also keeps the warning out of the
        // test's output.
        if (!refusal.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is shown as plain text: it has .*%1")
                                                                      .arg(QRegularExpression::escape(refusal))));
        showPage(&browser, html);
        browser.show();
        const double height = browser.document()->documentLayout()->documentSize().height();
        QVERIFY(height > 0);
        if (!refusal.isEmpty()) {
            // A refused page shows exactly the text that pageText makes of it.
            QCOMPARE(browser.toPlainText(), pageText(html));
        } else {
            // What the engine pays beyond the page's structure: no sheet to match against every
            // element, no run of text without a place to break it, few fonts to look up.
            QVERIFY(!page.html.contains(QLatin1String("<style")));
            const DocumentShape shape = shapeOf(*browser.document());
            QVERIFY2(shape.longestRun <= 64, qPrintable(QStringLiteral("a run of %1 characters").arg(shape.longestRun)));
            QVERIFY2(shape.families <= 32, qPrintable(QStringLiteral("%1 font families").arg(shape.families)));
        }
        // The memory growth since the meter was created must stay below 100 MB.
        QVERIFY2(meter.below(100), qPrintable(QStringLiteral("%1 MB").arg(meter.growthMb())));
    }

    // The document the text engine builds from what the reader wrote back holds no more than the
    // reader counted, however the page spells its markup: tables no deeper and with no more cells,
    // no more pictures or characters, every length within its clamp. The column "tables" is how
    // deep the reader found tables nested, so that a spelling it failed to read shows.
    void theEngineLaysOutWhatWasCounted_data()
    {
        // tables is the nesting depth the reader must report for each page, so a spelling of a
        // table tag that the reader fails to see shows up here.
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("tables");
        const QString cell = QStringLiteral("<tr><td>x</td></tr></table>");
        QTest::newRow("decimal reference in a tag name") << QStringLiteral("<t&#97;ble>") + cell << 1;
        QTest::newRow("hex reference in a tag name") << QStringLiteral("<t&#x61;ble>") + cell << 1;
        // &aacute; is not an "a", so this tag is not a table and the depth is 0.
        QTest::newRow("named reference in a tag name") << QStringLiteral("<t&aacute;ble>") + cell << 0;
        // The inner table's end tag is spelled with a reference, so the reader sees two tables
        // nested.
        QTest::newRow("reference in an end tag")
            << QStringLiteral("<table><tr><td><table><tr><td>x</t&#97;ble>y</td></tr></table>") << 2;
        QTest::newRow("upper and mixed case") << QStringLiteral("<TABLE><Tr><tD>x</TD></tR></TaBlE>") << 1;
        QTest::newRow("blanks, newlines and tabs in tags")
            << QStringLiteral("<table\n\tborder = 3 ><tr\t><td\r\n width\n=\n100>x</td ></tr\n></table\t>") << 1;
        // NUL characters inside a tag name and an attribute name still leave a table that is
        // counted.
        QTest::newRow("NUL in tags") << QStringLiteral("<ta") + QChar(0) + QStringLiteral("ble><tr><td wi")
                                          + QChar(0) + QStringLiteral("dth=5000>x</table>")
                                     << 1;
        QTest::newRow("reference in an attribute name")
            << QStringLiteral("<table><tr><td w&#105;dth=90000 &#99;olspan=900>x</td></tr></table>") << 1;
        QTest::newRow("references in attribute values")
            << QStringLiteral("<table width=\"&#57;&#48;&#48;&#48;&#48;\" cellpadding=&#x39;&#x39;&#x39;><tr><td>x</table>") << 1;
        QTest::newRow("references in a style")
            << QStringLiteral("<p style=\"margin-top:&#57;0000px; font-size:&#x39;000pt\">x</p>") << 0;
        QTest::newRow("escapes in a style") << QStringLiteral("<p style=\"margin-top:9\\30 000px\">x</p>") << 0;
        // The comment, the CDATA section, the processing instruction and the declaration hide the
        // tables inside them, so only the last table counts.
        QTest::newRow("comments, CDATA, instructions")
            << QStringLiteral("<!-- <table> --><![CDATA[<table><tr><td>]]><?x <table> ?><!x <table>><table><tr><td>x") << 1;
        QTest::newRow("a comment left open") << QStringLiteral("<table><tr><td>x<!-- <table><tr><td>") << 1;
        // A slash at the end of a table tag does not close it, so the two tables nest two deep.
        QTest::newRow("a table closed by its own slash") << QStringLiteral("<table/><tr><td>x<table/><tr><td>y") << 2;
        QTest::newRow("a table left open at the end") << QStringLiteral("<table><tr><td>x<table/") << 2;
        QTest::newRow("a tag left open at the end") << QStringLiteral("<table><tr><td>x<td width=\"9000") << 1;
        QTest::newRow("style attributes of every length")
            << QStringLiteral("<div style=\"margin:1e9px 9999em; padding:-50px 99in; text-indent:900cm; width:9000mm; "
                              "height:800pc; border: 9999px solid red; font: bold 9999pt Arial\">x</div>")
            << 0;
        QTest::newRow("picture sizes in every unit")
            << QStringLiteral("<img src=\"qrc%1\" width=99999 height=9999px><img src=\"qrc%1\" width=\"900%\" "
                              "height=\"-300\"><img src=\"qrc%1\" style=\"width:99in; height:99cm\"><img src=\"qrc%1\" "
                              "width=\"1e9\" height=\"99999999999999999999\">")
                   .arg(OwnPicture)
            << 0;
        QTest::newRow("percentages and negative numbers")
            << QStringLiteral("<table width=-500 cellspacing=-9 cellpadding=\"900%\" border=-3><tr><td width=\"-50%\" "
                              "colspan=-4 rowspan=0>x</td><td colspan=99999999999>y</td></tr></table>")
            << 1;
        QTest::newRow("sizes in fonts") << QStringLiteral("<font size=+99>a</font><font size=-99>b</font><big><big><h1 "
                                                          "style=\"font-size:500%\">c</h1></big></big>")
                                        << 0;
        QTest::newRow("a style sheet") << QStringLiteral("<style>td { padding: 900px; border-width: 99px } table { "
                                                         "border-spacing: 999px; margin: 9999px } @media x { p { margin: 9999px } "
                                                         "}</style><table><tr><td>x</td></tr></table>")
                                       << 1;
        QTest::newRow("cells and rows out of place")
            << QStringLiteral("<td>a<tr>b<table>c<table>d<li>e<tr><td>f</table>g</table><dd>h") << 2;
    }
    void theEngineLaysOutWhatWasCounted()
    {
        QFETCH(QString, html);
        QFETCH(int, tables);
        // Every page here must be laid out, not refused, and the reader must report exactly the
        // depth in the row.
        const pagereader::Page page = pagereader::read(html);
        QVERIFY2(page.refusal.isEmpty(), qPrintable(page.refusal));
        QCOMPARE(page.counts.tableDepth, tables);
        SealedTextDocument document;
        document.setHtml(page.html);
        const DocumentShape shape = shapeOf(document);
        QVERIFY(shape.tableDepth <= page.counts.tableDepth);
        QVERIFY2(shape.cells <= page.counts.cells, qPrintable(QStringLiteral("%1 cells").arg(shape.cells)));
        QVERIFY(shape.pictures <= page.counts.pictures);
        // One character is allowed for each element the reader counted, plus one for the
        // document's last separator.
        QVERIFY(shape.characters <= page.counts.characters + page.counts.elements + 1);
        QVERIFY2(shape.width <= pagereader::clamp::Width, qPrintable(QString::number(shape.width)));
        QVERIFY2(shape.pictureHeight <= pagereader::clamp::Width, qPrintable(QString::number(shape.pictureHeight)));
        QVERIFY2(shape.spacing <= pagereader::clamp::Spacing, qPrintable(QString::number(shape.spacing)));
        QVERIFY2(shape.cellSpacing <= pagereader::clamp::CellSpacing, qPrintable(QString::number(shape.cellSpacing)));
        QVERIFY2(shape.border <= pagereader::clamp::Border, qPrintable(QString::number(shape.border)));
        QVERIFY2(shape.fontPx <= pagereader::clamp::FontSize, qPrintable(QString::number(shape.fontPx)));
        QVERIFY2(shape.longestRun <= 64, qPrintable(QString::number(shape.longestRun)));
        QVERIFY2(shape.families <= 32, qPrintable(QString::number(shape.families)));
    }

    // A real page read and written back looks as the page as sent did: drawn pixel for pixel
    // the same in a window of the terms' size.
    void realPagesLookAsSent_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("the stand-in's terms")
            << QString::fromUtf8("<html><body><h1>Treytir</h1><p>Keypari góðtekur treytirnar hjá fiskamarknaðinum.</p></body></html>");
        QTest::newRow("real-looking terms") << realLookingTerms();
        QTest::newRow("hand-written terms") << handWrittenTerms(3);
        QTest::newRow("a message list") << messageList(12);
    }
    void realPagesLookAsSent()
    {
        QFETCH(QString, html);
        // Each call builds a fresh browser of the same size and seal, so the two images differ
        // only in how the page got into the browser.
        const auto drawn = [](const std::function<void(QTextBrowser &)> &fill) {
            QTextBrowser browser;
            browser.resize(640, 420);
            sealTextEdit(&browser);
            fill(browser);
            return browser.grab().toImage();
        };
        const QImage sent = drawn([&](QTextBrowser &b) { b.setHtml(html); });
        const QImage shown = drawn([&](QTextBrowser &b) { showPage(&b, html); });
        // QImage equality compares sizes and pixels.
        QVERIFY(sent == shown);
    }

    // Real long terms are laid out, not shown as text, and look as the engine alone draws them:
    // the same text, the same height, the first screen drawn pixel for pixel the same.
    void realLongTermsAreLaidOutAsSent_data()
    {
        QTest::addColumn<QString>("html");
        // The pages come from the outsidepages generators at the given sizes, all meant to be laid
        // out.
        QTest::newRow("200 KB of legal text with a sheet and a fee table") << outsidepages::legalTerms(200000, false);
        QTest::newRow("300 KB saved by a word processor") << outsidepages::wordProcessorPage(300000);
        QTest::newRow("1 MB of legal text with headings, lists and tables") << outsidepages::legalTerms(1000000, true);
    }
    void realLongTermsAreLaidOutAsSent()
    {
        QFETCH(QString, html);
        // The page is read first, so a refusal fails the row before anything is drawn.
        const pagereader::Page page = pagereader::read(html);
        QVERIFY2(page.refusal.isEmpty(), qPrintable(page.refusal));
        const auto drawn = [](const std::function<void(QTextBrowser &)> &fill, QString *text, double *height) {
            QTextBrowser browser;
            browser.resize(640, 420);
            sealTextEdit(&browser);
            fill(browser);
            *text = browser.toPlainText();
            *height = browser.document()->documentLayout()->documentSize().height();
            return browser.grab().toImage();
        };
        QString sentText, shownText;
        double sentHeight = 0, shownHeight = 0;
        const QImage sent = drawn([&](QTextBrowser &b) { b.setHtml(html); }, &sentText, &sentHeight);
        const QImage shown = drawn([&](QTextBrowser &b) { showPage(&b, html); }, &shownText, &shownHeight);
        QCOMPARE(shownText, sentText);
        // The engine lays out the blanks after a page's </html> in its own font, which may make
        // the last line a pixel higher.
        QVERIFY2(std::abs(shownHeight - sentHeight) <= 2, qPrintable(QStringLiteral("%1 px, as sent %2 px").arg(shownHeight).arg(sentHeight)));
        QVERIFY(sent == shown);
    }

    // Character references read as a browser reads them, the same in a page laid out and in one
    // shown as text: the full table of names, references past Latin-1, the Windows characters a
    // reference of 128 to 159 stands for, names without their ";" as old pages write them.
    void charactersReadAsABrowserReadsThem_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // Numeric references from 128 to 159 stand for Windows-1252 characters, so &#128; gives
        // the euro sign.
        QTest::newRow("Windows characters by number")
            << QStringLiteral("&#128; 12,50 &#150; &#146;x&#146; &#x80;&#x96;&#153;") << QString::fromUtf8("€ 12,50 – ’x’ €–™");
        QTest::newRow("names past Latin-1") << QStringLiteral("a &rarr; b &minus;1 &hellip; &trade; &ndash; &euro;")
                                            << QString::fromUtf8("a → b −1 … ™ – €");
        QTest::newRow("rarer names") << QStringLiteral("&check; &Omega;&alpha; &le;&ge; &larr;&harr; &frac12;&sup2; &dagger;&spades;")
                                     << QString::fromUtf8("✓ Ωα ≤≥ ←↔ ½² †♠");
        QTest::newRow("a name of two characters") << QStringLiteral("&NotEqualTilde;") << QString::fromUtf8("\u2242\u0338");
        QTest::newRow("names without their semicolon") << QStringLiteral("A &amp B &copy 2026 &lt;x&gt; &aacutex")
                                                       << QString::fromUtf8("A & B © 2026 <x> áx");
        // &#0;, a surrogate, a value past U+10FFFF and &#129;, which Windows-1252 leaves
        // unassigned, all give U+FFFD.
        QTest::newRow("no character") << QStringLiteral("[&#0;][&#xD800;][&#x110000;][&#129;]")
                                      << QString::fromUtf8("[\uFFFD][\uFFFD][\uFFFD][\uFFFD]");
        // References that name nothing, or that have no digits, stay exactly as written.
        QTest::newRow("names that are none") << QStringLiteral("&unknown; &#; &# &; R&D")
                                             << QStringLiteral("&unknown; &#; &# &; R&D");
    }
    void charactersReadAsABrowserReadsThem()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QTextBrowser browser;
        sealTextEdit(&browser);
        // showPage gets the text wrapped in a paragraph, while pageText gets it bare; both must
        // give the same text.
        showPage(&browser, QStringLiteral("<p>") + html + QStringLiteral("</p>"));
        QCOMPARE(browser.toPlainText(), text);
        QCOMPARE(pageText(html), text);
    }

    // A page's style sheet reaches the engine applied, as inline styles on the elements it
    // matches, and each word looks as the engine alone makes it of the page as sent.
    void styleSheetsApplyAsSent_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("@charset before a rule") << QStringLiteral("<style>@charset \"utf-8\"; p { color: #ff0000 }</style><p>word</p>");
        QTest::newRow("@import before a rule")
            << QStringLiteral("<style>@import url(\"print.css\"); @import 'x.css' screen; h1 { color: #00ff00; font-size: 20pt }</style><h1>word</h1>");
        QTest::newRow("descendants and children")
            << QStringLiteral("<style>div p b { color: #0000ff } div > b { color: #ff0000 }</style><div><p>a <b>word</b></p><b>b</b></div>");
        QTest::newRow("classes, ids and elements")
            << QStringLiteral("<style>.x { color: #ff0000 } p.x { font-weight: bold } #y { font-style: italic } * { font-size: 9pt }</style>"
                              "<p class=\"z x\" id=y>word</p>");
        QTest::newRow("the more specific rule wins, then the later")
            << QStringLiteral("<style>p.a { color: #ff0000 } p { color: #00ff00 } p { font-size: 14pt } p { font-size: 8pt }</style>"
                              "<p class=a>word</p>");
        QTest::newRow("the element's own style wins")
            << QStringLiteral("<style>p { color: #ff0000; font-size: 20pt }</style><p style=\"color: #0000ff\">word</p>");
        QTest::newRow("the body's rules are inherited")
            << QStringLiteral("<style>body { font-family: Courier; font-size: 15pt } td { color: #ff0000 }</style>"
                              "<table><tr><td>word</td></tr></table>");
        QTest::newRow("a link's state")
            << QStringLiteral("<style>a:link { color: #ff0000 } a:hover { color: #00ff00 }</style><a href=\"#x\">word</a>");
        QTest::newRow("a sheet after what it styles")
            << QStringLiteral("<p class=a>word</p><style>.a { color: #ff0000 } p { font-size: 15pt }</style>");
        QTest::newRow("rules in comment marks and at-rule blocks")
            << QStringLiteral("<style>/* p { color: red } */ @media print { p { color: #00ff00 } } p { font-weight: bold }</style><p>word</p>");
    }
    void styleSheetsApplyAsSent()
    {
        QFETCH(QString, html);
        const pagereader::Page page = pagereader::read(html);
        QVERIFY2(page.refusal.isEmpty(), qPrintable(page.refusal));
        // The sheet must be gone from the page written back, its rules carried instead by the
        // elements they match.
        QVERIFY(!page.html.contains(QLatin1String("<style")));
        // Builds a sealed document from the given HTML and returns the character format at "word",
        // or an invalid format when the word is missing, which the isValid check catches for the
        // page as sent.
        const auto format = [](const QString &h) {
            SealedTextDocument document;
            document.setHtml(h);
            QTextCursor at = document.find(QStringLiteral("word"));
            return at.isNull() ? QTextCharFormat() : at.charFormat();
        };
        const QTextCharFormat sent = format(html), shown = format(page.html);
        QVERIFY(sent.isValid());
        QCOMPARE(shown.foreground().color(), sent.foreground().color());
        QCOMPARE(shown.font().pointSizeF(), sent.font().pointSizeF());
        QCOMPARE(shown.font().weight(), sent.font().weight());
        QCOMPARE(shown.font().italic(), sent.font().italic());
        QCOMPARE(shown.fontFamilies(), sent.fontFamilies());
    }

    // A length in points or centimetres keeps its size in the page written back: the engine reads
    // points only in a font's size, so a paragraph's margin of "8pt" written back as it came would
    // be none (a word processor's paragraphs then run into each other).
    // The engine keeps whole pixels.
    void lengthsKeepTheirSize_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<double>("bottomMargin");
        QTest::addColumn<double>("indent");
        // Points become pixels at 4/3 and centimetres at 96 / 2.54: 30pt gives 40, 8pt gives
        // 10.67, 15pt gives 20 and 1cm gives 37.8. The -18pt indent is expected to come out as 0.
        QTest::newRow("a margin in points") << QStringLiteral("margin-bottom: 30pt") << 40.0 << 0.0;
        QTest::newRow("as a word processor writes it") << QStringLiteral("margin: 0cm 0cm 8.0pt 0cm; text-indent: -18pt") << 10.67 << 0.0;
        QTest::newRow("an indent in points") << QStringLiteral("text-indent: 15pt; margin-bottom: 1cm") << 37.8 << 20.0;
    }
    void lengthsKeepTheirSize()
    {
        QFETCH(QString, style);
        QFETCH(double, bottomMargin);
        QFETCH(double, indent);
        const pagereader::Page page = pagereader::read(QStringLiteral("<style>p.a { %1 }</style><p class=a>word</p><p>next</p>").arg(style));
        QVERIFY2(page.refusal.isEmpty(), qPrintable(page.refusal));
        SealedTextDocument document;
        document.setHtml(page.html);
        const QTextBlockFormat format = document.find(QStringLiteral("word")).blockFormat();
        // The tolerance of 0.5 leaves room for the engine rounding a length to whole pixels, so
        // 10.67 may come back as 11.
        QVERIFY2(std::abs(format.bottomMargin() - bottomMargin) <= 0.5, qPrintable(QString::number(format.bottomMargin())));
        QVERIFY2(std::abs(format.textIndent() - indent) <= 0.5, qPrintable(QString::number(format.textIndent())));
    }

    void textOfARefusedPage()
    {
        const QString page = QStringLiteral("<html><head><title>Treytir</title><style>p {}</style></head><body>"
                                            "<h1>Treytir</h1><p>Fyrsta <b>grein</b> &aacute;   t&iacute;&eth;\n"
                                            "<p>Onnur&nbsp;grein &amp; &#248;ll<br>n&aelig;sta linja<table><tr><td>a<td>b"
                                            "<tr><td>c</table>&unknown; endi</body></html>");
        // In pageText, the title and each block are separated by blank lines, cells by a tab and
        // rows by a newline. Runs of blanks become one, a non-breaking space becomes a blank,
        // references are decoded, and an unknown reference stays as written.
        QCOMPARE(pageText(page), QString::fromUtf8("Treytir\n\nFyrsta grein á tíð\n\nOnnur grein & øll\nnæsta linja\n\n"
                                                   "a\tb\nc\n\n&unknown; endi"));
        // What a window shows of a refused page at once: lines broken at a blank, or where there
        // is none, and the text cut with a line that says so.
        const QStringList lines = pageText(QStringLiteral("xxxxxxxxx ").repeated(250) + QStringLiteral("y").repeated(2500))
                                      .split(u'\n');
        QCOMPARE(lines.size(), 6);
        // The first line holds 99 words and the blank after the 99th is dropped, so the line ends
        // on the hundredth word.
        QCOMPARE(lines.at(0), QStringLiteral("xxxxxxxxx ").repeated(99) + QStringLiteral("xxxxxxxxx"));
        // Where no blank comes, a line is cut at MaxTextLine characters.
        QCOMPARE(lines.at(3).size(), MaxTextLine);
        const QString note = QString::fromUtf8("(Restin av síðuni er ikki víst: hon er ov stór.)");
        // 400,000 paragraphs go far past MaxText, so the text is cut close to that length and ends
        // with the note line.
        const QString cut = pageText(QStringLiteral("<p>xxxxxxxxx ").repeated(100).repeated(4000));
        QVERIFY(cut.size() < MaxText + 100);
        QVERIFY(cut.endsWith(note));
        const QString shortLines = pageText(QStringLiteral("x<br>").repeated(200000));
        // 200,000 short lines are cut to MaxTextLines, and the note adds one more line break.
        QCOMPARE(shortLines.count(u'\n'), MaxTextLines + 1);
        QVERIFY(shortLines.endsWith(note));
    }

    void anOwnPictureIsDecodedOnce()
    {
        QVERIFY(QFile::exists(OwnPicture));
        SealedTextDocument document;
        const QUrl url(QStringLiteral("qrc") + OwnPicture);
        const QImage first = document.resource(QTextDocument::ImageResource, url).value<QImage>();
        const QImage again = document.resource(QTextDocument::ImageResource, url).value<QImage>();
        QVERIFY(!first.isNull());
        // Asking twice for the same resource returns images with the same cacheKey, so the picture
        // is decoded only once.
        QCOMPARE(again.cacheKey(), first.cacheKey());
    }
};

QTEST_MAIN(PageShape)
#include "tst_pageshape.moc"

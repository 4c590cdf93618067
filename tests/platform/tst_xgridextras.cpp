// What the user meets beyond the cells: the HTML pieces, copying to the clipboard, the in-place
// editor with its pick list, and the hints of cut-off cells.
#include "textrecorder.h"
#include "xgridfixture.h"
#include "platform/ui/gridcopy.h"
#include "platform/ui/inethelper.h"
#include "platform/ui/xgriddelegate.h"
#include "support/fixedclock.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

// Takes the string by value and turns every LF into CR LF, so expected HTML written as a raw
// literal with plain line breaks can be compared with copy output, which ends its lines with CR
// LF.
QString crlf(QString s)
{
    return s.replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

// A grid of two text columns with a fixed font, palette and widths, so copies are exact.
struct CopyFixture
{
    // The empty name in the second row checks how a blank cell is copied. The markup, ampersand
    // and quotes in the third row check escaping, which copyText leaves alone and copyHtml turns
    // into entities.
    TextTable t{{"Nafn", "Vekt"}, {{"Þórður", "12"}, {"", "3"}, {"<b>&\"x\"", "1"}}};
    XDBGrid grid;

    // Each palette colour set here shows up in the expected HTML. Base gives the cell background
    // FFFFFF, Text gives the cell font colour 000000, Button gives the title background C0C0C0,
    // and ButtonText gives the title font colour 102030.
    CopyFixture()
    {
        grid.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        QPalette p = grid.palette();
        p.setColor(QPalette::Base, QColor(0xff, 0xff, 0xff));
        p.setColor(QPalette::Text, QColor(0, 0, 0));
        p.setColor(QPalette::Button, QColor(0xc0, 0xc0, 0xc0));
        p.setColor(QPalette::ButtonText, QColor(0x10, 0x20, 0x30));
        grid.setPalette(p);
        grid.setModel(t.model.get());
        // Column 1's setup carries the width 50, the right alignment and the FFFFE0 background
        // that copyHtml must put on its data cells. Column 0 only gets a width, 80, through the
        // view, and keeps the palette background.
        XGridColumn kg = grid.columnSetup(1);
        kg.width = 50;
        kg.alignment = Qt::AlignRight;
        kg.color = QColor(0xff, 0xff, 0xe0);
        grid.setColumnSetup(1, kg);
        grid.setColumnWidth(0, 80);
    }
};

// A mouse move over the cells, sent straight to them: the pointer of the test platform follows
// windows that show and hide under it (the hint itself), which a test must not depend on.
void moveTo(XDBGrid &grid, const QPoint &pos)
{
    // The global position is mapped from the viewport point, so the event agrees with where the
    // cell sits on screen even though the real pointer never moves.
    QMouseEvent move(QEvent::MouseMove, pos, grid.viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &move);
}

// The text drawn in one column of the grid's cells, pieces joined in the order they stand.
QString shownInColumn(const QList<DrawnText> &drawn, const XDBGrid &grid, int column)
{
    // A piece belongs to the column when its start x lies in the half-open range from the column's
    // left edge to left plus width. With the column at 80 and width 50, pieces starting at 85 and
    // 129 are kept and one at 130 is not.
    const int left = grid.columnViewportPosition(column);
    QList<DrawnText> in;
    for (const DrawnText &d : drawn)
        if (d.at.x() >= left && d.at.x() < left + grid.columnWidth(column))
            in << d;
    // Sorting by x makes the joined text follow on-screen order rather than the order in which the
    // pieces were recorded.
    std::sort(in.begin(), in.end(), [](const DrawnText &a, const DrawnText &b) { return a.at.x() < b.at.x(); });
    QString text;
    for (const DrawnText &d : std::as_const(in))
        text += d.text;
    return text;
}

// This is the font tag copyHtml writes before every data cell's text for the fixture's 9-point
// font and black Text colour. Size code 2 fits between the 8-point code 1 and the 10-point code 2
// seen in htmlFontWrap.
const char *const kFont = R"(<font face="DejaVu Sans" size="2" color="#000000">)";

} // namespace

// Each private slot is one Qt Test case. A slot ending in _data fills the rows that QFETCH and
// QTEST read in the slot of the same name.
class TestXGridExtras : public QObject
{
    Q_OBJECT

private slots:
    void colorToHtmlHex();
    void htmlEntities_data();
    void htmlEntities();
    void htmlFontWrap_data();
    void htmlFontWrap();
    void cfHtmlHeaderCountsBytes();
    void copyText();
    void copyHtml();
    void copyGridPutsTextAndHtml();
    void copySelectedTakesSelectedHeldRows();
    void pickListSearch();
    void editorStyles_data();
    void editorStyles();
    void pickListEscapeAndEnter();
    void lookupColumnShowsCaptionsAndStoresValues();
    void lookupListStoresTheKeyField();
    void hintPlacement_data();
    void hintPlacement();
    void hintClearOfPointer_data();
    void hintClearOfPointer();
    void hintForCutOffCell();
    void hintAtTheScreenEdge();
    void autofitLeavesNoTextCut_data();
    void autofitLeavesNoTextCut();
    void autofitOfAnEmptyGrid_data();
    void autofitOfAnEmptyGrid();
    void titleHintExactlyWhenCut_data();
    void titleHintExactlyWhenCut();

private:
    // Opens the in-place editor on one cell and returns it, or null when the grid made none.
    TxGridInplaceEdit *openEditor(XDBGrid &grid, const QModelIndex &index);
};

// The hex digits come out in upper case with no leading '#'. An invalid QColor gives six zeros
// rather than failing.
void TestXGridExtras::colorToHtmlHex()
{
    QCOMPARE(ColorToHtmlHex(QColor(0x12, 0xab, 0xff)), QStringLiteral("12ABFF"));
    QCOMPARE(ColorToHtmlHex(QColor()), QStringLiteral("000000"));
}

void TestXGridExtras::htmlEntities_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    // Characters from U+00C0 to U+00FF get named entities, with × (U+00D7) and ÷ (U+00F7) left as
    // they are. Characters outside that range, such as € or ¿ (U+00BF), also stay. Escaping of <,
    // >, & and quotes runs first, which is why the existing "&amp;" becomes "&amp;amp;".
    QTest::newRow("Faroese letters") << "Þórshavn ð Ø á" << "&THORN;&oacute;rshavn &eth; &Oslash; &aacute;";
    QTest::newRow("markup is escaped first") << "<b>&amp;\"x\"</b>" << "&lt;b&gt;&amp;amp;&quot;x&quot;&lt;/b&gt;";
    QTest::newRow("times, divide and others stay") << "2×3÷1 € ¿" << "2×3÷1 € ¿";
    QTest::newRow("the ends of the range") << "Àÿ" << "&Agrave;&yuml;";
}

void TestXGridExtras::htmlEntities()
{
    QFETCH(QString, text);
    // QTEST compares the result with the "html" column of the current data row.
    QTEST(HtmlEntities(text), "html");
}

void TestXGridExtras::htmlFontWrap_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italicUnderline");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    // The rows pin the point-to-size-code steps: 8→1, 10→2, 12→3, 14→4, 20→5, 28→7, 29→8. Empty
    // text is written as &nbsp; so the font tag is never empty. Underline wraps italic, which
    // wraps bold.
    QTest::newRow("bold 10 points") << 10 << true << false << "x"
                                    << R"(<font face="Arial" size="2" color="#FF0000"><b>x</b></font>)";
    QTest::newRow("empty text") << 8 << false << false << ""
                                << R"(<font face="Arial" size="1" color="#FF0000">&nbsp;</font>)";
    QTest::newRow("all three, 12 points") << 12 << true << true << "y"
                                          << R"(<font face="Arial" size="3" color="#FF0000"><u><i><b>y</b></i></u></font>)";
    QTest::newRow("14 points") << 14 << false << false << "z" << R"(<font face="Arial" size="4" color="#FF0000">z</font>)";
    QTest::newRow("20 points") << 20 << false << false << "z" << R"(<font face="Arial" size="5" color="#FF0000">z</font>)";
    QTest::newRow("28 points") << 28 << false << false << "z" << R"(<font face="Arial" size="7" color="#FF0000">z</font>)";
    QTest::newRow("29 points") << 29 << false << false << "z" << R"(<font face="Arial" size="8" color="#FF0000">z</font>)";
}

void TestXGridExtras::htmlFontWrap()
{
    QFETCH(int, points);
    QFETCH(bool, bold);
    QFETCH(bool, italicUnderline);
    QFETCH(QString, text);
    QFont f(QStringLiteral("Arial"), points);
    f.setBold(bold);
    f.setItalic(italicUnderline);
    f.setUnderline(italicUnderline);
    QTEST(HtmlFontWrap(text, f, Qt::red), "html");
    // A negative size gets the same code as the largest row, 29 points.
    QCOMPARE(HtmlFontSizeCode(-12), QStringLiteral("8")); // a font sized in pixels
}

void TestXGridExtras::cfHtmlHeaderCountsBytes()
{
    // € takes three bytes in UTF-8 and ð takes two, so the offsets only agree with the data if the
    // header counts bytes and not characters.
    const QByteArray html = QStringLiteral("<html>€<!--StartFragment--><table>ð</table><!--EndFragment--></html>").toUtf8();
    const QByteArray header = MakeCfHtmlHeader(html);
    // All offsets are ten zero-padded digits, so the header has a fixed length of 107 bytes. The
    // HTML therefore starts right after it, at byte 107.
    QCOMPARE(header.size(), 107);
    QVERIFY(header.startsWith("Version:1.0\r\nStartHTML:0000000107\r\n"));
    const QByteArray all = header + html;
    // Reads the ten digits that follow a field name in the header and turns them into a number.
    const auto number = [&header](const char *name) {
        const qsizetype at = header.indexOf(name) + qstrlen(name);
        return header.mid(at, 10).toInt();
    };
    // EndHTML must be the length of header plus HTML. The two fragment offsets must cut out
    // exactly the table between the StartFragment and EndFragment markers.
    QCOMPARE(number("EndHTML:"), all.size());
    const int start = number("StartFragment:");
    const int end = number("EndFragment:");
    QCOMPARE(all.mid(start, end - start), QStringLiteral("<table>ð</table>").toUtf8());
}

void TestXGridExtras::copyText()
{
    CopyFixture f;
    const QList<int> rows{0, 1, 2};
    // Columns are joined by a tab and every row ends in CR LF, the last one included. The title
    // row comes first, and cell text is copied raw. After titles are switched off and column 0 is
    // hidden, only column 1's values remain.
    QCOMPARE(f.grid.copyText(rows), QStringLiteral("Nafn\tVekt\r\nÞórður\t12\r\n\t3\r\n<b>&\"x\"\t1\r\n"));
    f.grid.CopyTitles = false;
    f.grid.setColumnHidden(0, true);
    QCOMPARE(f.grid.copyText(rows), QStringLiteral("12\r\n3\r\n1\r\n"));
}

void TestXGridExtras::copyHtml()
{
    CopyFixture f;
    // Title cells use the Button background and the ButtonText font colour. Data cells take the
    // left alignment and Base background by default, or column 1's right alignment and own colour.
    const QString title = QStringLiteral(R"(<font face="DejaVu Sans" size="2" color="#102030">)");
    const QString cell0 = QStringLiteral(R"(<td width="80" nowrap align="left"  bgcolor="#FFFFFF">)") + kFont;
    const QString cell1 = QStringLiteral(R"(<td width="50" nowrap align="right"  bgcolor="#FFFFE0">)") + kFont;
    // {T}, {C0} and {C1} are filled in after the CR LF conversion. In the title row every cell is
    // aligned left, the right-aligned column too. The empty name becomes &nbsp; and the markup row
    // is escaped.
    const QString expected = crlf(QStringLiteral(R"(<html>
<head>
<meta http-equiv=Content-Type content="text/html">
<meta name=Generator content="Trivex Grid copy">
<title>Trivex -  Simple HTML table</title>
</head>
<body>
<!--StartFragment-->
<table border="1" width="128" cellspacing="0" cellpadding="0">
<tr><td width="80" nowrap  align="left"  bgcolor="#C0C0C0">{T}Nafn</font></td><td width="50" nowrap  align="left"  bgcolor="#C0C0C0">{T}Vekt</font></td></tr>
<tr>
{C0}&THORN;&oacute;r&eth;ur</font></td>{C1}12</font></td>
</tr>


<tr>
{C0}&nbsp;</font></td>{C1}3</font></td>
</tr>


<tr>
{C0}&lt;b&gt;&amp;&quot;x&quot;</font></td>{C1}1</font></td>
</tr>


</table>
<!--EndFragment-->
</body>
</html>
)"))
                                 .replace("{T}", title)
                                 .replace("{C0}", cell0)
                                 .replace("{C1}", cell1);
    // The braced list selects rows 0 to 2, the whole table.
    QCOMPARE(f.grid.copyHtml({0, 1, 2}), expected);
}

void TestXGridExtras::copyGridPutsTextAndHtml()
{
    CopyFixture f;
    // A current cell is set before copying, so the test can check afterwards that CopyGrid leaves
    // it in place and removes any override cursor it set.
    f.grid.setCurrentIndex(f.t.model->index(1, 1));
    // With the default flags, CopyGrid puts both the text and the HTML form of every row on the
    // clipboard.
    f.grid.CopyGrid();
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime);
    QCOMPARE(mime->text(), f.grid.copyText({0, 1, 2}));
    QCOMPARE(mime->html(), f.grid.copyHtml({0, 1, 2}));
    QVERIFY(!mime->data(QStringLiteral("text/html")).contains("StartHTML")); // no Windows header here
    QCOMPARE(f.grid.currentIndex(), f.t.model->index(1, 1));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    // With only CopyText in the flags, the clipboard gets no HTML part.
    f.grid.CopyFlags = XDBGrid::CopyText;
    f.grid.CopyGrid();
    QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasHtml());
}

void TestXGridExtras::copySelectedTakesSelectedHeldRows()
{
    CopyFixture f;
    // Row 2 is selected before row 0, yet the copy lists row 0 first, so rows follow grid order
    // and not selection order. Row 1 is left out because it was never selected.
    f.grid.resize(300, 300);
    f.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    f.grid.selectionModel()->select(f.t.model->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f.grid.selectionModel()->select(f.t.model->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f.grid.CopySelected();
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->text(),
             QStringLiteral("Nafn\tVekt\r\nÞórður\t12\r\n<b>&\"x\"\t1\r\n"));
}

void TestXGridExtras::pickListSearch()
{
    // The list's incremental search reads this clock. The test shows that a 1.9 s gap between keys
    // extends the search text and a 2.1 s gap starts it over.
    FixedClock clock(QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
    QWidget owner;
    TxPopupListbox list(&owner);
    list.addItems({"banana", "Apple", "alpha", "almond", "beta"});
    const auto type = [&list](char c) { QTest::keyClick(&list, c); };
    type('a');
    // Among the items that start with "a", the first in list order wins, so "Apple" is chosen
    // before "alpha".
    QCOMPARE(list.currentItem()->text(), QStringLiteral("Apple")); // case does not matter
    clock.set(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 1, 900)));
    type('l');
    QCOMPARE(list.currentItem()->text(), QStringLiteral("alpha"));
    QCOMPARE(list.searchText(), QStringLiteral("al"));
    clock.set(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 4)));
    type('b');
    QCOMPARE(list.searchText(), QStringLiteral("b"));
    QCOMPARE(list.currentItem()->text(), QStringLiteral("banana"));
    // No time passes, so the search text grows to "be" and moves past "banana" to "beta".
    type('e');
    QCOMPARE(list.currentItem()->text(), QStringLiteral("beta"));
    // A single Backspace empties the search text even though it held two characters.
    QTest::keyClick(&list, Qt::Key_Backspace);
    QCOMPARE(list.searchText(), QString());
    // An unmatched search keeps the item where it was; the text stops growing at 32 characters.
    for (int i = 0; i < 40; ++i)
        type('z');
    // There are 40 presses, and none matches anything.
    QCOMPARE(list.searchText().size(), 32);
    QCOMPARE(list.currentItem()->text(), QStringLiteral("beta"));
}

TxGridInplaceEdit *TestXGridExtras::openEditor(XDBGrid &grid, const QModelIndex &index)
{
    // Closed editors wait for deferred deletion. Flushing them first keeps findChild from
    // returning an old editor instead of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // editors closed before
    grid.setFocus();
    grid.setCurrentIndex(index);
    // findChild returns the first TxGridInplaceEdit child of the grid, or null if edit opened
    // none.
    grid.edit(index);
    return grid.findChild<TxGridInplaceEdit *>();
}

void TestXGridExtras::editorStyles_data()
{
    QTest::addColumn<QStringList>("pickList");
    QTest::addColumn<int>("buttonStyle");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("style");
    // The style codes, by row name, are 0 for plain, 1 for an ellipsis button and 2 for a pick
    // list. A pick list on a read-only column, or with NoButton, falls back to 0. A list starting
    // with the XLOOKUP keyword still gives a pick list.
    QTest::newRow("plain") << QStringList{} << int(XGridColumn::Auto) << false << 0;
    QTest::newRow("ellipsis") << QStringList{} << int(XGridColumn::Ellipsis) << false << 1;
    QTest::newRow("pick list") << QStringList{"a", "b"} << int(XGridColumn::Auto) << false << 2;
    QTest::newRow("pick list on a read-only column") << QStringList{"a"} << int(XGridColumn::Auto) << true << 0;
    QTest::newRow("pick list without a button") << QStringList{"a"} << int(XGridColumn::NoButton) << false << 0;
    QTest::newRow("lookup keyword gives a pick list of captions") << QStringList{"XLOOKUP", "Ja=1"}
                                                                  << int(XGridColumn::Auto) << false << 2;
}

void TestXGridExtras::editorStyles()
{
    QFETCH(QStringList, pickList);
    QFETCH(int, buttonStyle);
    QFETCH(bool, readOnly);
    TextTable t({"A"}, {{"1"}});
    XDBGrid grid;
    grid.resize(300, 200);
    grid.setModel(t.model.get());
    XGridColumn c = grid.columnSetup(0);
    c.pickList = pickList;
    c.buttonStyle = XGridColumn::ButtonStyle(buttonStyle);
    c.readOnly = readOnly;
    grid.setColumnSetup(0, c);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    TxGridInplaceEdit *editor = openEditor(grid, t.model->index(0, 0));
    QVERIFY(editor);
    QTEST(editor->EditStyle(), "style");
    QCOMPARE(editor->isReadOnly(), readOnly);
    // Only style 0 has no button area.
    QCOMPARE(editor->buttonRect().isEmpty(), editor->EditStyle() == 0);
    // With the ellipsis style, Ctrl+Return and a click on the button each emit editButtonClick
    // with the edited cell's index, two signals in all.
    if (editor->EditStyle() == 1) {
        QSignalSpy clicks(&grid, &XDBGrid::editButtonClick);
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, editor->buttonRect().center());
        QCOMPARE(clicks.size(), 2);
        QCOMPARE(clicks.first().first().toModelIndex(), t.model->index(0, 0));
    }
}

void TestXGridExtras::pickListEscapeAndEnter()
{
    TextTable t({"Land"}, {{"Ísland"}});
    XDBGrid grid;
    grid.resize(300, 200);
    grid.setModel(t.model.get());
    XGridColumn c = grid.columnSetup(0);
    c.pickList = {"Føroyar", "Ísland", "Grønland"};
    grid.setColumnSetup(0, c);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    TxGridInplaceEdit *editor = openEditor(grid, t.model->index(0, 0));
    QVERIFY(editor);
    // Alt+Down opens the pick list.
    QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
    QVERIFY(editor->listVisible());
    QCOMPARE(editor->list()->currentItem()->text(), QStringLiteral("Ísland")); // opens on the value now
    // The list opens at least as wide as the editor and in global coordinates below its bottom
    // edge.
    QVERIFY(editor->list()->width() >= editor->width());
    QVERIFY(editor->list()->y() >= editor->mapToGlobal(QPoint(0, editor->height())).y());
    QTest::keyClick(editor, Qt::Key_Down); // passed to the list
    QCOMPARE(editor->list()->currentItem()->text(), QStringLiteral("Grønland"));
    // Escape closes only the list. The editor text and the stored value stay "Ísland" even though
    // the list's current item had moved to "Grønland".
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(!editor->listVisible());
    QVERIFY(grid.editorMode()); // the editor stays
    QCOMPARE(editor->text(), QStringLiteral("Ísland"));
    QCOMPARE(t.table.value(0, 0).toString(), QStringLiteral("Ísland"));

    QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(editor, 'f'); // searches the list
    QCOMPARE(editor->list()->currentItem()->text(), QStringLiteral("Føroyar"));
    // Return on an open list stores the chosen item in the model at once and closes the list.
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(!editor->listVisible());
    QCOMPARE(t.table.value(0, 0).toString(), QStringLiteral("Føroyar"));
    QCOMPARE(grid.currentIndex(), t.model->index(0, 0)); // Enter on the list is not Enter-as-Tab
}

void TestXGridExtras::lookupColumnShowsCaptionsAndStoresValues()
{
    // After XLOOKUP, each entry is a caption, an '=', and the value that is stored. The cell
    // holding 1 shows "UK", and 7 matches no entry.
    TextTable t({"Land"}, {{"1"}, {"7"}});
    XDBGrid grid;
    grid.resize(300, 200);
    grid.setModel(t.model.get());
    XGridColumn c = grid.columnSetup(0);
    c.pickList = {"XLOOKUP", "EU=0", "UK=1", "Japan=2"};
    grid.setColumnSetup(0, c);
    QCOMPARE(grid.cellText(0, 0), QStringLiteral("UK"));
    QCOMPARE(grid.cellText(1, 0), QString()); // a value without a caption shows nothing
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    TxGridInplaceEdit *editor = openEditor(grid, t.model->index(0, 0));
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("UK"));
    // Typing a caption stores its value, so "Japan" becomes 2. A caption that is not in the list
    // leaves the stored 2 as it was. copyText also writes the caption and not the stored value.
    editor->setText(QStringLiteral("Japan"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(t.table.value(0, 0).toString(), QStringLiteral("2"));
    editor = openEditor(grid, t.model->index(0, 0));
    editor->setText(QStringLiteral("Kina")); // no such caption: nothing stored
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(t.table.value(0, 0).toString(), QStringLiteral("2"));
    QCOMPARE(grid.copyText({0}), QStringLiteral("Land\r\nJapan\r\n"));
}

void TestXGridExtras::lookupListStoresTheKeyField()
{
    // The shown importer name comes with its key; the list offers the importers and stores the key.
    TextTable importers({"Id", "Name"}, {{"7", "Fiskur Ltd"}, {"9", "Havið A/S"}});
    // Column 1 shows the importer name and column 0 holds its key. The lookup maps importers'
    // column 0 (key) to column 1 (name) and writes the chosen key into the field named ImporterId.
    TextTable t({"ImporterId", "Importer"}, {{"7", "Fiskur Ltd"}});
    XDBGrid grid;
    grid.resize(400, 200);
    grid.setModel(t.model.get());
    XGridColumn c = grid.columnSetup(1);
    c.lookupSource = importers.model.get();
    c.lookupKeyColumn = 0;
    c.lookupResultColumn = 1;
    c.lookupKeyField = QStringLiteral("ImporterId");
    grid.setColumnSetup(1, c);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    TxGridInplaceEdit *editor = openEditor(grid, t.model->index(0, 1));
    QVERIFY(editor);
    // A lookup source with a key field gives the LookupList style.
    QCOMPARE(editor->EditStyle(), int(TxGridInplaceEdit::LookupList));
    // The button opens the list on the record's key; letting go on an item picks it.
    QTest::mousePress(editor, Qt::LeftButton, Qt::NoModifier, editor->buttonRect().center());
    QVERIFY(editor->listVisible());
    QCOMPARE(editor->list()->currentItem()->text(), QStringLiteral("Fiskur Ltd"));
    // Down moves from "Fiskur Ltd" to "Havið A/S", whose key is 9. That 9 lands in column 0.
    QTest::keyClick(editor, Qt::Key_Down);
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(!editor->listVisible());
    QCOMPARE(t.table.value(0, 0).toString(), QStringLiteral("9"));
    QCOMPARE(t.table.value(0, 1).toString(), QStringLiteral("Fiskur Ltd")); // the shown field is not written

    // With the key field read-only in the grid the column edits as plain text.
    XGridColumn key = grid.columnSetup(0);
    key.readOnly = true;
    grid.setColumnSetup(0, key);
    // Both the key column and the whole grid are read-only before the editor is opened again.
    grid.ReadOnly = true;
    // Escape closes the current editor first, so openEditor finds only the new one.
    QTest::keyClick(editor, Qt::Key_Escape);
    editor = openEditor(grid, t.model->index(0, 1));
    QVERIFY(editor);
    QCOMPARE(editor->EditStyle(), int(TxGridInplaceEdit::Simple));
}

void TestXGridExtras::hintPlacement_data()
{
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<QRect>("hint");
    const QSize screen(800, 600);
    // The hint is 120×20 and its natural place is the cell point plus (2, 6). On the right edge,
    // 750+2+120 exceeds 800, so left becomes 800−120 = 680. At the bottom, 590+6+20 exceeds 600,
    // so top becomes 600−20 = 580.
    QTest::newRow("room enough: 2 right, 6 below") << QPoint(100, 100) << QRect(102, 106, 120, 20);
    QTest::newRow("past the right edge: moved left") << QPoint(750, 100) << QRect(680, 106, 120, 20);
    QTest::newRow("past the bottom: moved up") << QPoint(100, 590) << QRect(102, 580, 120, 20);
    QTest::newRow("bottom-right corner") << QPoint(790, 595) << QRect(680, 580, 120, 20);
}

void TestXGridExtras::hintPlacement()
{
    QFETCH(QPoint, cell);
    // placeHint takes the hint size, the cell point and the screen size, and returns the hint's
    // rectangle.
    QTEST(XDBGrid::placeHint(QSize(120, 20), cell, QSize(800, 600)), "hint");
}

void TestXGridExtras::hintClearOfPointer_data()
{
    QTest::addColumn<QRect>("placed");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("hint");
    // If the pointer lies outside the placed rectangle, the rectangle is returned unchanged.
    // Pointer (130,110) lies inside, so top moves to 110+20 = 130. At pointer y 590 there is no
    // room below, so top becomes 567, which is 23 above the pointer for this 20-high hint.
    QTest::newRow("pointer elsewhere: where it was") << QRect(102, 106, 120, 20) << QPoint(90, 100)
                                                    << QRect(102, 106, 120, 20);
    QTest::newRow("pointer on it: below the arrow") << QRect(102, 106, 120, 20) << QPoint(130, 110)
                                                   << QRect(102, 130, 120, 20);
    QTest::newRow("no room below: above the pointer") << QRect(102, 580, 120, 20) << QPoint(130, 590)
                                                     << QRect(102, 567, 120, 20);
}

void TestXGridExtras::hintClearOfPointer()
{
    QFETCH(QRect, placed);
    QFETCH(QPoint, pointer);
    const QRect hint = XDBGrid::clearOfPointer(placed, pointer, QSize(800, 600));
    QTEST(hint, "hint");
    // Whatever the case, the result never covers the pointer.
    QVERIFY(!hint.contains(pointer));
}

void TestXGridExtras::hintForCutOffCell()
{
    TextTable t({"A", "B"}, {{"Ein sera long tekstur her", "stutt"}});
    XDBGrid grid;
    // Short show and hide pauses keep the QTRY waits below brief.
    grid.hintPause = 30;
    grid.hintHidePause = 60;
    grid.resize(400, 200);
    grid.setModel(t.model.get());
    grid.setColumnWidth(0, 60);
    grid.setColumnWidth(1, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QRect cell = grid.visualRect(t.model->index(0, 0));
    moveTo(grid, cell.center());
    QVERIFY(grid.hintPending());
    QCOMPARE(grid.hintText(), QStringLiteral("Ein sera long tekstur her"));
    // hintCell reports (1, 1) for model cell (0, 0).
    QCOMPARE(grid.hintCell(), QPoint(1, 1));
    QVERIFY(!grid.hintWindow()->isVisible()); // only after the pause
    QTRY_VERIFY(grid.hintWindow()->isVisible());
    QCOMPARE(grid.hintWindow()->geometry(), grid.hintRect());
    // The shown hint sits at the cell's global top-left plus (2, 6), the same offset placeHint
    // uses.
    QCOMPARE(grid.hintRect().topLeft(), grid.viewport()->mapToGlobal(cell.topLeft()) + QPoint(2, 6));
    // The hint is no wider than the column's hintMaxWidth, so long text wraps or is cut inside
    // that limit.
    QVERIFY(grid.hintRect().width() <= grid.columnInfo(0).hintMaxWidth);
    QTRY_VERIFY(!grid.hintWindow()->isVisible()); // and gone after the hide pause

    // A cell wide enough gets none; moving there cancels the old one.
    moveTo(grid, grid.visualRect(t.model->index(0, 1)).center());
    QVERIFY(!grid.hintPending());
    // Switched off through the flags, no hint is prepared.
    grid.SetGridFlags(grid.gridFlags() & ~int(XDBGrid::CellHints));
    moveTo(grid, cell.center());
    QVERIFY(!grid.hintPending());
    // Leaving the grid frees the window.
    grid.SetGridFlags(235);
    moveTo(grid, cell.center() + QPoint(1, 0));
    QVERIFY(grid.hintWindow());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&grid, &leave);
    // A Leave event on the grid deletes the hint window and drops the pending hint.
    QVERIFY(!grid.hintWindow());
    QVERIFY(!grid.hintPending());
}

void TestXGridExtras::hintAtTheScreenEdge()
{
    TextTable t({"A"}, {{"Ein sera long tekstur sum ikki kemst fyri"}});
    XDBGrid grid;
    grid.setModel(t.model.get());
    grid.setColumnWidth(0, 60);
    const QRect screen = grid.screen()->geometry();
    // The grid sits in the screen's bottom-right corner, so the hint's natural spot would run off
    // the screen. It must be kept inside by moving it left or up.
    grid.setGeometry(screen.right() - 150, screen.bottom() - 80, 150, 80);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    moveTo(grid, grid.visualRect(t.model->index(0, 0)).center());
    QVERIFY(grid.hintPending());
    QVERIFY(screen.contains(grid.hintRect()));
    const QRect cell = grid.visualRect(t.model->index(0, 0));
    const QPoint natural = grid.viewport()->mapToGlobal(cell.topLeft()) + QPoint(2, 6);
    QVERIFY(grid.hintRect().left() < natural.x() || grid.hintRect().top() < natural.y());
}

void TestXGridExtras::autofitLeavesNoTextCut_data()
{
    QTest::addColumn<QFont>("font");
    // Builds a font from family, point size, bold and italic.
    const auto font = [](const char *family, int points, bool bold, bool italic) {
        QFont f(QString::fromLatin1(family), points);
        f.setBold(bold);
        f.setItalic(italic);
        return f;
    };
    QTest::newRow("DejaVu Sans 9") << font("DejaVu Sans", 9, false, false);
    QTest::newRow("DejaVu Sans 12 bold") << font("DejaVu Sans", 12, true, false);
    QTest::newRow("DejaVu Sans Mono 10") << font("DejaVu Sans Mono", 10, false, false);
    QTest::newRow("Liberation Sans 8") << font("Liberation Sans", 8, false, false);
    QTest::newRow("Liberation Serif 11 italic") << font("Liberation Serif", 11, false, true);
    QTest::newRow("Liberation Sans 16 bold italic") << font("Liberation Sans", 16, true, true);
}

// Each text in a column of its own, in the column's font; "Sjálvv. teigastødd" must leave every
// one drawn whole with no hint, at the width the cell needs (or its title, if more) plus 4; at the
// cell's need it is still whole, and one pixel less must cut it and offer the hint.
void TestXGridExtras::autofitLeavesNoTextCut()
{
    QFETCH(QFont, font);
    // The texts mix very wide (W) and very narrow (i) glyphs, accented and non-ASCII letters,
    // digits and punctuation. This makes measuring errors show up in at least one font.
    const QStringList texts = {QStringLiteral("31-12-2026"), QStringLiteral("01-01-2027 14:05"),
                               QStringLiteral("Þórður á Lakjuni"), QStringLiteral("Guðrun Ólavsdóttir Jacobsen"),
                               QStringLiteral("WWWWWWWWWW"), QStringLiteral("iiiiiiiiii"),
                               QStringLiteral("Æðuvík & Ærø"), QStringLiteral("12.345,67")};
    QStringList fields;
    for (qsizetype i = 0; i < texts.size(); ++i)
        fields << QStringLiteral("F%1").arg(i);
    TextTable t(fields, {texts});
    XDBGrid grid;
    grid.hintPause = 60000; // only whether a hint is offered counts here
    grid.setModel(t.model.get());
    for (int c = 0; c < texts.size(); ++c) {
        XGridColumn setup = grid.columnSetup(c);
        setup.font = font;
        setup.fontSet = true;
        // Each column starts 20 pixels wide, so every text is cut before autofit.
        setup.width = 20;
        grid.setColumnSetup(c, setup);
    }
    // The window is wide enough that all eight columns fit and are painted after autofit.
    grid.resize(3000, 120);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QAction *autofit = nullptr;
    // The autofit action is found by its data tag 3. The loop below checks every column, not only
    // column 2.
    for (QAction *a : grid.BuildColumnMenu(2)->actions())
        if (a->data().toInt() == 3)
            autofit = a;
    QVERIFY(autofit);
    QCOMPARE(autofit->text(), QStringLiteral("Sjálvv. teigastødd"));
    autofit->trigger();

    for (int c = 0; c < texts.size(); ++c) {
        const QPoint cell = grid.visualRect(t.model->index(0, c)).center();
        QCOMPARE(shownInColumn(TextRecorder::drawnBy(grid.viewport()), grid, c), texts.at(c));
        const int fitted = grid.columnWidth(c);
        const int need = grid.cellWidthNeeded(0, c);
        // The fitted width is the larger of cell need and title need, plus 4. A cell needing 70
        // under a 30-pixel title gets 74.
        QCOMPARE(fitted, qMax(need, grid.titleWidthNeeded(c)) + 4);
        // At exactly the cell's need, the text is still drawn whole and hovering offers no hint.
        grid.setColumnWidth(c, need);
        QCOMPARE(shownInColumn(TextRecorder::drawnBy(grid.viewport()), grid, c), texts.at(c));
        moveTo(grid, cell);
        QVERIFY2(!grid.hintPending(), qPrintable(texts.at(c)));

        // One pixel less must draw a shortened text ending in an ellipsis (U+2026), and hovering
        // offers the full text as a hint.
        grid.setColumnWidth(c, need - 1);
        const QString cut = shownInColumn(TextRecorder::drawnBy(grid.viewport()), grid, c);
        QVERIFY2(cut != texts.at(c) && cut.endsWith(QChar(0x2026)), qPrintable(cut));
        moveTo(grid, cell + QPoint(0, 1));
        QVERIFY2(grid.hintPending(), qPrintable(texts.at(c)));
        QCOMPARE(grid.hintText(), texts.at(c));
        // The fitted width is restored so later columns are measured with the same layout autofit
        // produced.
        grid.setColumnWidth(c, fitted);
    }
}

// A grid without rows, as the certificate editor's grids start for a new certificate: autofit by
// the menu and by Shift and a title click gives a text column its title's width plus 4, a check box
// 16 + 4, and never a column under the width a user can take with the mouse; "Vís allar teigar"
// brings back a column left too narrow to see.
void TestXGridExtras::autofitOfAnEmptyGrid_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("pickList");
    QTest::addColumn<bool>("byShiftClick");
    // The check box rows expect a fixed 20, which is 16 + 4.
    QTest::addColumn<int>("expected"); // -1: the title's width plus 4; -2: grabbableWidth()
    for (const bool shift : {false, true}) {
        const char *how = shift ? "Shift and a title click" : "the menu";
        QTest::addRow("text column, %s", how) << QStringLiteral("Skip") << QStringList{} << shift << -1;
        QTest::addRow("long title, %s", how) << QStringLiteral("Avreiðingarstaður") << QStringList{} << shift << -1;
        if (!shift) // a title click on a column without a field does nothing
            QTest::addRow("column without a field, %s", how) << QString() << QStringList{} << shift << -2;
        QTest::addRow("check box, %s", how) << QStringLiteral("V") << QStringList{"XCHECKBOX", "J", "N"} << shift << 20;
    }
}

void TestXGridExtras::autofitOfAnEmptyGrid()
{
    QFETCH(QString, title);
    QFETCH(QStringList, pickList);
    QFETCH(bool, byShiftClick);
    QFETCH(int, expected);
    // The table has two columns and no rows.
    TextTable t({"A", "B"}, {});
    XDBGrid grid;
    grid.setModel(t.model.get());
    XGridColumn setup = grid.columnSetup(0);
    // An empty title in the data row means "clear the field name", which gives a column without a
    // field.
    if (title.isEmpty())
        setup.fieldName.clear();
    else
        setup.title = title;
    setup.pickList = pickList;
    setup.width = 150;
    grid.setColumnSetup(0, setup);
    // The column menu is built before menuItem reads actions from ColumnMenu().
    grid.BuildColumnMenu(2);
    grid.resize(500, 150);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The smallest width a user can drag to is more than 2 and at most 20 pixels.
    QVERIFY(grid.grabbableWidth() > 2 && grid.grabbableWidth() <= 20);
    if (expected == -1)
        expected = grid.titleWidthNeeded(0) + 4;
    else if (expected == -2)
        expected = grid.grabbableWidth();
    // Returns the first menu action carrying the given data tag, or null if none does.
    const auto menuItem = [&](int tag) {
        for (QAction *a : grid.ColumnMenu()->actions())
            if (a->data().toInt() == tag)
                return a;
        return static_cast<QAction *>(nullptr);
    };
    if (byShiftClick) {
        QHeaderView *titles = grid.horizontalHeader();
        // Shift is held while clicking 10 pixels into column 0's title section.
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          QPoint(titles->sectionViewportPosition(0) + 10, titles->height() / 2));
    } else {
        QCOMPARE(menuItem(3)->text(), QStringLiteral("Sjálvv. teigastødd"));
        menuItem(3)->trigger();
    }
    QCOMPARE(grid.columnWidth(0), expected);
    // Whichever way autofit was started, column 1 is fitted too, at least to its title width plus
    // 4.
    QVERIFY(grid.columnWidth(1) >= grid.titleWidthNeeded(1) + 4);

    // A column made too narrow elsewhere comes back with every column shown.
    grid.setColumnWidth(0, 0);
    grid.setColumnHidden(1, true);
    QCOMPARE(menuItem(7)->text(), QStringLiteral("Vís allar teigar"));
    menuItem(7)->trigger();
    QVERIFY(!grid.isColumnHidden(1));
    QCOMPARE(grid.columnWidth(0), expected);
}

void TestXGridExtras::titleHintExactlyWhenCut_data()
{
    QTest::addColumn<int>("glyphPosition");
    QTest::addColumn<QString>("title");
    for (const int position : {1, 2}) {
        for (const char *title : {"LicensValidTo", "Quantaty", "Tilknýt fakturanummar"})
            QTest::addRow("glyph position %d, %s", position, title) << position << QString::fromUtf8(title);
    }
}

void TestXGridExtras::titleHintExactlyWhenCut()
{
    QFETCH(int, glyphPosition);
    QFETCH(QString, title);
    TextTable t({"A", "B"}, {{"1", "2"}});
    XDBGrid grid;
    // The long pause means only whether a hint is pending counts, not whether it appears.
    grid.hintPause = 60000;
    grid.TitleGlyphPosition = glyphPosition;
    grid.setModel(t.model.get());
    XGridColumn setup = grid.columnSetup(0);
    setup.title = title;
    grid.setColumnSetup(0, setup);
    grid.resize(600, 150);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QHeaderView *titles = grid.horizontalHeader();
    // The point lies 10 pixels into column 0's title, halfway down the header.
    const QPoint inTitle(grid.columnViewportPosition(0) + 10, titles->height() / 2);
    // Joins the text pieces drawn on the header to the left of column 1's section, which gives
    // column 0's title as shown.
    const auto shown = [&] {
        QString text;
        for (const DrawnText &d : TextRecorder::drawnBy(titles->viewport()))
            if (d.at.x() < titles->sectionViewportPosition(1))
                text += d.text;
        return text;
    };
    const auto hoverTitle = [&](int dy) {
        // The header point is mapped into grid coordinates and passed to trackMouse directly, with
        // no mouse event.
        grid.trackMouse(titles->mapTo(&grid, inTitle + QPoint(0, dy)));
    };
    // At exactly the title's need, the title is drawn whole and there is no hint. One pixel less
    // cuts it, and hovering then offers the full title.
    grid.setColumnWidth(0, grid.titleWidthNeeded(0));
    QCOMPARE(shown(), title);
    hoverTitle(0);
    QVERIFY(!grid.hintPending());
    grid.setColumnWidth(0, grid.titleWidthNeeded(0) - 1);
    QVERIFY(shown() != title);
    hoverTitle(1);
    QVERIFY(grid.hintPending());
    QCOMPARE(grid.hintText(), title);
}

// QTEST_MAIN creates the application object and runs every slot. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestXGridExtras)
#include "tst_xgridextras.moc"

// The grid's core: column kinds, value changes by keys and clicks, the wheel, sort levels and
// title clicks, FitToGrid, the column menu, model resets and the upgrade of a form's table view.
#include "xgridfixture.h"
#include "platform/ui/xgriddelegate.h"
#include "support/testdoubles.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

// Lets the data-driven tables below carry Qt::KeyboardModifiers in a column and read it back with
// QFETCH.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// Starts from the grid's own setup for the column, so only the pick list changes and every other
// setting stays as the grid built it.
XGridColumn withPickList(const XDBGrid &grid, int column, const QStringList &pickList)
{
    XGridColumn c = grid.columnSetup(column);
    c.pickList = pickList;
    return c;
}

QPoint cellCentre(const XDBGrid &grid, int row, int column)
{
    // The point is in viewport coordinates, which is where mouse events for cells are sent.
    return grid.visualRect(grid.model()->index(row, column)).center();
}

} // namespace

class TestXDBGrid : public QObject
{
    Q_OBJECT

private slots:
    // A fresh prompter for each test function, dropped in cleanup, so answers set or prompts
    // recorded in one test never reach the next.
    void init() { m_prompter = std::make_unique<ScopedPrompter>(); }
    void cleanup() { m_prompter.reset(); }

    void keywords_data();
    void keywords();
    void radioCaptionWidths();
    void checkBoxKeys_data();
    void checkBoxKeys();
    void radioInput_data();
    void radioInput();
    void readOnlyColumnKeepsItsValue();
    void wheel_data();
    void wheel();
    void enterIsTab_data();
    void enterIsTab();
    void enterWithoutEnterAsTabMovesNothing();
    void refusedValueBehindAnErrorBoxKeepsTheEditor();
    void indicatorSelectsRows();
    void indicatorShowsEditing_data();
    void indicatorShowsEditing();
    void sortLevelsFromSql_data();
    void sortLevelsFromSql();
    void titleClicks_data();
    void titleClicks();
    void titleClickWithTheMouse();
    void titleDragMovesTheColumnWithoutSorting();
    void failingSortIsDropped();
    void sortThatNeverOpensReportsTheError();
    void modelWithoutSqlKeepsNoLevels();
    void fitToGrid_data();
    void fitToGrid();
    void columnMenuCaptions_data();
    void columnMenuCaptions();
    void columnMenuActions();
    void cornerOpensTheColumnMenu();
    void modelResetRebuildsDefaultColumns();
    void hotCellFollowsTheMouse();
    void upgradeReplacesTheTableView();

private:
    std::unique_ptr<ScopedPrompter> m_prompter;
};

void TestXDBGrid::keywords_data()
{
    QTest::addColumn<QStringList>("pickList");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("checkedUncheckedNull");
    QTest::addColumn<QStringList>("pickListAfter");

    // Kinds as these rows expect them: 0 no keyword, 1 check box, 2 radio, 3 radio with captions,
    // 4 lookup.
    QTest::newRow("check box J N") << QStringList{"XCHECKBOX", "J", "N"} << 1 << QStringList{} << QStringList{}
                                   << QStringList{"J", "N", ""} << QStringList{};
    // The first three lines after the keyword fill the checked, unchecked and null values.
    // Anything after them stays behind as the pick list, here just "rest".
    QTest::newRow("check box with null line") << QStringList{"XCHECKBOX", "J", "N", "x", "rest"} << 1
                                              << QStringList{} << QStringList{} << QStringList{"J", "N", "x"}
                                              << QStringList{"rest"};
    QTest::newRow("radio") << QStringList{"XRADIO", "1", "2", "3"} << 2 << QStringList{"1", "2", "3"}
                           << QStringList{} << QStringList{"", "", ""} << QStringList{};
    // Each line splits at '=' into caption and value: "Ja=1" gives caption Ja and value 1.
    QTest::newRow("radio with captions") << QStringList{"XRADIOCAPTION", "Ja=1", "Nei=0"} << 3
                                         << QStringList{"1", "0"} << QStringList{"Ja", "Nei"}
                                         << QStringList{"", "", ""} << QStringList{};
    // A line without '=' gives an empty caption and the whole line as its value. "Lið=a=b" splits
    // only at the first '=', so its value keeps "a=b". What is left as the pick list is the
    // captions.
    QTest::newRow("lookup, a line without =, a value with =")
        << QStringList{"XLOOKUP", "Ja=1", "bare", "Lið=a=b"} << 4 << QStringList{"1", "bare", "a=b"}
        << QStringList{"Ja", "", "Lið"} << QStringList{"", "", ""} << QStringList{"Ja", "", "Lið"};
    // Keywords match case by case, so a lower-case one leaves kind 0 and the list untouched.
    QTest::newRow("lower case is no keyword") << QStringList{"xcheckbox", "J"} << 0 << QStringList{}
                                              << QStringList{} << QStringList{"", "", ""}
                                              << QStringList{"xcheckbox", "J"};
    QTest::newRow("plain pick list") << QStringList{"Eitt", "Tvey"} << 0 << QStringList{} << QStringList{}
                                     << QStringList{"", "", ""} << QStringList{"Eitt", "Tvey"};
}

void TestXDBGrid::keywords()
{
    QFETCH(QStringList, pickList);
    TextTable t({"A"}, {{"x"}});
    XDBGrid grid;
    grid.setModel(t.model.get());
    grid.setColumnSetup(0, withPickList(grid, 0, pickList));
    const TxColumn &info = grid.columnInfo(0);
    QTEST(info.kind, "kind");
    QTEST(info.values, "values");
    QTEST(info.captions, "captions");
    QTEST((QStringList{info.checkedValue, info.uncheckedValue, info.nullAllowed}), "checkedUncheckedNull");
    QTEST(info.pickList, "pickListAfter");
    // With no sort field set, the column's field name is used.
    QCOMPARE(info.sortField, QStringLiteral("A"));
    QVERIFY(info.sortable);
    // The form's own setting is kept whole, so building the entries again gives the same.
    QCOMPARE(grid.columnSetup(0).pickList, pickList);
}

void TestXDBGrid::radioCaptionWidths()
{
    TextTable t({"A"}, {{"1"}});
    XDBGrid grid;
    grid.setModel(t.model.get());
    grid.setColumnSetup(0, withPickList(grid, 0, {"XRADIOCAPTION", "Ja=1", "Nei=0"}));
    const QFontMetrics fm(grid.columnFont(0));
    // A captioned radio item is as wide as its caption's text plus 18 pixels, measured in the
    // column's own font.
    QCOMPARE(grid.columnInfo(0).itemWidths,
             (QList<int>{fm.horizontalAdvance("Ja") + 18, fm.horizontalAdvance("Nei") + 18}));
    grid.setColumnSetup(0, withPickList(grid, 0, {"XRADIO", "a", "b"}));
    // Without captions, each item is a fixed 16 pixels.
    QCOMPARE(grid.columnInfo(0).itemWidths, (QList<int>{16, 16}));
}

void TestXDBGrid::checkBoxKeys_data()
{
    QTest::addColumn<QStringList>("pickList");
    QTest::addColumn<QString>("before");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("after");
    const QStringList jn{"XCHECKBOX", "J", "N"};
    const QStringList jnNull{"XCHECKBOX", "J", "N", "tómt"};
    QTest::newRow("Space: J becomes N") << jn << "J" << Qt::KeyboardModifiers() << "N";
    QTest::newRow("Space: N becomes J") << jn << "N" << Qt::KeyboardModifiers() << "J";
    // Space sets the checked value on anything that is neither J nor N.
    QTest::newRow("Space: anything else becomes J") << jn << "x" << Qt::KeyboardModifiers() << "J";
    QTest::newRow("Ctrl+Space without a third line toggles") << jn << "J" << Qt::KeyboardModifiers(Qt::ControlModifier) << "N";
    // With a null line, Ctrl+Space writes an empty value rather than the null line's own text.
    QTest::newRow("Ctrl+Space with a third line empties") << jnNull << "J" << Qt::KeyboardModifiers(Qt::ControlModifier) << "";
    QTest::newRow("Space with a third line toggles") << jnNull << "J" << Qt::KeyboardModifiers() << "N";
}

void TestXDBGrid::checkBoxKeys()
{
    QFETCH(QStringList, pickList);
    QFETCH(QString, before);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    TextTable t({"Name", "Ok"}, {{"a", before}});
    XDBGrid grid;
    grid.setModel(t.model.get());
    grid.setColumnSetup(1, withPickList(grid, 1, pickList));
    grid.setCurrentIndex(t.model->index(0, 1));
    // The key goes to the grid itself, since no editor is open.
    QTest::keyClick(&grid, Qt::Key_Space, modifiers);
    QTEST(t.table.value(0, 1).toString(), "after");
    QVERIFY(!grid.editorMode()); // the space opened no editor
}

void TestXDBGrid::radioInput_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("click"); // else Space
    QTest::addColumn<int>("x"); // for a click: pixels from the cell's left edge; items are 16 wide
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("after");
    const Qt::KeyboardModifiers none;
    // The column's values are 1, 0 and 9 in that order. Space steps to the next one and wraps from
    // 9 back to 1.
    QTest::newRow("Space on an empty field takes the first value") << "" << false << 0 << none << "1";
    QTest::newRow("Space steps on") << "1" << false << 0 << none << "0";
    QTest::newRow("Space wraps to the first") << "9" << false << 0 << none << "1";
    QTest::newRow("Space on an unknown value changes nothing") << "x" << false << 0 << none << "x";
    // With 16-pixel items, x 5 falls in the first (0–15), 20 in the second (16–31) and 40 in the
    // third (32–47). A click at 60 is past all three and leaves the value as it was.
    QTest::newRow("click on the first item") << "0" << true << 5 << none << "1";
    QTest::newRow("click on the second item") << "1" << true << 20 << none << "0";
    QTest::newRow("click on the third item") << "1" << true << 40 << none << "9";
    QTest::newRow("click past the last item") << "1" << true << 60 << none << "1";
    // Ctrl turns the click into a step, so from 0 it moves on to 9, whichever item was hit.
    QTest::newRow("Ctrl+click steps like Space") << "0" << true << 5 << Qt::KeyboardModifiers(Qt::ControlModifier) << "9";
}

void TestXDBGrid::radioInput()
{
    QFETCH(QString, before);
    QFETCH(bool, click);
    QFETCH(int, x);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    TextTable t({"Name", "Choice"}, {{"a", before}});
    XDBGrid grid;
    grid.resize(400, 200);
    grid.setModel(t.model.get());
    XGridColumn c = withPickList(grid, 1, {"XRADIO", "1", "0", "9"});
    // 150 pixels leaves room for all three items and for the click past them.
    c.width = 150;
    grid.setColumnSetup(1, c);
    // The grid is shown so that the cell has real geometry for the click to land on.
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setCurrentIndex(t.model->index(0, 1));
    if (click) {
        const QRect cell = grid.visualRect(t.model->index(0, 1));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, QPoint(cell.left() + x, cell.center().y()));
    } else {
        QTest::keyClick(&grid, Qt::Key_Space, modifiers);
    }
    QTEST(t.table.value(0, 1).toString(), "after");
}

void TestXDBGrid::readOnlyColumnKeepsItsValue()
{
    TextTable t({"Ok"}, {{"J"}});
    XDBGrid grid;
    grid.setModel(t.model.get());
    XGridColumn c = withPickList(grid, 0, {"XCHECKBOX", "J", "N"});
    c.readOnly = true;
    grid.setColumnSetup(0, c);
    grid.setCurrentIndex(t.model->index(0, 0));
    QTest::keyClick(&grid, Qt::Key_Space);
    QCOMPARE(t.table.value(0, 0).toString(), QStringLiteral("J"));
}

void TestXDBGrid::wheel_data()
{
    QTest::addColumn<bool>("withData");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("rowAfter");
    // A negative delta is the wheel turned towards the user. One notch of 120 moves one record,
    // here from row 1.
    QTest::newRow("towards the user: next record") << true << -120 << 2;
    QTest::newRow("away from the user: previous record") << true << 120 << 0;
    // Without a model the current index stays invalid, hence row -1.
    QTest::newRow("without a model nothing moves") << false << -120 << -1;
}

void TestXDBGrid::wheel()
{
    QFETCH(bool, withData);
    QFETCH(int, delta);
    TextTable t({"A"}, {{"1"}, {"2"}, {"3"}});
    XDBGrid grid;
    grid.resize(300, 200);
    if (withData) {
        grid.setModel(t.model.get());
        grid.setCurrentIndex(t.model->index(1, 0));
    }
    QWheelEvent event(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Marked unaccepted before sending, so an accepted event afterwards can only come from the
    // grid. An accepted wheel event also goes no further up to a parent.
    event.setAccepted(false);
    QApplication::sendEvent(grid.viewport(), &event);
    QVERIFY(event.isAccepted()); // handled either way
    QTEST(grid.currentIndex().row(), "rowAfter");
}

// A text column and a float column over two records, in a window with a field after the grid, so
// that a key taking the focus out of the grid would show.
struct EnterFixture
{
    // Field B is a float, so text typed into it makes setData refuse.
    DataPacketTable table{{{QStringLiteral("A"), DataPacketTable::FieldType::String, 20},
                           {QStringLiteral("B"), DataPacketTable::FieldType::Float, 0}}};
    std::unique_ptr<DataPacketModel> model;
    // The window is declared after the model, so it is destroyed first and takes the grid with it
    // before the model goes.
    QWidget window;
    XDBGrid *grid = new XDBGrid(&window);
    QLineEdit *after = new QLineEdit(&window);

    EnterFixture()
    {
        for (const auto &[a, b] : {std::pair{"1", 2.0}, std::pair{"3", 4.0}}) {
            const int r = table.appendRow();
            table.setValue(r, 0, QString::fromLatin1(a));
            table.setValue(r, 1, b);
        }
        // The model is built once both rows are in the table.
        model = std::make_unique<DataPacketModel>(table);
        grid->setModel(model.get());
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
        layout->addWidget(after);
        window.resize(400, 300);
    }
};

void TestXDBGrid::enterIsTab_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QPoint>("from"); // (column, row)
    QTest::addColumn<QString>("typed"); // null: no editor open
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QString>("editorText"); // null: no editor open afterwards
    QTest::addColumn<QString>("stored"); // the from-cell afterwards
    // A null typed or editorText pointer becomes a null QString through fromUtf8, which the test
    // reads as "no editor". An empty string would instead mean typing nothing.
    struct Case { const char *name; QPoint from; const char *typed; QPoint to; const char *editorText; const char *stored; };
    // The stored column is the from-cell's text afterwards. The float 2.0 reads back as "2", so
    // the refused "abc" leaves "2".
    const Case cases[] = {
        {"browsing: the next column", {0, 0}, nullptr, {1, 0}, nullptr, "1"},
        {"browsing: from the last column to the next record", {1, 0}, nullptr, {0, 1}, nullptr, "2"},
        {"browsing: the last cell of the last record stays, in the grid", {1, 1}, nullptr, {1, 1}, nullptr, "4"},
        {"editing: stores and goes on editing the next cell", {0, 1}, "nýtt", {1, 1}, "4", "nýtt"},
        {"editing: the last cell of the last record stores and stays", {1, 1}, "7.5", {1, 1}, "7.5", "7.5"},
        {"editing: a refused value keeps the editor and its text", {1, 0}, "abc", {1, 0}, "abc", "2"},
    };
    // Every case runs for Return, keypad Enter and Tab, 18 rows in all, and all three keys must
    // act alike.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Tab)}) {
        const char *keyName = key == Qt::Key_Tab ? "Tab" : key == Qt::Key_Enter ? "keypad Enter" : "Enter";
        for (const Case &c : cases)
            QTest::addRow("%s, %s", keyName, c.name) << key << c.from << QString::fromUtf8(c.typed) << c.to
                                                    << QString::fromUtf8(c.editorText) << QString::fromUtf8(c.stored);
    }
}

// Enter does what Tab does, browsing and editing; the float field refuses "abc".
void TestXDBGrid::enterIsTab()
{
    QFETCH(int, key);
    QFETCH(QPoint, from);
    QFETCH(QString, typed);
    QFETCH(QPoint, to);
    QFETCH(QString, editorText);
    QFETCH(QString, stored);
    EnterFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.grid->setFocus();
    const QModelIndex start = f.model->index(from.y(), from.x());
    f.grid->setCurrentIndex(start);
    QWidget *target = f.grid;
    if (!typed.isNull()) {
        // edit() opens the in-place editor and its text is set directly. The key then goes to the
        // editor, so that the editor handles it.
        f.grid->edit(start);
        auto *editor = f.grid->findChild<TxGridInplaceEdit *>();
        QVERIFY(editor);
        editor->setFocus();
        editor->setText(typed);
        target = editor;
    }
    QTest::keyClick(target, Qt::Key(key));
    // Lets queued work from the key, such as the editor moving on, run before the checks.
    QCoreApplication::processEvents();

    QCOMPARE(f.grid->currentIndex(), f.model->index(to.y(), to.x()));
    QCOMPARE(f.model->data(start).toString(), stored);
    // The editor now open (a closed one may still wait for its deletion).
    auto *editor = qobject_cast<TxGridInplaceEdit *>(f.grid->indexWidget(f.grid->currentIndex()));
    QCOMPARE(f.grid->editorMode(), !editorText.isNull());
    if (!editorText.isNull()) {
        QVERIFY(editor);
        QCOMPARE(editor->text(), editorText);
    }
    // Focus must stay in the grid or its editor. Passing to the line edit after the grid would
    // mean the key had left the grid.
    QVERIFY(f.grid->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == f.grid);
}

void TestXDBGrid::enterWithoutEnterAsTabMovesNothing()
{
    EnterFixture f;
    f.grid->EnterAsTab = false;
    f.grid->setCurrentIndex(f.model->index(0, 0));
    // With EnterAsTab off, Return leaves the current cell where it is.
    QTest::keyClick(f.grid, Qt::Key_Return);
    QCOMPARE(f.grid->currentIndex(), f.model->index(0, 0));
}

// The refusal comes with a real modal error box, which takes the focus from the editor while it
// is open: that is not the user leaving the cell, and the text typed must still be there after.
void TestXDBGrid::refusedValueBehindAnErrorBoxKeepsTheEditor()
{
    struct BoxingModel : DataPacketModel
    {
        using DataPacketModel::DataPacketModel;
        // The box is shown inside setData, so it is modal while the grid is still handling the
        // Return that caused it.
        bool setData(const QModelIndex &index, const QVariant &value, int role) override
        {
            if (DataPacketModel::setData(index, value, role))
                return true;
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Feilboð"),
                            QStringLiteral("Invalid floatvalue: ") + value.toString());
            // Parented to the box, the timer closes that box after 100 ms and dies with it. exec()
            // runs a nested event loop until then.
            QTimer::singleShot(100, &box, &QMessageBox::accept);
            box.exec();
            ++boxes;
            return false;
        }
        int boxes = 0;
    };
    EnterFixture f;
    BoxingModel model(f.table);
    f.grid->setModel(&model);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // The window must be active for focus to be real, since losing focus to the box is what is
    // being tested.
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.grid->setFocus();
    f.grid->setCurrentIndex(model.index(0, 1));
    f.grid->edit(model.index(0, 1));
    auto *editor = f.grid->findChild<TxGridInplaceEdit *>();
    QVERIFY(editor);
    editor->setFocus();
    editor->setText(QStringLiteral("abc"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(model.boxes, 1);
    // After the box has closed, the editor is still open on the same cell and is the same widget,
    // not a new one.
    QVERIFY(f.grid->editorMode());
    QCOMPARE(f.grid->indexWidget(model.index(0, 1)), editor);
    QCOMPARE(editor->text(), QStringLiteral("abc"));
    QCOMPARE(f.grid->currentIndex(), model.index(0, 1));
    // The window active again, the typing goes on in the same editor.
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    // Reactivating the window hands focus back to the editor that had it.
    QCOMPARE(QApplication::focusWidget(), editor);

    editor->setText(QStringLiteral("8"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The count stays at 1 because "8" is accepted, so no second box is shown.
    QCOMPARE(model.boxes, 1);
    QCOMPARE(f.table.value(0, 1).toDouble(), 8.0);
    // From the last column of the first record, the move goes to the first column of the next one.
    QCOMPARE(f.grid->currentIndex(), model.index(1, 0));
}

void TestXDBGrid::indicatorSelectsRows()
{
    TextTable t({"A"}, {{"1"}, {"2"}, {"3"}});
    XDBGrid grid;
    grid.resize(300, 200);
    grid.setModel(t.model.get());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QHeaderView *indicator = grid.verticalHeader();
    // Four pixels into the indicator and into the row's section, in the indicator viewport's
    // coordinates.
    const auto rowPoint = [&](int row) { return QPoint(4, indicator->sectionViewportPosition(row) + 4); };
    // Ctrl-clicks add rows 0 and 2 to the selection, and the current row follows the last click.
    QTest::mouseClick(indicator->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(0));
    QTest::mouseClick(indicator->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(2));
    QCOMPARE(grid.currentIndex().row(), 2);
    QCOMPARE(grid.selectionModel()->selectedRows().size(), 2);
    // A Ctrl-click on a selected row takes it out of the selection again.
    QTest::mouseClick(indicator->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(0));
    QVERIFY(!grid.selectionModel()->isRowSelected(0, {}));
    // A plain click moves the current row and clears the selection.
    QTest::mouseClick(indicator->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(1));
    QCOMPARE(grid.currentIndex().row(), 1);
    QVERIFY(grid.selectionModel()->selectedRows().isEmpty());
}

void TestXDBGrid::indicatorShowsEditing_data()
{
    QTest::addColumn<int>("endKey"); // the key that ends the editing
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("editingRow"); // where an editor is open afterwards; -1: none
    // Escape drops the typed "x" and leaves no editor. Return posts it and opens an editor on the
    // next line, row 2.
    QTest::newRow("Escape: the value stays") << int(Qt::Key_Escape) << "b" << -1;
    QTest::newRow("Return: the value is posted, the next line edited") << int(Qt::Key_Return) << "x" << 2;
}

void TestXDBGrid::indicatorShowsEditing()
{
    QFETCH(int, endKey);
    QFETCH(QString, stored);
    QFETCH(int, editingRow);
    TextTable t({"A"}, {{"a"}, {"b"}, {"c"}});
    XDBGrid grid;
    grid.resize(300, 200);
    grid.setModel(t.model.get());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setFocus();
    grid.setCurrentIndex(t.model->index(1, 0));
    QHeaderView *indicator = grid.verticalHeader();
    // Row 1's indicator section, in the grid's own coordinates as both grabs need them.
    const QRect cell(indicator->viewport()->mapTo(&grid, QPoint(0, indicator->sectionViewportPosition(1))),
                     QSize(indicator->width(), indicator->sectionSize(1)));
    // What the screen shows (the window's backing store, not painted afresh), and what a fresh
    // painting of the indicator would show.
    const auto onScreen = [&] { return grid.screen()->grabWindow(grid.winId(), cell.x(), cell.y(), cell.width(),
                                                                 cell.height()).toImage(); };
    const auto painted = [&] {
        // Converted to the screen grab's format, so that the comparison looks at pixels and not at
        // image formats.
        return grid.grab(cell).toImage().convertToFormat(onScreen().format());
    };
    // Waits until the screen has caught up with what the indicator paints.
    QTRY_COMPARE(onScreen(), painted());
    const QImage browsing = onScreen();

    // Typing a letter opens an editor already holding it.
    QTest::keyClick(&grid, Qt::Key_X); // a fresh editor, typed in
    QVERIFY(grid.editorMode());
    const QImage editing = painted();
    QVERIFY(editing != browsing); // the editing mark
    QTRY_COMPARE(onScreen(), editing);

    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != &grid);
    // The key goes to whatever widget holds focus, which is the editor.
    QTest::keyClick(editor, Qt::Key(endKey));
    QCOMPARE(grid.editorMode() ? grid.currentIndex().row() : -1, editingRow);
    QCOMPARE(t.table.value(1, 0).toString(), stored);
    // The mark changes once editing ends, and the screen must follow. A backing store left
    // unrepainted would keep showing the editing mark.
    QVERIFY(painted() != editing);
    QTRY_COMPARE(onScreen(), painted());
}

void TestXDBGrid::sortLevelsFromSql_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<QList<bool>>("descending");
    // Levels count from 1 in ORDER BY order, with 0 for an unsorted column.
    QTest::newRow("a, b DESC") << "SELECT * FROM t ORDER BY a, b DESC" << QList<int>{1, 2, 0, 0}
                               << QList<bool>{false, true, false, false};
    // Only the first three items take levels: d 1, c 2, b 3 descending. The fourth, a, gets none.
    QTest::newRow("four items keep three") << "select * from t order by d, c, b DESC, a" << QList<int>{0, 3, 2, 1}
                                           << QList<bool>{false, true, false, false};
    QTest::newRow("line breaks vanish") << "SELECT *\r\nFROM t\r\nORDER BY c DESC,\r\n a" << QList<int>{2, 0, 1, 0}
                                        << QList<bool>{false, false, true, false};
    // "A" matches none of the fields a, b, c, d and takes no level, so b becomes level 1, not 2.
    QTest::newRow("field names compare exactly") << "SELECT * FROM t ORDER BY A, b" << QList<int>{0, 1, 0, 0}
                                                 << QList<bool>{false, false, false, false};
    QTest::newRow("no ORDER BY") << "SELECT * FROM t" << QList<int>{0, 0, 0, 0} << QList<bool>{false, false, false, false};
}

void TestXDBGrid::sortLevelsFromSql()
{
    QFETCH(QString, sql);
    SqlModel m({"a", "b", "c", "d"}, {{"1", "2", "3", "4"}}, sql);
    XDBGrid grid;
    grid.setModel(&m);
    QCOMPARE(grid.DataSetKind(), 2);
    QList<int> levels;
    QList<bool> descending;
    for (int c = 0; c < 4; ++c) {
        levels << grid.columnInfo(c).sortLevel;
        descending << grid.columnInfo(c).descending;
    }
    QTEST(levels, "levels");
    QTEST(descending, "descending");
}

void TestXDBGrid::titleClicks_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<QString>("sqlAfter");
    QTest::addColumn<QList<int>>("levels");

    // A plain click drops every other level and sorts the clicked column ascending at level 1,
    // even though it was descending before.
    QTest::newRow("plain click on a sorted descending column") << "SELECT * FROM t ORDER BY a, b DESC"
                                                               << QList<int>{1} << false
                                                               << "SELECT * FROM t ORDER BY b" << QList<int>{0, 1, 0, 0};
    QTest::newRow("plain click: ascending") << "SELECT * FROM t" << QList<int>{2} << false
                                            << "SELECT * FROM t ORDER BY c" << QList<int>{0, 0, 1, 0};
    // Repeated plain clicks on one column alternate between ascending and descending.
    QTest::newRow("second plain click: descending") << "SELECT * FROM t" << QList<int>{2, 2} << false
                                                    << "SELECT * FROM t ORDER BY c DESC" << QList<int>{0, 0, 1, 0};
    QTest::newRow("third plain click: ascending again") << "SELECT * FROM t" << QList<int>{2, 2, 2} << false
                                                        << "SELECT * FROM t ORDER BY c" << QList<int>{0, 0, 1, 0};
    // Ctrl-clicks add levels in click order: d 1, a 2, c 3. The fourth click, on b, is past three
    // levels and ignored.
    QTest::newRow("Ctrl on four columns: three levels") << "SELECT * FROM t" << QList<int>{3, 0, 2, 1} << true
                                                        << "SELECT * FROM t ORDER BY d, a, c" << QList<int>{2, 0, 3, 1};
    // Ctrl on a column already sorted flips only its direction and keeps every level.
    QTest::newRow("Ctrl on a sorted column flips it") << "SELECT * FROM t ORDER BY a, b" << QList<int>{1} << true
                                                      << "SELECT * FROM t ORDER BY a, b DESC" << QList<int>{1, 2, 0, 0};
    // The old clause is found even in lower case, and the blanks and line break before it are
    // removed too.
    QTest::newRow("the old clause goes, trailing blanks too") << "SELECT * FROM t   \r\n order by  b" << QList<int>{0}
                                                              << false << "SELECT * FROM t ORDER BY a"
                                                              << QList<int>{1, 0, 0, 0};
}

void TestXDBGrid::titleClicks()
{
    QFETCH(QString, sql);
    QFETCH(QList<int>, columns);
    QFETCH(bool, ctrl);
    SqlModel m({"a", "b", "c", "d"}, {{"2", "x", "1", "y"}, {"1", "z", "2", "w"}}, sql);
    XDBGrid grid;
    grid.setModel(&m);
    for (const int c : columns)
        QVERIFY(grid.titleClick(c, ctrl ? Qt::ControlModifier : Qt::NoModifier));
    QTEST(m.sqlText(), "sqlAfter");
    QList<int> levels;
    for (int c = 0; c < 4; ++c)
        levels << grid.columnInfo(c).sortLevel;
    QTEST(levels, "levels");
    // Each click reopens the query exactly once.
    QCOMPARE(m.opens, columns.size());
    QVERIFY(!grid.sorting());
}

void TestXDBGrid::titleClickWithTheMouse()
{
    SqlModel m({"a", "b"}, {{"1", "b"}, {"2", "a"}}, "SELECT a, b FROM t");
    XDBGrid grid;
    grid.resize(300, 200);
    grid.setModel(&m);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QHeaderView *titles = grid.horizontalHeader();
    QSignalSpy clicked(&grid, &XDBGrid::titleClicked);
    // 20 pixels into column b's title, halfway down.
    const QPoint onB(titles->sectionViewportPosition(1) + 20, titles->height() / 2);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::NoModifier, onB);
    QCOMPARE(m.sqlText(), QStringLiteral("SELECT a, b FROM t ORDER BY b"));
    // After sorting by b, the first row's b is "a", so the model itself has reordered.
    QCOMPARE(m.index(0, 1).data().toString(), QStringLiteral("a"));
    // The form hears of the click after the grid has sorted, with the button.
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 1);
    QCOMPARE(clicked.at(0).at(1).value<Qt::MouseButton>(), Qt::LeftButton);
    // Shift fits the width to the content instead of sorting.
    grid.setColumnWidth(0, 300);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      QPoint(titles->sectionViewportPosition(0) + 20, titles->height() / 2));
    QVERIFY(grid.columnWidth(0) < 300);
    // Still only one open, because the Shift click caused no sort.
    QCOMPARE(m.opens, 1);
}

void TestXDBGrid::titleDragMovesTheColumnWithoutSorting()
{
    SqlModel m({"a", "b", "c"}, {{"1", "2", "3"}}, "SELECT * FROM t");
    XDBGrid grid;
    grid.resize(400, 200);
    grid.setModel(&m);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QHeaderView *titles = grid.horizontalHeader();
    QSignalSpy clicked(&grid, &XDBGrid::titleClicked);
    const int y = titles->height() / 2;
    const QPoint from(titles->sectionViewportPosition(0) + 20, y);
    const QPoint to(titles->sectionViewportPosition(2) + titles->sectionSize(2) - 5, y);
    QTest::mousePress(titles->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    // Moving in 10-pixel steps lets the header see a drag rather than one jump.
    for (int x = from.x(); x <= to.x(); x += 10)
        QTest::mouseMove(titles->viewport(), QPoint(x, y));
    QTest::mouseMove(titles->viewport(), to);
    QTest::mouseRelease(titles->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    QCOMPARE(m.opens, 0);
    QCOMPARE(clicked.size(), 0);
    QCOMPARE(m.sqlText(), QStringLiteral("SELECT * FROM t"));
    // The column has moved away from visual position 0.
    QVERIFY(titles->visualIndex(0) != 0);
    // The press state is cleared on release.
    QVERIFY(!grid.titlePressed());
}

void TestXDBGrid::failingSortIsDropped()
{
    SqlModel m({"a", "b"}, {{"1", "2"}}, "SELECT * FROM t");
    // Opening the query sorted by field b fails.
    m.unknownField = QStringLiteral("b");
    XDBGrid grid;
    grid.setModel(&m);
    // The click still reports success, because the grid recovers by dropping the sort.
    QVERIFY(grid.titleClick(1, Qt::NoModifier));
    QCOMPARE(m.sqlText(), QStringLiteral("SELECT * FROM t"));
    QCOMPARE(grid.columnInfo(1).sortLevel, 0);
    // Two opens: the failing sorted one and the reopen without the sort.
    QCOMPARE(m.opens, 2);
}

void TestXDBGrid::sortThatNeverOpensReportsTheError()
{
    SqlModel m({"a"}, {{"1"}}, "SELECT * FROM t");
    // Every open fails, so the grid cannot recover by dropping the sort.
    m.failAlways = true;
    XDBGrid grid;
    grid.resize(300, 200);
    grid.setModel(&m);
    QString error;
    QVERIFY(!grid.titleClick(0, Qt::NoModifier, &error));
    QCOMPARE(error, QStringLiteral("The database is not there"));
    QVERIFY(!grid.sorting());
    // From a title click the user sees it in the error box.
    (*m_prompter)->answer(mrOk);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // (20, 5) lies within column 0's title.
    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
    QCOMPARE((*m_prompter)->seen.size(), 1);
    QCOMPARE((*m_prompter)->seen.first().caption, QStringLiteral("Feilboð"));
    QCOMPARE((*m_prompter)->seen.first().text, error);
}

void TestXDBGrid::modelWithoutSqlKeepsNoLevels()
{
    TextTable t({"A", "B"}, {{"2", "x"}, {"1", "y"}});
    XDBGrid grid;
    grid.setModel(t.model.get());
    // DataSetKind is 1 for this plain table model, against 2 for the SQL model.
    QCOMPARE(grid.DataSetKind(), 1);
    // Clicks still report success, although no levels are kept.
    QVERIFY(grid.titleClick(0, Qt::NoModifier));
    QVERIFY(grid.titleClick(1, Qt::ControlModifier));
    QCOMPARE(grid.columnInfo(0).sortLevel, 0);
    QCOMPARE(grid.columnInfo(1).sortLevel, 0);
    QCOMPARE(t.table.value(0, 0).toString(), QStringLiteral("2")); // rows stay where they are
}

void TestXDBGrid::fitToGrid_data()
{
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<bool>("lastHidden");
    QTest::addColumn<bool>("changes");
    // The visible widths total 200; with the last column hidden they total 150.
    QTest::newRow("all visible") << QList<int>{50, 100, 50} << false << true;
    QTest::newRow("last column hidden") << QList<int>{50, 100, 50} << true << true;
    // The visible widths sum to 0, so there is nothing to scale in proportion and every width
    // stays.
    QTest::newRow("visible widths add up to 0") << QList<int>{0, 0, 40} << true << false;
}

void TestXDBGrid::fitToGrid()
{
    QFETCH(QList<int>, widths);
    QFETCH(bool, lastHidden);
    QFETCH(bool, changes);
    TextTable t({"A", "B", "C"}, {{"1", "2", "3"}});
    XDBGrid grid;
    grid.resize(420, 200);
    grid.setModel(t.model.get());
    for (int c = 0; c < 3; ++c)
        grid.setColumnWidth(c, widths.at(c));
    grid.setColumnHidden(2, lastHidden);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.FitToGrid();
    int sum = 0;
    for (const int c : grid.visibleColumns())
        sum += grid.columnWidth(c);
    if (changes) {
        // The visible columns end 2 pixels short of the cells' right edge, in proportion.
        QCOMPARE(sum, grid.viewport()->width() - 2);
        // For example, a 400-pixel viewport with 50 out of 200 gives column 0 100 pixels.
        QCOMPARE(grid.columnWidth(0), qRound(grid.viewport()->width() * 50.0 / (lastHidden ? 150 : 200)));
    } else {
        for (const int c : grid.visibleColumns())
            QCOMPARE(grid.columnWidth(c), widths.at(c));
    }
}

void TestXDBGrid::columnMenuCaptions_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("captions");
    // Captions in the order of tags 1 to 9.
    QTest::newRow("English") << 0 << QStringList{"Copy grid", "Copy selected", "Autofit all", "Fit to grid", "Select all",
                                                 "Select none", "Show all columns", "Columns", "Popup-info"};
    QTest::newRow("Danish") << 1 << QStringList{"Kopier grid", "Kopier markering", "Autotilpas alle", "Tilpas til grid",
                                                "Marker alt", "Marker intet", "Vis alle kolonner", "Kolonner", "Popup-info"};
    QTest::newRow("Faroese") << 2 << QStringList{"Kopiera talvu", "Kopiera tað valda", "Sjálvv. teigastødd",
                                                 "Tillaga til talvu", "Vel alt", "Vel einki", "Vís allar teigar",
                                                 "Teigar", "Vís teiganavn"};
    // Any other language code gives nine actions with empty captions.
    QTest::newRow("another language") << 7 << QStringList{"", "", "", "", "", "", "", "", ""};
}

void TestXDBGrid::columnMenuCaptions()
{
    QFETCH(int, language);
    TextTable t({"A"}, {});
    XDBGrid grid;
    grid.setModel(t.model.get());
    QMenu *menu = grid.BuildColumnMenu(language);
    QStringList captions;
    QList<int> tags;
    for (QAction *a : menu->actions()) {
        captions << a->text();
        tags << a->data().toInt();
    }
    QTEST(captions, "captions");
    // The tags stay 1 to 9 in order, whatever the language, so actions can be found by tag.
    QCOMPARE(tags, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

void TestXDBGrid::columnMenuActions()
{
    TextTable t({"Nafn", "Vekt", "Dato"}, {{"a", "1", "x"}, {"b", "2", "y"}});
    XDBGrid grid;
    grid.resize(400, 200);
    grid.setModel(t.model.get());
    QMenu *menu = grid.BuildColumnMenu(2);
    // Finds an action by its tag, or returns nullptr when no action carries it.
    const auto action = [menu](int tag) {
        for (QAction *a : menu->actions())
            if (a->data().toInt() == tag)
                return a;
        return static_cast<QAction *>(nullptr);
    };
    // Popup-info starts checked (flags 64 and 128 are on by default) and switches them.
    QVERIFY(action(9)->isChecked());
    action(9)->trigger();
    // 192 is 64 + 128, so this checks both flags at once.
    QCOMPARE(grid.gridFlags() & 192, 0);
    action(9)->trigger();
    QCOMPARE(grid.gridFlags() & 192, 192);
    // The submenu of columns: one checked item per column; unchecking hides it; checks follow.
    QMenu *columns = action(8)->menu();
    QVERIFY(columns);
    QStringList titles;
    for (QAction *a : columns->actions())
        titles << a->text();
    QCOMPARE(titles, (QStringList{"Nafn", "Vekt", "Dato"}));
    // Triggering the second item hides column 1.
    columns->actions().at(1)->trigger();
    QVERIFY(grid.isColumnHidden(1));
    grid.setColumnHidden(1, false);
    // Emitting aboutToShow by hand makes the submenu refresh its checks from the columns' current
    // state.
    emit columns->aboutToShow();
    QVERIFY(columns->actions().at(1)->isChecked());
    grid.setColumnHidden(2, true);
    // Tag 7 shows every hidden column.
    action(7)->trigger();
    QVERIFY(!grid.isColumnHidden(2));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Tag 5 selects both rows and tag 6 clears the selection.
    action(5)->trigger();
    QCOMPARE(grid.selectionModel()->selectedRows().size(), 2);
    action(6)->trigger();
    QVERIFY(grid.selectionModel()->selectedRows().isEmpty());
}

void TestXDBGrid::cornerOpensTheColumnMenu()
{
    TextTable t({"A"}, {{"1"}, {"2"}});
    XDBGrid grid;
    grid.resize(300, 200);
    grid.setModel(t.model.get());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.move(400, 100); // room on the screen for the menu left of the corner
    // The corner button is looked up among the grid's direct children.
    auto *corner = grid.findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(corner);
    QTest::mouseClick(corner, Qt::LeftButton);
    QVERIFY(!grid.cornerMenuOpen()); // no menu built yet: the corner does nothing
    QVERIFY(grid.selectionModel()->selectedRows().isEmpty()); // and selects nothing
    QMenu *menu = grid.BuildColumnMenu(2);
    QTest::mouseClick(corner, Qt::LeftButton);
    QVERIFY(grid.cornerMenuOpen());
    QTRY_VERIFY(menu->isVisible());
    // QRect::right is inclusive, hence the +1: the menu's right edge meets the corner's right edge
    // in global coordinates.
    QCOMPARE(menu->geometry().right() + 1, corner->mapToGlobal(QPoint(corner->width(), 0)).x());
    menu->hide();
    // Hiding the menu clears the open state.
    QVERIFY(!grid.cornerMenuOpen());
}

void TestXDBGrid::modelResetRebuildsDefaultColumns()
{
    TextTable t({"A"}, {{"1"}});
    XDBGrid grid;
    grid.setModel(t.model.get());
    grid.BuildColumnMenu(2);
    // The tester checks that the model's reset signals hold together while the table is swapped.
    QAbstractItemModelTester tester(t.model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    t.model->beginReset();
    // The new table has two fields, X and Y, and no rows.
    t.table = DataPacketTable({{"X", DataPacketTable::FieldType::String, 10}, {"Y", DataPacketTable::FieldType::String, 10}});
    t.model->endReset();
    QCOMPARE(grid.columnSetupCount(), 2);
    QCOMPARE(grid.columnInfo(1).sortField, QStringLiteral("Y"));
    // Index 7 is the eighth action, tag 8, whose submenu lists the columns.
    QMenu *columns = grid.ColumnMenu()->actions().at(7)->menu();
    // The submenu is rebuilt from the new fields.
    QCOMPARE(columns->actions().size(), 2);
    QCOMPARE(columns->actions().at(1)->text(), QStringLiteral("Y"));
}

void TestXDBGrid::hotCellFollowsTheMouse()
{
    TextTable t({"A", "B"}, {{"1", "2"}, {"3", "4"}});
    XDBGrid grid;
    grid.resize(300, 200);
    grid.setModel(t.model.get());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QTest::mouseMove(grid.viewport(), cellCentre(grid, 1, 1));
    // Cell row 1, column 1 gives (2, 2): columns and rows count from 1 here, with the title row as
    // row 0.
    QCOMPARE(grid.hotCell(), QPoint(2, 2));
    QTest::mouseMove(grid.horizontalHeader()->viewport(), QPoint(grid.horizontalHeader()->sectionViewportPosition(0) + 5, 5));
    // Column 0's title gives column 1, row 0.
    QCOMPARE(grid.hotCell(), QPoint(1, 0));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&grid, &leave);
    // Leaving the grid clears the hot cell to (-1, -1).
    QCOMPARE(grid.hotCell(), QPoint(-1, -1));
}

void TestXDBGrid::upgradeReplacesTheTableView()
{
    // Column 1, RECID, is hidden and column 2 is set 77 wide on the view; both settings must
    // survive the upgrade.
    TextTable t({"Name", "RECID", "Kg"}, {{"a", "", "1"}});
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *view = new QTableView(&form);
    view->setObjectName(QStringLiteral("grdProducts"));
    view->setModel(t.model.get());
    view->setColumnHidden(1, true);
    view->setColumnWidth(2, 77);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(view);
    QPointer<QTableView> old(view);
    QTableView *grdProducts = view;
    // UpgradeDBGrid replaces the view and repoints the variable it is given to the new grid.
    XDBGrid *grid = UpgradeDBGrid(grdProducts);
    QCOMPARE(grdProducts, static_cast<QTableView *>(grid));
    // The old view is already destroyed when the call returns.
    QVERIFY(old.isNull());
    // The grid is found under the form by the old name and takes the view's slot in the layout.
    QCOMPARE(form.findChild<XDBGrid *>(QStringLiteral("grdProducts")), grid);
    QCOMPARE(layout->indexOf(grid), 0);
    QCOMPARE(grid->model(), static_cast<QAbstractItemModel *>(t.model.get()));
    QVERIFY(grid->isColumnHidden(1));
    QCOMPARE(grid->columnWidth(2), 77);
    // The width set on the view also becomes the column's dropWidth.
    QCOMPARE(grid->columnInfo(2).dropWidth, 77);
    // NoEditTriggers on the view turns into ReadOnly on the grid.
    QVERIFY(grid->ReadOnly);
    QCOMPARE(grid->TitleGlyphPosition, 1);
    QVERIFY(grid->FlatTitles);
    QVERIFY(grid->ColumnMenu());
    // The first caption is the Faroese one, so the menu was built for language 2.
    QCOMPARE(grid->ColumnMenu()->actions().first()->text(), QStringLiteral("Kopiera talvu"));
    // A read-only grid changes no check box.
    XGridColumn c = grid->columnSetup(2);
    c.pickList = {"XCHECKBOX", "1", "0"};
    grid->setColumnSetup(2, c);
    grid->setCurrentIndex(t.model->index(0, 2));
    QTest::keyClick(grid, Qt::Key_Space);
    // Space left the value as it was.
    QCOMPARE(t.table.value(0, 2).toString(), QStringLiteral("1"));
}

QTEST_MAIN(TestXDBGrid)
#include "tst_xdbgrid.moc"

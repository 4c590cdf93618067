#pragma once
// XDBGrid: the data grid of the forms. A QTableView over a table model with
//  - column kinds declared by the first line of a column's pick list: "XCHECKBOX" (then the
//    checked, unchecked and null-allowed lines), "XRADIO" (one value a line), "XRADIOCAPTION" and
//    "XLOOKUP" (caption=value lines);
//  - sorting on up to three levels by title clicks, for models that carry an SQL text
//    (XGridQuery); on other models the levels are only cleared again;
//  - its own title, indicator and corner drawing, the in-place editor with its lists, hints for
//    cut-off cells, copying as text and HTML, and the column menu of the top-left cell.
// Cells are addressed as the user sees them: grid column 0 is the indicator, grid row 0 the
// titles; data columns count from 1 in visual order, data rows from 1 (model row + 1).
// Column entries are held by the model column (logical index), never by pointer, so nothing
// points into entries that a rebuild frees.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <functional>

class QAbstractButton;

class QMenu;
class XGridTitles;
class XGridIndicator;
class XGridDelegate;
struct GridCopyColumn;

// A model whose rows come from an SQL text and that can be closed and opened again.
class XGridQuery
{
public:
    virtual ~XGridQuery() = default;
    // 2 and 3: query components; 5: a simple dataset with a command text.
    virtual int dataSetKind() const = 0;
    virtual QString sqlText() const = 0;
    virtual void setSqlText(const QString &sql) = 0;
    virtual void close() = 0;
    // Opens with the SQL text as it is after beforeOpen ran; false with a reason when it fails.
    virtual bool open(QString *error) = 0;
    // Called by open() first; a grid chains its own in front of the one found.
    std::function<void()> beforeOpen;
};

// What a form sets on one column, as a class-library grid column holds it. A column shows the
// model column whose header text is its field name.
struct XGridColumn
{
    enum ButtonStyle { Auto, Ellipsis, NoButton };
    QString fieldName;
    QString title; // empty: the field name
    int width = 64;
    bool visible = true;
    bool readOnly = false;
    QStringList pickList;
    ButtonStyle buttonStyle = Auto;
    int dropDownRows = 7;
    Qt::Alignment alignment = Qt::AlignLeft;
    Qt::Alignment titleAlignment = Qt::AlignLeft;
    QColor color;          // invalid: the palette's base
    QColor fontColor;      // invalid: the palette's text
    QFont font;            // used when fontSet
    bool fontSet = false;
    QColor titleColor;     // invalid: the palette's button
    QColor titleFontColor; // invalid: the palette's button text
    // A lookup column: picking a row of `lookupSource` stores its `lookupKeyColumn` value into the
    // grid model's field `lookupKeyField`; the list shows `lookupResultColumn`.
    QPointer<QAbstractItemModel> lookupSource;
    int lookupKeyColumn = 0;
    int lookupResultColumn = 0;
    QString lookupKeyField;
};

// The grid's own entry for a column, built from its XGridColumn.
struct TxColumn
{
    enum Kind { Plain = 0, CheckBox = 1, Radio = 2, RadioCaption = 3, Lookup = 4 };
    int column = -1; // model (logical) column
    int kind = Plain;
    QStringList values;
    QStringList captions;
    QString checkedValue;
    QString uncheckedValue;
    QString nullAllowed;
    QList<int> itemWidths;
    int cellLeft = 0;
    QString sortField;
    int sortLevel = 0;
    bool descending = false;
    bool sortable = false;
    QStringList pickList; // the pick list after the keyword lines are taken out
    int dropWidth = 0;
    int hintMaxWidth = 0;
};

class XDBGrid : public QTableView
{
    Q_OBJECT
public:
    using QTableView::edit; // the public edit(index) beside the override below
    enum GridFlag {
        RadioSeparators = 1, FlatCheckBoxes = 2, IndicatorSelects = 8, RowSizing = 16,
        CellHints = 64 | 128
    };
    enum CopyFlag { CopyText = 1, CopyHtml = 2 };

    explicit XDBGrid(QWidget *parent = nullptr);
    ~XDBGrid() override;

    void setModel(QAbstractItemModel *model) override;

    // Settings, as the forms set them.
    int IndicatorWidth = 18;
    int MaxSortLevels = 3;
    int TitleGlyphPosition = 2;
    bool FlatTitles = false;
    bool EnterAsTab = true;
    bool UseThemes = true;
    bool MultiSelect = false;       // the indicator shows marks for every selected row
    bool AlwaysShowEditor = false;
    bool ReadOnly = false;
    int CopyFlags = 15;
    bool CopyTitles = true;
    int hintPause = 500;      // ms before a hint shows
    int hintHidePause = 2500; // ms it stays

    int gridFlags() const { return m_gridFlags; }
    void SetGridFlags(int flags);

    // Columns: one per model column. Setting one rebuilds the entries; the grid's columns are then
    // the form's own and are kept when the model is reset.
    int columnSetupCount() const { return int(m_columns.size()); }
    const XGridColumn &columnSetup(int column) const { return m_columns.at(column); }
    void setColumnSetup(int column, const XGridColumn &setup);
    int columnOfField(const QString &fieldName) const;
    const TxColumn &columnInfo(int column) const { return m_infos.at(column); }
    // The entry of the current cell's column, or -1.
    int CurrentInfo() const;
    // The title, width, colours and font in use for the column.
    QString columnTitle(int column) const;
    QFont columnFont(int column) const;
    QFont titleFont() const;
    QColor columnColor(int column) const;
    QColor columnFontColor(int column) const;
    QColor titleColor() const;
    QColor titleFontColor() const;
    // The text a cell shows (lookup columns show the caption of the stored value).
    QString cellText(int row, int column) const;
    // Visible columns in the order the user sees them.
    QList<int> visibleColumns() const;
    // The model rows whose cells are on screen now ("the rows the grid holds").
    QList<int> heldRows() const;

    // Sorting.
    int DataSetKind() const;
    QString GetSQLText() const;
    void SetSQLText(int length, const QString &clause);
    void ReadSortFromSQL();
    // The title-click rules for a column with these modifiers; false with *error when even the
    // unsorted reopen failed.
    bool titleClick(int column, Qt::KeyboardModifiers modifiers, QString *error = nullptr);
    bool sorting() const { return m_sorting; }
    // The in-place editor is on a cell.
    bool editorMode() const { return state() == QAbstractItemView::EditingState; }
    bool ready() const { return m_ready; }

    // The column's width fitted to its content plus 4: a check box 16, radio items their widths,
    // a text column its widest text in the rows held and its title. Never narrower than
    // grabbableWidth(), so that a column of an empty grid can still be taken with the mouse.
    void AutoSizeColumn(int column);
    // The narrowest width at which both borders of a title can be taken apart with the mouse.
    int grabbableWidth() const;
    // Changes a check-box or radio cell of the current row; mouseX in grid coordinates for a click.
    void ToggleCellValue(int column, Qt::KeyboardModifiers modifiers, bool fromKeyboard, int mouseX = -1);

    // Menu operations.
    void CopyGrid();
    void CopySelected();
    void AutoFitAll();
    void FitToGrid();
    void SelectAllRows();
    void SelectNoRows();
    QMenu *BuildColumnMenu(int language);
    QMenu *ColumnMenu() const { return m_columnMenu; }
    // The texts CopyGrid/CopySelected put on the clipboard.
    QString copyText(const QList<int> &rows) const;
    QString copyHtml(const QList<int> &rows) const;

    // Grid cell (col, row) at a point in the grid's own coordinates; (-1, -1) outside the cells.
    QPoint cellAt(const QPoint &gridPos) const;
    QPoint hotCell() const { return {m_hotCol, m_hotRow}; }
    bool titlePressed() const { return m_titlePressed; }
    int pressedColumn() const { return m_pressedCol; }
    bool cornerMenuOpen() const { return m_cornerMenuOpen; }

    // The width a column needs to show the cell's text whole, as the cell's delegate lays it out
    // (its margins and the grid line included), and the same for a title.
    int cellWidthNeeded(int row, int column) const;
    int titleWidthNeeded(int column) const;

    // Hints.
    bool hintPending() const { return m_hintPending; }
    QPoint hintCell() const { return {m_hintCol, m_hintRow}; }
    QRect hintRect() const { return m_hintRect; }
    QString hintText() const { return m_hintText; }
    QLabel *hintWindow() const { return m_hintWindow; }
    // Where a hint of this size goes for a cell whose top-left corner is at cellTopLeft (screen):
    // 2 right and 6 below it, moved left and up as far as it would pass the screen's edges.
    static QRect placeHint(const QSize &size, const QPoint &cellTopLeft, const QSize &screen);
    // A hint that would stand under the pointer goes below the pointer's arrow instead, or above
    // the pointer where below would pass the screen's bottom.
    static QRect clearOfPointer(const QRect &hint, const QPoint &pointer, const QSize &screen);

    // Hooks the grid puts on the model: called when a model resets, as when a dataset opens.
    void DataSetBeforeOpen();
    void DataSetAfterOpen();

    // Mouse handling shared by the cells, the titles and the indicator (grid coordinates).
    void trackMouse(const QPoint &gridPos);
    void mouseLeftGrid();

signals:
    // The ellipsis button of a style-1 editor, or Ctrl+Enter in it.
    void editButtonClick(const QModelIndex &index);
    // A sort that could not be opened even without its levels.
    void sortFailed(const QString &error);
    // A title was clicked with this button, after the grid's own handling of the click; a form
    // whose dataset cannot sort by SQL sorts its lines here.
    void titleClicked(int column, Qt::MouseButton button);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    // The indicator shows the editing mark while an editor is open: it is repainted as one opens
    // and as it closes (posted, cancelled with Escape).
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend XDBGrid *UpgradeDBGrid(QTableView *&grid);
    friend class XGridTitles;
    friend class XGridIndicator;
    void buildColumnInfos();
    TxColumn buildInfo(int column) const;
    void hookQuery();
    void unhookQuery();
    XGridQuery *query() const;
    bool reopenSorted(QString *error);
    void repaintCell(int col, int row);
    void hintCheck(const QPoint &gridPos);
    void cancelHint();
    void showPendingHint();
    bool pointerOnShownHint() const;
    int titleTextOffset() const { return TitleGlyphPosition == 1 ? 3 : 18; }
    void fillColumnsSubmenu();
    void openCornerMenu();
    void copyRows(const QList<int> &rows);
    void copyData(const QList<int> &rows, QList<GridCopyColumn> *columns, QList<QStringList> *cells) const;
    QList<int> columnsInOrder() const;
    void setCurrentRow(int row);
    void defaultColumns();
    XGridColumn defaultColumn(int column) const;

    QList<XGridColumn> m_columns;
    QList<TxColumn> m_infos;
    bool m_defaultColumnsAtStart = true;
    int m_gridFlags = 235;
    bool m_ready = false;
    bool m_sorting = false;
    int m_hotCol = -1;
    int m_hotRow = -1;
    bool m_titlePressed = false;
    bool m_titleDragging = false;
    bool m_titleSizing = false;
    int m_pressedCol = -1;
    int m_pressX = 0;
    bool m_cornerMenuOpen = false;
    QMenu *m_columnMenu = nullptr;
    QMenu *m_columnsSubmenu = nullptr;
    XGridTitles *m_titles = nullptr;
    XGridIndicator *m_indicator = nullptr;
    XGridDelegate *m_delegate = nullptr;
    QAbstractButton *m_corner = nullptr;
    QPointer<QAbstractItemModel> m_hookedModel;
    std::function<void()> m_savedBeforeOpen;
    QList<QMetaObject::Connection> m_modelConnections;

    QPointer<QLabel> m_hintWindow;
    QTimer m_hintShowTimer; // 201
    QTimer m_hintHideTimer; // 202
    bool m_hintPending = false;
    int m_hintCol = 0;
    int m_hintRow = 0;
    QRect m_hintRect;
    QString m_hintText;
};

// Puts an XDBGrid in the place of a form's table view: same parent, place in its layout, name,
// geometry, model, column widths and hidden columns, edit triggers and look; the old view is freed
// and the caller's pointer refers to the new grid. Titles get the glyph after the caption, flat
// titles and the Faroese column menu. The old view's signal connections are not carried over.
XDBGrid *UpgradeDBGrid(QTableView *&grid);

/*
 * Provides a table view over a model, with its own title row and indicator column; both are drawn
 * here and both pass mouse moves to the grid's hot-cell and hint tracking. Each column's form
 * setup (XGridColumn) is turned into a TxColumn holding the cell kind, pick values and sort state,
 * and setModel and model resets rebuild these. Title clicks change the sort levels.
 * DataSetBeforeOpen, installed as the query's beforeOpen, writes them into its SQL as an ORDER BY,
 * and ReadSortFromSQL reads them back after the open. A corner button opens a menu for copying,
 * fitting, selecting and showing columns, and UpgradeDBGrid swaps a plain table view for a grid
 * with the same settings and model.
 */
#include "xdbgrid.h"

#include "gridcopy.h"
#include "xgriddelegate.h"
#include "shared/Pelmor_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScreen>
#include <QStyleOptionHeader>
#include <QtMath>
#include <qdrawutil.h>

namespace {

// Our own glyphs, drawn with the painter so that they follow the palette.

// A triangle with the level digit beside it, in a 16 x 12 box at `at`.
void drawSortGlyph(QPainter *p, const QPoint &at, bool up, int level, const QColor &color)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(color);
    QPainterPath tri;
    // Up has its apex at the top centre and its base along y+9; down has its base along y+3 and
    // its apex at y+10. Both are 9 wide, which leaves x+10 to x+16 for the level digit.
    if (up) {
        tri.moveTo(at.x() + 4.5, at.y() + 2);
        tri.lineTo(at.x() + 9, at.y() + 9);
        tri.lineTo(at.x(), at.y() + 9);
    } else {
        tri.moveTo(at.x(), at.y() + 3);
        tri.lineTo(at.x() + 9, at.y() + 3);
        tri.lineTo(at.x() + 4.5, at.y() + 10);
    }
    tri.closeSubpath();
    p->drawPath(tri);
    QFont f = p->font();
    // A fixed 8-pixel size, whatever the painter's font, so the digit fits its 6 x 12 box.
    f.setPixelSize(8);
    f.setBold(false);
    p->setFont(f);
    p->setPen(color);
    p->drawText(QRect(at.x() + 10, at.y(), 6, 12), Qt::AlignLeft | Qt::AlignVCenter, QString::number(level));
    p->restore();
}

// The corner's menu mark: three short lines under one another.
void drawMenuGlyph(QPainter *p, const QPoint &at, const QColor &color)
{
    p->save();
    p->setPen(color);
    // Lines at y+2, y+5 and y+8, each 5 pixels long, which fits the 6 x 11 box the corner centres
    // it in.
    for (int i = 0; i < 3; ++i)
        p->drawLine(at.x(), at.y() + 2 + 3 * i, at.x() + 5, at.y() + 2 + 3 * i);
    p->restore();
}

// What the indicator shows for a row: nothing, the current record, the current record being
// edited, the current record while selected in multi-select, or another selected record.
enum class IndicatorGlyph { None, Arrow, Edit, MultiArrow, MultiDot };

// The indicator images in a 6 x 11 box at `at`.
void drawIndicatorGlyph(QPainter *p, const QPoint &at, IndicatorGlyph glyph, const QColor &color)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(color);
    p->setBrush(color);
    // A right-pointing triangle 5 wide and 9 high.
    const auto arrow = [&] {
        QPainterPath tri;
        tri.moveTo(at.x(), at.y() + 1);
        tri.lineTo(at.x() + 5, at.y() + 5.5);
        tri.lineTo(at.x(), at.y() + 10);
        tri.closeSubpath();
        p->drawPath(tri);
    };
    switch (glyph) {
    case IndicatorGlyph::Arrow: arrow(); break;
    case IndicatorGlyph::Edit: // a text cursor
        p->drawLine(at.x() + 3, at.y() + 1, at.x() + 3, at.y() + 10);
        p->drawLine(at.x() + 1, at.y() + 1, at.x() + 5, at.y() + 1);
        p->drawLine(at.x() + 1, at.y() + 10, at.x() + 5, at.y() + 10);
        break;
    case IndicatorGlyph::MultiArrow:
        arrow();
        // The dot sits 6 pixels left of the box, beside the arrow.
        p->drawEllipse(QRectF(at.x() - 6, at.y() + 4, 3, 3));
        break;
    case IndicatorGlyph::MultiDot: p->drawEllipse(QRectF(at.x() + 1, at.y() + 4, 3, 3)); break;
    case IndicatorGlyph::None: break;
    }
    p->restore();
}

// The text in lines no wider than maxWidth, broken at blanks; a word wider than that stands alone.
QStringList wrapWords(const QFontMetrics &fm, const QString &text, int maxWidth)
{
    QStringList lines;
    QString line;
    // Only single blanks separate words; a run of blanks gives empty words, which keep their
    // blanks in the line.
    for (const QString &word : text.split(QLatin1Char(' '))) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // A line is closed only when it already holds a word, so an over-wide word stays alone on
        // its line. For example, with room for "ab cd" but not for "ab cd ef", the text "ab cd ef"
        // gives "ab cd" and "ef".
        if (!line.isEmpty() && fm.horizontalAdvance(candidate) > maxWidth) {
            lines << line;
            line = word;
        } else {
            line = candidate;
        }
    }
    // The last line is always added, so an empty text gives one empty line.
    lines << line;
    return lines;
}

bool onSectionHandle(const QHeaderView *header, int pos)
{
    const int grip = header->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, header);
    // Near a border, the points one grip margin either side fall in different sections (or one
    // falls outside any section and gives -1), and that counts as being on a resize handle.
    const int a = header->logicalIndexAt(pos - grip);
    const int b = header->logicalIndexAt(pos + grip);
    return a != b;
}

} // namespace

// The title row: our captions and sort glyphs; title clicks and drags go through the grid.
class XGridTitles : public QHeaderView
{
public:
    explicit XGridTitles(XDBGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
    {
        setSectionsMovable(true);
        setSectionsClickable(false); // a title press must not move the current cell
        // Tracking lets moves without a pressed button reach the grid's hot-cell and hint
        // tracking.
        setMouseTracking(true);
        setHighlightSections(false);
    }

protected:
    void paintSection(QPainter *p, const QRect &rect, int logical) const override
    {
        // Sections without a column info are not drawn.
        if (!rect.isValid() || logical < 0 || logical >= m_grid->m_infos.size())
            return;
        const TxColumn &info = m_grid->m_infos.at(logical);
        // Sunken only while the press that started on this very section is held, and only for
        // sortable columns.
        const bool pressed = m_grid->m_titlePressed && m_grid->m_pressedCol == logical && info.sortable;
        const QPoint hot = m_grid->hotCell();
        // The hot cell's x counts the indicator as 0, so the visual index is shifted by one; y 0
        // is the title row.
        const bool isHot = info.sortable && hot.y() == 0 && hot.x() == visualIndex(logical) + 1;
        p->save();
        if (m_grid->UseThemes) {
            QStyleOptionHeader opt;
            initStyleOption(&opt);
            opt.rect = rect;
            opt.section = logical;
            opt.state |= QStyle::State_Enabled;
            if (isHot)
                opt.state |= QStyle::State_MouseOver;
            if (pressed)
                opt.state |= QStyle::State_Sunken;
            style()->drawControl(QStyle::CE_HeaderSection, &opt, p, this);
        } else {
            p->fillRect(rect, m_grid->titleColor());
            if (!m_grid->FlatTitles)
                qDrawShadePanel(p, rect, palette(), pressed, 1);
        }
        const QFont font = m_grid->titleFont();
        p->setFont(font);
        const QString title = m_grid->columnTitle(logical);
        // The caption is drawn from this offset to 2 pixels before the right edge and cut with an
        // ellipsis when longer.
        const int textOffset = m_grid->titleTextOffset();
        const QFontMetrics fm(font);
        const int textWidth = fm.horizontalAdvance(title);
        p->setPen(m_grid->titleFontColor());
        const QRect textRect = rect.adjusted(textOffset, 0, -2, 0);
        p->drawText(textRect, Qt::AlignVCenter | Qt::TextSingleLine,
                    fm.elidedText(title, Qt::ElideRight, textRect.width()));
        // With TitleGlyphPosition 1 the glyph goes 2 pixels past the caption's full width (offset
        // + width + 2); otherwise it is 1 pixel in from the section's left edge.
        const int glyphX = m_grid->TitleGlyphPosition == 1 ? textWidth + 5 + textOffset - 3 : 1;
        // Centred for the glyph's 12-pixel height, held at the top in rows lower than that.
        const QPoint glyphAt(rect.left() + glyphX, rect.top() + qMax(0, (rect.height() - 12) / 2));
        if (!info.sortable) {
            // a small corner mark: this column cannot be sorted
            const QColor shadow = palette().color(QPalette::Dark);
            p->setPen(shadow);
            p->setBrush(shadow);
            const QPoint tl = rect.topLeft();
            // A small triangle in the top-left corner, from (1,1) down to (1,6) and across to
            // (6,1).
            p->drawPolygon(QPolygon({tl + QPoint(1, 1), tl + QPoint(1, 6), tl + QPoint(6, 1)}));
        } else if (info.sortLevel > 0) {
            // Classic look: up for descending columns; themed: up for ascending ones.
            const bool up = m_grid->UseThemes ? !info.descending : info.descending;
            drawSortGlyph(p, glyphAt, up, info.sortLevel, m_grid->titleFontColor());
        }
        p->restore();
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        const int x = e->position().toPoint().x();
        // Every press decides afresh whether it is on a border and clears the drag state of the
        // last press.
        m_grid->m_titleSizing = onSectionHandle(this, x);
        m_grid->m_titleDragging = false;
        // A right-button press, or a press on a border, is no title press: no sunken look and no
        // click on release.
        if (e->button() != Qt::RightButton && !m_grid->m_titleSizing) {
            m_grid->m_titlePressed = true;
            m_grid->m_pressedCol = logicalIndexAt(x);
            m_grid->m_pressX = x;
            viewport()->update();
        }
        // The header still gets the press, so its own section sizing and moving go on working.
        QHeaderView::mousePressEvent(e);
    }

    void mouseMoveEvent(QMouseEvent *e) override
    {
        // Past two pixels the press is a column drag, which the header's own section move carries.
        if (m_grid->m_titlePressed && qAbs(e->position().toPoint().x() - m_grid->m_pressX) > 2)
            m_grid->m_titleDragging = true;
        QHeaderView::mouseMoveEvent(e);
        // Mapped to grid coordinates, so the title cells share the grid's hot-cell and hint logic.
        m_grid->trackMouse(mapTo(m_grid, e->position().toPoint()));
    }

    void mouseReleaseEvent(QMouseEvent *e) override
    {
        const QPoint pos = e->position().toPoint();
        const int logical = logicalIndexAt(pos.x());
        // Decided before the base class handles the release: a click is a release inside the
        // header, on a section, after a press that neither sized nor dragged.
        const bool click = rect().contains(pos) && logical >= 0 && !m_grid->m_titleSizing && !m_grid->m_titleDragging;
        QHeaderView::mouseReleaseEvent(e);
        // State is reset before titleClick, because titleClick may reopen the query.
        m_grid->m_titlePressed = false;
        m_grid->m_titleDragging = false;
        m_grid->m_titleSizing = false;
        viewport()->update();
        if (click) {
            QString error;
            // False carries the reason a reopen failed. The signal goes out for every other click,
            // including clicks that change nothing.
            if (m_grid->titleClick(logical, e->modifiers(), &error))
                emit m_grid->titleClicked(logical, e->button());
            else
                ShowErrorDialog(error, QStringLiteral("Feilboð"));
        }
    }

private:
    XDBGrid *m_grid;
};

// The indicator column: the current record's arrow and the selection marks; a click selects.
class XGridIndicator : public QHeaderView
{
public:
    explicit XGridIndicator(XDBGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
    {
        setSectionsClickable(false);
        setMouseTracking(true);
        setHighlightSections(false);
    }

    // Width from the grid's IndicatorWidth; height as the header would have it.
    QSize sizeHint() const override { return {m_grid->IndicatorWidth, QHeaderView::sizeHint().height()}; }

protected:
    void paintSection(QPainter *p, const QRect &rect, int row) const override
    {
        p->save();
        if (m_grid->UseThemes) {
            QStyleOptionHeader opt;
            initStyleOption(&opt);
            opt.rect = rect;
            opt.section = row;
            // The style draws only the section's frame; the glyphs are drawn over it below.
            opt.text.clear();
            style()->drawControl(QStyle::CE_HeaderSection, &opt, p, this);
        } else {
            p->fillRect(rect, palette().color(QPalette::Button));
        }
        const bool current = m_grid->currentIndex().isValid() && m_grid->currentIndex().row() == row;
        const QItemSelectionModel *sel = m_grid->selectionModel();
        const bool selected = sel && sel->isRowSelected(row, QModelIndex());
        IndicatorGlyph glyph = IndicatorGlyph::None;
        // Editing takes precedence over selection marks, and multi-select marks take precedence
        // over the plain arrow.
        if (current && m_grid->state() == QAbstractItemView::EditingState)
            glyph = IndicatorGlyph::Edit;
        else if (m_grid->MultiSelect && selected)
            glyph = current ? IndicatorGlyph::MultiArrow : IndicatorGlyph::MultiDot;
        else if (current)
            glyph = IndicatorGlyph::Arrow;
        const QColor ink = palette().color(QPalette::ButtonText);
        // The 6-wide glyph box starts 7 pixels from the right edge and is centred for an 11-pixel
        // glyph.
        drawIndicatorGlyph(p, QPoint(rect.right() - 7, rect.top() + qMax(0, (rect.height() - 11) / 2)), glyph, ink);
        // In every mode, a selected row also gets a 6-pixel dot at its top left.
        if (selected) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(ink);
            p->drawEllipse(QRect(rect.left() + 2, rect.top() + 2, 6, 6));
        }
        p->restore();
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        const int y = e->position().toPoint().y();
        // A press on a row border goes to the header for sizing only when rows are Interactive
        // (the RowSizing flag); otherwise it counts as a press on the row.
        if (onSectionHandle(this, y) && sectionResizeMode(0) == QHeaderView::Interactive) {
            QHeaderView::mousePressEvent(e); // row sizing
            return;
        }
        const int row = logicalIndexAt(y);
        // A press below the last row does nothing.
        if (row < 0)
            return;
        m_grid->setCurrentRow(row);
        // Only with IndicatorSelects in single-select mode: a Ctrl+left press toggles the row's
        // selection and a plain left press clears all selection.
        if (e->button() == Qt::LeftButton && !m_grid->MultiSelect && (m_grid->gridFlags() & XDBGrid::IndicatorSelects)) {
            QItemSelectionModel *sel = m_grid->selectionModel();
            const QModelIndex index = m_grid->model()->index(row, 0);
            if (e->modifiers() & Qt::ControlModifier)
                sel->select(index, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
            else
                sel->clearSelection();
        }
        viewport()->update();
    }

    void mouseMoveEvent(QMouseEvent *e) override
    {
        QHeaderView::mouseMoveEvent(e);
        m_grid->trackMouse(mapTo(m_grid, e->position().toPoint()));
    }

private:
    XDBGrid *m_grid;
};

XDBGrid::XDBGrid(QWidget *parent) : QTableView(parent)
{
    m_titles = new XGridTitles(this);
    m_indicator = new XGridIndicator(this);
    setHorizontalHeader(m_titles);
    setVerticalHeader(m_indicator);
    // The indicator is kept at IndicatorWidth whatever its contents.
    m_indicator->setFixedWidth(IndicatorWidth);
    // The style's minimum would widen a check-box column past its 16 + 4; the user still cannot
    // drag a column narrower than its borders can be taken apart.
    m_titles->setMinimumSectionSize(grabbableWidth());
    m_delegate = new XGridDelegate(this);
    setItemDelegate(m_delegate);
    // The current cell moves without selecting; rows are selected through the indicator or the menu.
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    setWordWrap(false); // one line a cell; the hint shows what is cut off
    // The corner button between the headers is looked up among the direct children and taken over
    // through the event filter.
    m_corner = findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
    if (m_corner) {
        m_corner->installEventFilter(this);
        // The corner is a cell of its own for the hints: moving onto it cancels a queued hint.
        m_corner->setMouseTracking(true);
    }
    // Both timers are single-shot: one delays the hint, the other hides it.
    m_hintShowTimer.setSingleShot(true);
    m_hintHideTimer.setSingleShot(true);
    connect(&m_hintShowTimer, &QTimer::timeout, this, &XDBGrid::showPendingHint);
    connect(&m_hintHideTimer, &QTimer::timeout, this, [this] {
        if (m_hintWindow)
            m_hintWindow->hide();
    });
    // Applying the initial flags sets the row sizing mode and the hint state.
    SetGridFlags(m_gridFlags);
    // From here on titleClick reopens the query; before this it only changes the marks.
    m_ready = true;
}

XDBGrid::~XDBGrid()
{
    // Gives the query its own beforeOpen back before the grid goes.
    unhookQuery();
    delete m_hintWindow;
}

XGridQuery *XDBGrid::query() const
{
    // Null without a model or when the model is not an XGridQuery; the SQL-based sorting then does
    // nothing.
    return dynamic_cast<XGridQuery *>(model());
}

void XDBGrid::hookQuery()
{
    // Remembered so that unhookQuery restores the hook on this model even after the view has
    // switched to another.
    m_hookedModel = model();
    if (XGridQuery *q = query()) {
        // The query's earlier handler is kept, and DataSetBeforeOpen calls it after writing the
        // sort clause.
        m_savedBeforeOpen = q->beforeOpen;
        q->beforeOpen = [this] { DataSetBeforeOpen(); };
    }
    // Old connections are dropped first, so one reset never runs DataSetAfterOpen twice.
    for (const auto &c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    if (model())
        m_modelConnections << connect(model(), &QAbstractItemModel::modelReset, this, &XDBGrid::DataSetAfterOpen);
}

void XDBGrid::unhookQuery()
{
    for (const auto &c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    if (m_hookedModel) {
        // Only a query gets its saved handler back.
        if (auto *q = dynamic_cast<XGridQuery *>(m_hookedModel.data()))
            q->beforeOpen = m_savedBeforeOpen;
    }
    m_savedBeforeOpen = nullptr;
    m_hookedModel = nullptr;
}

void XDBGrid::setModel(QAbstractItemModel *newModel)
{
    // Order matters here. The old model is unhooked before the view switches. Columns and infos
    // are rebuilt for the new model before the hook and the sort read. The submenu is refilled
    // last, with the new titles.
    unhookQuery();
    QTableView::setModel(newModel);
    defaultColumns();
    buildColumnInfos();
    hookQuery();
    ReadSortFromSQL();
    fillColumnsSubmenu();
}

XGridColumn XDBGrid::defaultColumn(int column) const
{
    XGridColumn c;
    // The header's display text becomes the field name, which is what sorting and copying go by.
    c.fieldName = model() ? model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    // The current width, or the header's default when it is 0.
    c.width = columnWidth(column) > 0 ? columnWidth(column) : horizontalHeader()->defaultSectionSize();
    c.visible = !isColumnHidden(column);
    return c;
}

void XDBGrid::defaultColumns()
{
    m_columns.clear();
    const int n = model() ? model()->columnCount() : 0;
    for (int c = 0; c < n; ++c)
        m_columns << defaultColumn(c);
    // Marks the columns as generated, so DataSetAfterOpen regenerates them after each plain open
    // until a form sets a column.
    m_defaultColumnsAtStart = true;
}

void XDBGrid::buildColumnInfos()
{
    // A form's own columns stay; a model that grew gets default columns for the new fields.
    const int n = model() ? model()->columnCount() : 0;
    while (m_columns.size() < n)
        m_columns << defaultColumn(int(m_columns.size()));
    // Shrinks when the model has fewer columns than before.
    m_columns.resize(n);
    m_infos.clear();
    for (int c = 0; c < n; ++c)
        m_infos << buildInfo(c);
}

TxColumn XDBGrid::buildInfo(int column) const
{
    const XGridColumn &setup = m_columns.at(column);
    TxColumn t;
    t.column = column;
    t.sortField = setup.fieldName;
    // A column without a field name cannot be sorted, and it copies as empty cells.
    t.sortable = !setup.fieldName.isEmpty();
    t.dropWidth = setup.width;
    // A hint may reach 50 pixels past the column's width before its text is broken into lines.
    t.hintMaxWidth = setup.width + 50;
    QStringList lines = setup.pickList;
    // The pick list's first line may be a keyword that chooses the cell kind; the lines after it
    // are its parameters.
    const QString keyword = lines.value(0);
    // caption=value, split at the first "="; a line without one is all value.
    const auto splitPairs = [&t](const QStringList &pairs) {
        for (const QString &line : pairs) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            t.captions << (eq < 0 ? QString() : line.left(eq));
            t.values << (eq < 0 ? line : line.mid(eq + 1));
        }
    };
    if (keyword == QLatin1String("XLOOKUP")) {
        // Values are shown through their captions, and the captions are also the choices offered.
        t.kind = TxColumn::Lookup;
        splitPairs(lines.mid(1));
        t.pickList = t.captions;
    } else if (keyword == QLatin1String("XCHECKBOX")) {
        t.kind = TxColumn::CheckBox;
        // The lines after the keyword are the checked value, the unchecked value and a
        // null-allowed mark, each empty when missing; any lines left over are the pick list.
        lines.removeFirst();
        t.checkedValue = lines.isEmpty() ? QString() : lines.takeFirst();
        t.uncheckedValue = lines.isEmpty() ? QString() : lines.takeFirst();
        t.nullAllowed = lines.isEmpty() ? QString() : lines.takeFirst();
        t.pickList = lines;
    } else if (keyword == QLatin1String("XRADIO")) {
        t.kind = TxColumn::Radio;
        t.values = lines.mid(1);
        // Each value gets a 16-pixel button, and mouse clicks pick a value by these widths.
        t.itemWidths = QList<int>(t.values.size(), 16);
    } else if (keyword == QLatin1String("XRADIOCAPTION")) {
        t.kind = TxColumn::RadioCaption;
        splitPairs(lines.mid(1));
        const QFontMetrics fm(columnFont(column));
        // Each item is its caption's width in the column's font plus 18, so a 30-pixel caption
        // takes 48.
        for (const QString &caption : std::as_const(t.captions))
            t.itemWidths << fm.horizontalAdvance(caption) + 18;
    } else {
        // Without a keyword, the whole list, first line included, is a plain pick list.
        t.pickList = lines;
    }
    return t;
}

void XDBGrid::setColumnSetup(int column, const XGridColumn &setup)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column] = setup;
    // Once a form sets a column, the columns count as the form's own, and a reopen no longer
    // replaces them with defaults.
    m_defaultColumnsAtStart = false;
    setColumnWidth(column, setup.width);
    setColumnHidden(column, !setup.visible);
    m_infos[column] = buildInfo(column);
    // The new field name may match or miss an item of the ORDER BY, so the levels are read again.
    ReadSortFromSQL();
    fillColumnsSubmenu();
    m_titles->viewport()->update();
    viewport()->update();
}

int XDBGrid::columnOfField(const QString &fieldName) const
{
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns.at(c).fieldName == fieldName)
            return c;
    return -1;
}

int XDBGrid::CurrentInfo() const
{
    const QModelIndex i = currentIndex();
    // -1 without a current cell, or when its column has no info.
    return i.isValid() && i.column() < m_infos.size() ? i.column() : -1;
}

QString XDBGrid::columnTitle(int column) const
{
    const XGridColumn &c = m_columns.at(column);
    return c.title.isEmpty() ? c.fieldName : c.title;
}

QFont XDBGrid::columnFont(int column) const
{
    const XGridColumn &c = m_columns.at(column);
    return c.fontSet ? c.font : font();
}

QFont XDBGrid::titleFont() const
{
    return horizontalHeader()->font();
}

QColor XDBGrid::columnColor(int column) const
{
    const QColor c = m_columns.at(column).color;
    return c.isValid() ? c : palette().color(QPalette::Base);
}

QColor XDBGrid::columnFontColor(int column) const
{
    const QColor c = m_columns.at(column).fontColor;
    return c.isValid() ? c : palette().color(QPalette::Text);
}

QColor XDBGrid::titleColor() const
{
    return palette().color(QPalette::Button);
}

QColor XDBGrid::titleFontColor() const
{
    return palette().color(QPalette::ButtonText);
}

QString XDBGrid::cellText(int row, int column) const
{
    if (!model() || column < 0 || column >= m_infos.size())
        return {};
    const QString text = model()->data(model()->index(row, column), Qt::DisplayRole).toString();
    const TxColumn &info = m_infos.at(column);
    if (info.kind != TxColumn::Lookup)
        return text;
    // A lookup cell shows the caption of its value; a value not in the list shows empty.
    const qsizetype i = info.values.indexOf(text);
    return i < 0 ? QString() : info.captions.at(i);
}

QList<int> XDBGrid::visibleColumns() const
{
    // In visual order, like columnsInOrder, without the hidden columns.
    QList<int> out = columnsInOrder();
    out.removeIf([this](int c) { return isColumnHidden(c); });
    return out;
}

QList<int> XDBGrid::columnsInOrder() const
{
    QList<int> out;
    const QHeaderView *h = horizontalHeader();
    // Visual order, skipping logical indices that have no info.
    for (int v = 0; v < h->count(); ++v)
        if (h->logicalIndex(v) < m_infos.size())
            out << h->logicalIndex(v);
    return out;
}

QList<int> XDBGrid::heldRows() const
{
    QList<int> out;
    if (!model())
        return out;
    // Only the rows on screen: from the top visible row to the bottom one, or to the last row when
    // the rows do not fill the view. Autosizing, copying the selected rows and selecting all work
    // on these rows.
    const int top = rowAt(0);
    if (top < 0)
        return out;
    int bottom = rowAt(viewport()->height() - 1);
    if (bottom < 0)
        bottom = model()->rowCount() - 1;
    for (int r = top; r <= bottom; ++r)
        out << r;
    return out;
}

// --- sorting --------------------------------------------------------------------------------

int XDBGrid::DataSetKind() const
{
    // 0 without a model, 1 for a model that is not a query, otherwise the query's own kind.
    if (!model())
        return 0;
    const XGridQuery *q = query();
    return q ? q->dataSetKind() : 1;
}

QString XDBGrid::GetSQLText() const
{
    const XGridQuery *q = query();
    return q ? q->sqlText() : QString();
}

void XDBGrid::SetSQLText(int length, const QString &clause)
{
    if (XGridQuery *q = query())
        q->setSqlText(q->sqlText().left(length) + clause);
}

void XDBGrid::ReadSortFromSQL()
{
    for (TxColumn &t : m_infos) {
        t.sortLevel = 0;
        t.descending = false;
    }
    const QString sql = GetSQLText();
    // The first "ORDER BY " with its trailing blank, in any letter case.
    const qsizetype at = sql.toUpper().indexOf(QLatin1String("ORDER BY "));
    if (at >= 0) {
        // At most 5000 characters after it are read, and control characters such as line breaks
        // are dropped from them.
        QString rest = sql.mid(at + 9, 5000).trimmed();
        rest.removeIf([](QChar c) { return c.unicode() < 32; });
        const QStringList items = rest.split(QLatin1Char(','));
        int level = 0;
        for (qsizetype i = 0; i < qMin<qsizetype>(MaxSortLevels, items.size()); ++i) {
            QString item = items.at(i).trimmed();
            // " DESC" is matched in capitals only; the text before it is the bare field name.
            const qsizetype desc = item.indexOf(QLatin1String(" DESC"));
            if (desc >= 0)
                item = item.left(desc).trimmed();
            // Levels go by matches, so an item naming no column takes none. For example, "ORDER BY
            // X, NAME DESC" with no column X gives NAME level 1, descending. Each column with a
            // matching field takes the next level.
            for (TxColumn &t : m_infos) {
                if (t.sortField == item) {
                    t.sortLevel = ++level;
                    t.descending = desc >= 0;
                }
            }
        }
    }
    m_titles->viewport()->update();
}

void XDBGrid::DataSetBeforeOpen()
{
    // Only an open from reopenSorted rewrites the SQL; other opens keep their text.
    if (m_sorting) {
        const QString sql = GetSQLText();
        const QString upper = sql.toUpper();
        qsizetype at = upper.indexOf(QLatin1String("ORDER BY "));
        if (at < 0)
            at = upper.indexOf(QLatin1String("ORDER BY"));
        QString base = at < 0 ? sql : sql.left(at);
        // Trailing whitespace is cut so the new clause joins with a single blank.
        while (!base.isEmpty() && base.back().isSpace())
            base.chop(1);
        QString list;
        // Level by level, and within a level in visual column order. For example, NAME at level 1
        // and DATE descending at level 2 give " ORDER BY NAME, DATE DESC".
        for (int level = 1; level <= MaxSortLevels; ++level) {
            for (const int c : columnsInOrder()) {
                const TxColumn &t = m_infos.at(c);
                if (t.sortLevel == level)
                    list += QStringLiteral(", ") + t.sortField + (t.descending ? QStringLiteral(" DESC") : QString());
            }
        }
        // Without any level, the ORDER BY is removed altogether.
        SetSQLText(int(base.size()), list.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + list.mid(2));
    }
    if (m_savedBeforeOpen)
        m_savedBeforeOpen();
}

void XDBGrid::DataSetAfterOpen()
{
    // A plain open with generated columns regenerates them for the new result. Otherwise the infos
    // are rebuilt only when the column count changed, and the form's columns stay.
    if (!m_sorting && m_defaultColumnsAtStart) {
        defaultColumns();
        buildColumnInfos();
        fillColumnsSubmenu();
    } else if (model() && model()->columnCount() != m_infos.size()) {
        buildColumnInfos();
        fillColumnsSubmenu();
    }
    // The marks shown always come from the SQL as it was opened, so a sort that reopenSorted
    // dropped shows no glyph.
    ReadSortFromSQL();
    if (selectionModel())
        selectionModel()->clearSelection();
}

bool XDBGrid::titleClick(int column, Qt::KeyboardModifiers modifiers, QString *error)
{
    // A click on an unknown or unsortable column is accepted and does nothing.
    if (column < 0 || column >= m_infos.size() || !m_infos.at(column).sortable)
        return true;
    // Shift or Alt fits the column instead of sorting it.
    if (modifiers & (Qt::ShiftModifier | Qt::AltModifier)) {
        AutoSizeColumn(column);
        return true;
    }
    TxColumn &info = m_infos[column];
    // Ctrl adds an unsorted column as the next level (none beyond MaxSortLevels) or flips a sorted
    // column's direction; the other levels stay.
    if (modifiers & Qt::ControlModifier) {
        if (info.sortLevel == 0) {
            int highest = 0;
            for (const TxColumn &t : std::as_const(m_infos))
                highest = qMax(highest, t.sortLevel);
            if (highest < MaxSortLevels)
                info.sortLevel = highest + 1;
        } else {
            info.descending = !info.descending;
        }
    } else {
        // A plain click makes the column the only sort: a column already sorted flips its
        // direction, and any other starts ascending.
        const bool had = info.sortLevel > 0;
        const bool wasDescending = info.descending;
        for (TxColumn &t : m_infos) {
            t.sortLevel = 0;
            t.descending = false;
        }
        info.sortLevel = 1;
        info.descending = had ? !wasDescending : false;
    }
    m_titles->viewport()->update();
    return m_ready ? reopenSorted(error) : true;
}

bool XDBGrid::reopenSorted(QString *error)
{
    m_sorting = true;
    // Cleared on every return, so only opens inside this method rewrite the ORDER BY.
    const auto done = qScopeGuard([this] { m_sorting = false; });
    XGridQuery *q = query();
    if (!q) {
        // Without an SQL text nothing can sort: the levels read from it are none.
        ReadSortFromSQL();
        return true;
    }
    QString why;
    q->close();
    if (q->open(&why))
        return true;
    // The sort made the query fail: drop the levels and open it as it was.
    for (TxColumn &t : m_infos)
        t.sortLevel = 0;
    q->close();
    if (q->open(&why))
        return true;
    // Both opens failed: the second open's reason goes to the caller and to sortFailed.
    if (error)
        *error = why;
    emit sortFailed(why);
    return false;
}

// --- widths, values ---------------------------------------------------------------------------

void XDBGrid::AutoSizeColumn(int column)
{
    if (column < 0 || column >= m_infos.size())
        return;
    const TxColumn &info = m_infos.at(column);
    int need = 0;
    if (info.kind == TxColumn::CheckBox) {
        // A check box needs only its 16 pixels.
        need = 16;
    } else if (info.kind == TxColumn::Radio || info.kind == TxColumn::RadioCaption) {
        // Radio items lie side by side, so the column needs the sum of their widths.
        for (const int w : info.itemWidths)
            need += w;
    } else if (!m_columns.at(column).fieldName.isEmpty()) {
        // Text cells: what the delegate needs, which is more than the text (its margins and the
        // grid line), so the widest text is shown whole and gets no hint; and the title's caption,
        // so that an empty grid's column still shows what it is.
        need = titleWidthNeeded(column);
        for (const int row : heldRows())
            need = qMax(need, cellWidthNeeded(row, column));
    }
    // Four pixels are added, never ending below the grabbable width: a need of 60 gives 64, and a
    // column without a field name gets the grabbable width.
    setColumnWidth(column, qMax(need + 4, grabbableWidth()));
}

int XDBGrid::grabbableWidth() const
{
    // A press within the grip margin of a border takes that border (onSectionHandle): a column
    // wider than both margins keeps its own right border apart from its left one.
    return 2 * m_titles->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, m_titles) + 1;
}

int XDBGrid::cellWidthNeeded(int row, int column) const
{
    if (!model())
        return 0;
    const QModelIndex index = model()->index(row, column);
    QAbstractItemDelegate *delegate = itemDelegateForIndex(index);
    if (!delegate)
        return 0;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    // The delegate's width, plus the grid line when it is shown.
    return delegate->sizeHint(option, index).width() + (showGrid() ? 1 : 0);
}

int XDBGrid::titleWidthNeeded(int column) const
{
    // The caption starts at the text offset and keeps 2 pixels from the right edge (XGridTitles),
    // where it is cut as soon as its unrounded width passes the room.
    return qCeil(QFontMetricsF(titleFont()).horizontalAdvance(columnTitle(column))) + titleTextOffset() + 2;
}

void XDBGrid::ToggleCellValue(int column, Qt::KeyboardModifiers modifiers, bool fromKeyboard, int mouseX)
{
    // Nothing changes in a read-only grid or column, or without a valid column.
    if (!model() || column < 0 || column >= m_infos.size() || ReadOnly || m_columns.at(column).readOnly)
        return;
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    const QModelIndex index = model()->index(current.row(), column);
    if (!(model()->flags(index) & Qt::ItemIsEditable))
        return;
    TxColumn &info = m_infos[column];
    const QString text = model()->data(index, Qt::DisplayRole).toString();
    const bool ctrl = modifiers & Qt::ControlModifier;
    QString value;
    switch (info.kind) {
    case TxColumn::CheckBox:
        // Ctrl empties the value when the column allows null; otherwise any value but the checked
        // one becomes checked, and checked becomes unchecked.
        if (ctrl && !info.nullAllowed.isEmpty())
            value.clear();
        else
            value = text != info.checkedValue ? info.checkedValue : info.uncheckedValue;
        break;
    case TxColumn::Radio:
    case TxColumn::RadioCaption:
        if (info.values.isEmpty())
            return;
        if (ctrl || fromKeyboard) { // the space key always steps to the next value
            if (text.isEmpty()) {
                // An empty cell starts at the first value.
                value = info.values.first();
            } else {
                const qsizetype i = info.values.indexOf(text);
                // A value not in the list is left alone.
                if (i < 0)
                    return;
                // Wraps round from the last value to the first.
                value = info.values.at((i + 1) % info.values.size());
            }
        } else {
            // The cell's left edge in grid coordinates, stored in the info, because callers pass
            // mouseX in grid coordinates.
            info.cellLeft = viewport()->x() + columnViewportPosition(column);
            const int x = mouseX - info.cellLeft;
            int right = 0;
            qsizetype chosen = -1;
            // Items count from the cell's left edge. With widths 48 and 40, x 0 to 47 picks the
            // first value and 48 to 87 the second; further right, nothing is picked.
            for (qsizetype i = 0; i < info.itemWidths.size(); ++i) {
                right += info.itemWidths.at(i);
                if (right > x) {
                    chosen = i;
                    break;
                }
            }
            if (chosen < 0)
                return;
            value = info.values.at(chosen);
        }
        break;
    default:
        return;
    }
    model()->setData(index, value, Qt::EditRole);
    // In editing state, the index's persistent editor is closed.
    if (state() == QAbstractItemView::EditingState)
        closePersistentEditor(index);
    viewport()->update(visualRect(index));
}

// --- keyboard and mouse -------------------------------------------------------------------------

QModelIndex XDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const QModelIndex next = QTableView::moveCursor(cursorAction, modifiers);
    // The table view wraps from the last cell of the last record to the first record; here Tab
    // (and Enter, which is Tab) stays on the last record.
    if (cursorAction == MoveNext && current.isValid() && next.isValid()
        && verticalHeader()->visualIndex(next.row()) < verticalHeader()->visualIndex(current.row()))
        return current;
    return next;
}

void XDBGrid::setCurrentRow(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    // The current column is kept; without one, the first visible column is used, or column 0 when
    // none is visible.
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    if (column < 0) {
        const QList<int> visible = visibleColumns();
        column = visible.isEmpty() ? 0 : visible.first();
    }
    setCurrentIndex(model()->index(row, column));
}

void XDBGrid::keyPressEvent(QKeyEvent *event)
{
    const int column = CurrentInfo();
    const int kind = column >= 0 ? m_infos.at(column).kind : TxColumn::Plain;
    // Space sets choice cells only while no editor is open; in an editor it goes on as typing.
    if (event->key() == Qt::Key_Space && state() != QAbstractItemView::EditingState
        && (kind == TxColumn::CheckBox || kind == TxColumn::Radio || kind == TxColumn::RadioCaption)) {
        ToggleCellValue(column, event->modifiers(), true);
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && EnterAsTab
        && state() != QAbstractItemView::EditingState) {
        // Whatever Tab does, through the same road (focus chain, then the view's keys).
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(this, &tab);
        event->accept();
        return;
    }
    // Tab on the last cell of the last record has nowhere to go: it stays there, in the grid.
    if (event->key() == Qt::Key_Tab && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        && tabKeyNavigation() && currentIndex().isValid()
        && moveCursor(MoveNext, event->modifiers()) == currentIndex()) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void XDBGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Taken before the base class moves the current cell, so a first click only makes a choice
    // cell current and a second click changes it, unless AlwaysShowEditor is set.
    const bool wasCurrent = index.isValid() && index == currentIndex();
    QTableView::mousePressEvent(event);
    if (!index.isValid() || event->button() != Qt::LeftButton || index.column() >= m_infos.size())
        return;
    const int kind = m_infos.at(index.column()).kind;
    if ((kind == TxColumn::CheckBox || kind == TxColumn::Radio || kind == TxColumn::RadioCaption)
        && (wasCurrent || AlwaysShowEditor))
        ToggleCellValue(index.column(), event->modifiers(), false,
                        viewport()->mapTo(this, event->position().toPoint()).x());
}

void XDBGrid::mouseMoveEvent(QMouseEvent *event)
{
    QTableView::mouseMoveEvent(event);
    trackMouse(viewport()->mapTo(this, event->position().toPoint()));
}

void XDBGrid::wheelEvent(QWheelEvent *event)
{
    // One record per wheel event, towards the user is the next one; the view does not scroll.
    event->accept();
    if (!model() || model()->rowCount() == 0)
        return;
    const int dy = event->angleDelta().y();
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    // With no current row, either direction goes to row 0: -1 + 1 downwards, or -2 held at 0
    // upwards.
    if (dy < 0)
        setCurrentRow(qMin(row + 1, model()->rowCount() - 1));
    else if (dy > 0)
        setCurrentRow(qMax(row - 1, 0));
}

bool XDBGrid::event(QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        // (0,0) is the value hintCheck treats as "no hint cell yet", so the first move after
        // entering cancels nothing.
        m_hintCol = 0;
        m_hintRow = 0;
        m_hintPending = false;
        // The cell under the pointer is tracked at once, before any move.
        trackMouse(mapFromGlobal(QCursor::pos()));
    } else if (event->type() == QEvent::Leave) {
        // A hint shown under the pointer lets it through; should a window system still report
        // the pointer as leaving for it, the pointer has not left the grid.
        if (!pointerOnShownHint())
            mouseLeftGrid();
    }
    return QTableView::event(event);
}

void XDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The indicator's glyphs depend on the current row, the selection and the editing state, so
    // each of these changes repaints it.
    m_indicator->viewport()->update();
}

void XDBGrid::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTableView::selectionChanged(selected, deselected);
    m_indicator->viewport()->update();
}

bool XDBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool editing = QTableView::edit(index, trigger, event);
    // Repainted only when an editor really opened, for the edit glyph.
    if (editing)
        m_indicator->viewport()->update();
    return editing;
}

void XDBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    m_indicator->viewport()->update();
}

// Cell coordinates for tracking: column 0 is the indicator and row 0 the title row; data cells are
// the visual column + 1 and the model row + 1, and the corner is (0,0). Anything else gives
// (-1,-1).
QPoint XDBGrid::cellAt(const QPoint &p) const
{
    const QRect vp = viewport()->geometry();
    const QHeaderView *hh = horizontalHeader();
    const QHeaderView *vh = verticalHeader();
    int col = -1;
    int row = -1;
    if (vh->isVisible() && p.x() >= vh->geometry().left() && p.x() <= vh->geometry().right()) {
        col = 0;
    } else if (p.x() >= vp.left() && p.x() <= vp.right()) {
        // columnAt and rowAt take viewport coordinates, hence the offset.
        const int logical = columnAt(p.x() - vp.left());
        if (logical >= 0)
            col = hh->visualIndex(logical) + 1;
    }
    if (hh->isVisible() && p.y() >= hh->geometry().top() && p.y() <= hh->geometry().bottom()) {
        row = 0;
    } else if (p.y() >= vp.top() && p.y() <= vp.bottom()) {
        const int r = rowAt(p.y() - vp.top());
        if (r >= 0)
            row = r + 1;
    }
    if (col < 0 || row < 0)
        return {-1, -1};
    return {col, row};
}

void XDBGrid::repaintCell(int col, int row)
{
    if (col < 0 || row < 0)
        return;
    // Title cells repaint the whole title viewport, and (0,0) also repaints the corner.
    if (row == 0) {
        m_titles->viewport()->update();
        if (col == 0 && m_corner)
            m_corner->update();
    } else if (col == 0) {
        m_indicator->viewport()->update();
    } else if (model()) {
        // The visual column is turned back into a logical one for the model index.
        const int logical = horizontalHeader()->logicalIndex(col - 1);
        viewport()->update(visualRect(model()->index(row - 1, logical)));
    }
}

void XDBGrid::trackMouse(const QPoint &gridPos)
{
    // Hints are checked first, on every move, while CellHints is set.
    if (m_gridFlags & CellHints)
        hintCheck(gridPos);
    const QPoint cell = cellAt(gridPos);
    // Old and new hot cells are repainted only when the cell changes.
    if (cell.x() != m_hotCol || cell.y() != m_hotRow) {
        repaintCell(m_hotCol, m_hotRow);
        m_hotCol = cell.x();
        m_hotRow = cell.y();
        repaintCell(m_hotCol, m_hotRow);
    }
}

void XDBGrid::mouseLeftGrid()
{
    // Ends any hint and the hot cell when the pointer leaves.
    delete m_hintWindow;
    m_hintPending = false;
    m_hintShowTimer.stop();
    m_hintHideTimer.stop();
    repaintCell(m_hotCol, m_hotRow);
    m_hotCol = -1;
    m_hotRow = -1;
    viewport()->update();
}

// --- hints --------------------------------------------------------------------------------------

QRect XDBGrid::placeHint(const QSize &size, const QPoint &cellTopLeft, const QSize &screen)
{
    // Placed 2 right of and 6 below the cell's top left, then pushed left and up just enough to
    // end within the screen size. For example, a 300-wide hint placed at x 1800 on a 1920-wide
    // screen moves left by 180 to 1620.
    QRect r(cellTopLeft + QPoint(2, 6), size);
    const int overRight = r.x() + r.width() - screen.width();
    if (overRight > 0)
        r.translate(-overRight, 0);
    const int overBottom = r.y() + r.height() - screen.height();
    if (overBottom > 0)
        r.translate(0, -overBottom);
    return r;
}

QRect XDBGrid::clearOfPointer(const QRect &hint, const QPoint &pointer, const QSize &screen)
{
    // A hint not under the pointer stays where it is. Otherwise it moves to 20 below the pointer,
    // or, when that passes the screen's bottom, to end 4 above it.
    if (!hint.contains(pointer))
        return hint;
    const int arrow = 20; // the pointer's arrow and a little room
    QRect r = hint;
    r.moveTop(pointer.y() + arrow);
    if (r.y() + r.height() > screen.height())
        r.moveBottom(pointer.y() - 4);
    return r;
}

void XDBGrid::cancelHint()
{
    m_hintShowTimer.stop();
    m_hintHideTimer.stop();
    if (m_hintWindow)
        m_hintWindow->hide();
    m_hintPending = false;
}

bool XDBGrid::pointerOnShownHint() const
{
    const QPoint pointer = QCursor::pos();
    // True only while the pointer is over the visible hint and still within the grid.
    return m_hintWindow && m_hintWindow->isVisible() && m_hintWindow->geometry().contains(pointer)
           && rect().contains(mapFromGlobal(pointer));
}

void XDBGrid::hintCheck(const QPoint &gridPos)
{
    if (!m_hintWindow) {
        // The hint stands under the pointer resting in the cell. It must not take the pointer:
        // the grid would see the mouse leave, free the hint, see it enter again and queue the next
        // one, so no hint would ever stay. It takes no input and no focus.
        m_hintWindow = new QLabel(nullptr, Qt::ToolTip | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
        m_hintWindow->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_hintWindow->setAttribute(Qt::WA_ShowWithoutActivating);
        m_hintWindow->setObjectName(QStringLiteral("HintWindow"));
        m_hintWindow->setForegroundRole(QPalette::ToolTipText);
        m_hintWindow->setBackgroundRole(QPalette::ToolTipBase);
        m_hintWindow->setAutoFillBackground(true);
        m_hintWindow->setMargin(2);
        m_hintWindow->setIndent(0);
        m_hintWindow->setFrameStyle(QFrame::Box | QFrame::Plain);
        m_hintWindow->setTextFormat(Qt::PlainText);
        m_hintWindow->ensurePolished(); // measure in the font it will show with
    }
    const QPoint cell = cellAt(gridPos);
    // Moving to another cell cancels the queued or shown hint, unless no hint cell has been
    // recorded since the pointer entered.
    if ((cell.x() != m_hintCol || cell.y() != m_hintRow) && !(m_hintCol == 0 && m_hintRow == 0))
        cancelHint();
    const int dataCol = cell.x() - 1;
    // The indicator column and points outside the cells get no hint.
    if (dataCol < 0 || !model())
        return;
    const int column = horizontalHeader()->logicalIndex(dataCol);
    if (column < 0 || column >= m_infos.size())
        return;
    QString text;
    int need = 0;
    QPoint cellTopLeft;
    // The hint is offered exactly when the text is cut: the widths needed are those the title and
    // the cell are drawn with.
    if (cell.y() == 0) {
        text = columnTitle(column);
        need = titleWidthNeeded(column);
        // The title's hint is placed from the section's left edge, in global coordinates.
        cellTopLeft = m_titles->mapToGlobal(QPoint(m_titles->sectionViewportPosition(column), 0));
    } else {
        text = cellText(cell.y() - 1, column);
        need = cellWidthNeeded(cell.y() - 1, column);
        cellTopLeft = viewport()->mapToGlobal(visualRect(model()->index(cell.y() - 1, column)).topLeft());
    }
    // No hint for an empty text, while editing, or when the column is wide enough for the text.
    if (text.isEmpty() || state() == QAbstractItemView::EditingState || columnWidth(column) >= need)
        return;
    // A hint already queued or shown for this cell is not built again.
    if (m_hintPending)
        return;
    // The hint is as wide as its text on one line, at most the column's hint width (frame and
    // margins included); longer texts are broken between words into as many lines as they need.
    const int chrome = 2 * (m_hintWindow->margin() + m_hintWindow->frameWidth()) + 2;
    const QFontMetrics fm = m_hintWindow->fontMetrics();
    // For example, a 100-wide column with 8 of chrome breaks its text at 142 pixels.
    const QStringList lines = wrapWords(fm, text, qMax(1, m_infos.at(column).hintMaxWidth - chrome));
    int textWidth = 0;
    for (const QString &line : lines)
        textWidth = qMax(textWidth, fm.horizontalAdvance(line));
    m_hintWindow->setText(lines.join(QLatin1Char('\n')));
    const QSize size(textWidth + chrome, int(lines.size()) * fm.lineSpacing() + chrome);
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without any screen the bounds are huge, so nothing is pushed.
    m_hintRect = placeHint(size, cellTopLeft, s ? s->geometry().size() : QSize(1 << 20, 1 << 20));
    m_hintText = text;
    m_hintPending = true;
    m_hintCol = cell.x();
    m_hintRow = cell.y();
    // Shown only after hintPause, and only if the pointer has not moved to another cell by then.
    m_hintShowTimer.start(hintPause);
}

void XDBGrid::showPendingHint()
{
    // Never over an open menu (the corner's column menu or any other).
    if (!m_hintWindow || m_hintWindow->isVisible() || m_cornerMenuOpen || QApplication::activePopupWidget())
        return;
    // Where the pointer is now, not where it was when the hint was queued.
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    m_hintRect = clearOfPointer(m_hintRect, QCursor::pos(), s ? s->geometry().size() : QSize(1 << 20, 1 << 20));
    m_hintWindow->setGeometry(m_hintRect);
    m_hintWindow->show();
    // A shown hint hides again after hintHidePause.
    m_hintHideTimer.start(hintHidePause);
}

// --- copy, fit, selection, menu -----------------------------------------------------------------

void XDBGrid::SetGridFlags(int flags)
{
    m_gridFlags = flags;
    // Rows can be sized by dragging only with RowSizing.
    verticalHeader()->setSectionResizeMode((flags & RowSizing) ? QHeaderView::Interactive : QHeaderView::Fixed);
    if (!(flags & CellHints))
        cancelHint();
    // The menu's hint item, tag 9, follows the flag.
    if (m_columnMenu) {
        for (QAction *a : m_columnMenu->actions())
            if (a->data().toInt() == 9)
                a->setChecked(flags & CellHints);
    }
}

QString XDBGrid::copyText(const QList<int> &rows) const
{
    QList<GridCopyColumn> columns;
    QList<QStringList> cells;
    copyData(rows, &columns, &cells);
    return GridCopyText(columns, cells, CopyTitles);
}

QString XDBGrid::copyHtml(const QList<int> &rows) const
{
    QList<GridCopyColumn> columns;
    QList<QStringList> cells;
    copyData(rows, &columns, &cells);
    return GridCopyHtml(columns, cells, CopyTitles);
}

void XDBGrid::copyData(const QList<int> &rows, QList<GridCopyColumn> *columns, QList<QStringList> *cells) const
{
    const QList<int> visible = visibleColumns();
    for (const int c : visible) {
        GridCopyColumn g;
        g.title = columnTitle(c);
        g.width = columnWidth(c);
        // Lookup columns always copy left-aligned, since they copy captions.
        g.alignment = m_infos.at(c).kind == TxColumn::Lookup ? Qt::AlignLeft : m_columns.at(c).alignment;
        g.titleAlignment = m_columns.at(c).titleAlignment;
        g.color = columnColor(c);
        g.fontColor = columnFontColor(c);
        g.font = columnFont(c);
        g.titleColor = titleColor();
        g.titleFontColor = titleFontColor();
        g.titleFont = titleFont();
        *columns << g;
    }
    cells->reserve(rows.size());
    for (const int r : rows) {
        QStringList line;
        line.reserve(visible.size());
        for (const int c : visible)
            line << (m_columns.at(c).fieldName.isEmpty() ? QString() : cellText(r, c));
        *cells << line;
    }
}

void XDBGrid::copyRows(const QList<int> &rows)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait cursor is restored on every exit.
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    QList<GridCopyColumn> columns;
    QList<QStringList> cells;
    copyData(rows, &columns, &cells);
    auto *mime = new QMimeData;
    if (CopyFlags & CopyText)
        mime->setText(GridCopyText(columns, cells, CopyTitles));
    // text/html as it is: the Windows clipboard header is added by Qt where Windows wants it.
    if (CopyFlags & CopyHtml)
        mime->setHtml(GridCopyHtml(columns, cells, CopyTitles));
    // The clipboard takes ownership of the mime data.
    QGuiApplication::clipboard()->setMimeData(mime);
}

void XDBGrid::CopyGrid()
{
    QList<int> rows;
    const int n = model() ? model()->rowCount() : 0;
    rows.reserve(n);
    for (int r = 0; r < n; ++r)
        rows << r;
    copyRows(rows);
}

void XDBGrid::CopySelected()
{
    QList<int> rows;
    for (const int r : heldRows())
        if (selectionModel()->isRowSelected(r, QModelIndex()))
            rows << r;
    copyRows(rows);
}

void XDBGrid::AutoFitAll()
{
    for (int c = 0; c < m_infos.size(); ++c)
        AutoSizeColumn(c);
}

void XDBGrid::FitToGrid()
{
    const QList<int> visible = visibleColumns();
    if (visible.isEmpty())
        return;
    qint64 sum = 0;
    for (const int c : visible)
        sum += columnWidth(c);
    if (sum <= 0)
        return; // nothing to scale by: the widths stay as they are
    // The cells' area; a column's width here includes its grid line.
    const int w = viewport()->width();
    // Updates are off while the widths change, so the grid repaints once.
    setUpdatesEnabled(false);
    int others = 0;
    // All columns but the last are scaled to the viewport width in proportion; the last gets what
    // is left, less 2. For example, widths 100, 100 and 200 in a 600-wide viewport become 150, 150
    // and 298.
    for (qsizetype i = 0; i + 1 < visible.size(); ++i) {
        const int width = int(qRound(double(w) * columnWidth(visible.at(i)) / double(sum)));
        setColumnWidth(visible.at(i), width);
        others += width;
    }
    setColumnWidth(visible.last(), qMax(0, w - others - 2));
    setUpdatesEnabled(true);
}

void XDBGrid::SelectAllRows()
{
    if (!model())
        return;
    QItemSelection selection;
    const QList<int> rows = heldRows();
    if (rows.isEmpty())
        return;
    const int lastColumn = model()->columnCount() - 1;
    // One range from the first to the last held row, across all columns, selected as whole rows.
    selection.select(model()->index(rows.first(), 0), model()->index(rows.last(), lastColumn));
    selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void XDBGrid::SelectNoRows()
{
    if (selectionModel())
        selectionModel()->clearSelection();
}

QMenu *XDBGrid::BuildColumnMenu(int language)
{
    // A menu built before is replaced.
    delete m_columnMenu;
    m_columnMenu = new QMenu(this);
    m_columnMenu->setObjectName(QStringLiteral("ColumnMenu"));
    struct Item { const char *english, *danish, *faroese; };
    static const Item items[] = {
        {"Copy grid", "Kopier grid", "Kopiera talvu"},
        {"Copy selected", "Kopier markering", "Kopiera tað valda"},
        {"Autofit all", "Autotilpas alle", "Sjálvv. teigastødd"},
        {"Fit to grid", "Tilpas til grid", "Tillaga til talvu"},
        {"Select all", "Marker alt", "Vel alt"},
        {"Select none", "Marker intet", "Vel einki"},
        {"Show all columns", "Vis alle kolonner", "Vís allar teigar"},
        {"Columns", "Kolonner", "Teigar"},
        {"Popup-info", "Popup-info", "Vís teiganavn"},
    };
    // Language 0, 1 and 2 pick an item's first, second or third caption; any other gives empty
    // captions.
    const auto caption = [language](const Item &i) {
        switch (language) {
        case 0: return QString::fromUtf8(i.english);
        case 1: return QString::fromUtf8(i.danish);
        case 2: return QString::fromUtf8(i.faroese);
        default: return QString();
        }
    };
    // Handlers for tags 1 to 7, in the order of the items.
    const std::function<void()> actions[] = {
        [this] { CopyGrid(); },
        [this] { CopySelected(); },
        [this] { AutoFitAll(); },
        [this] { FitToGrid(); },
        [this] { SelectAllRows(); },
        [this] { SelectNoRows(); },
        [this] {
            // A column too narrow to see or take counts as hidden: it comes back at its fitted width.
            for (int c = 0; c < m_columns.size(); ++c) {
                setColumnHidden(c, false);
                if (columnWidth(c) < grabbableWidth())
                    AutoSizeColumn(c);
            }
        },
    };
    // Tag 8 is the columns submenu and tag 9 the checkable hint switch. Each action keeps its tag
    // as data, which SetGridFlags looks up.
    for (int tag = 1; tag <= 9; ++tag) {
        const Item &item = items[tag - 1];
        QAction *a = nullptr;
        if (tag == 8) {
            m_columnsSubmenu = m_columnMenu->addMenu(caption(item));
            // Check marks are refreshed on opening, since columns may have been hidden in other
            // ways.
            connect(m_columnsSubmenu, &QMenu::aboutToShow, this, [this] {
                for (QAction *sub : m_columnsSubmenu->actions())
                    sub->setChecked(!isColumnHidden(sub->data().toInt()));
            });
            a = m_columnsSubmenu->menuAction();
        } else {
            a = m_columnMenu->addAction(caption(item));
        }
        a->setData(tag);
        if (tag <= 7) {
            connect(a, &QAction::triggered, this, actions[tag - 1]);
        } else if (tag == 9) {
            a->setCheckable(true);
            a->setChecked(m_gridFlags & CellHints);
            connect(a, &QAction::triggered, this, [this](bool checked) {
                SetGridFlags(checked ? (m_gridFlags | CellHints) : (m_gridFlags & ~int(CellHints)));
            });
        }
    }
    // Closing the menu lifts the corner's sunken look.
    connect(m_columnMenu, &QMenu::aboutToHide, this, [this] {
        m_cornerMenuOpen = false;
        if (m_corner)
            m_corner->update();
    });
    // A submenu that already existed was deleted with the old menu; the new one is filled here.
    fillColumnsSubmenu();
    return m_columnMenu;
}

void XDBGrid::fillColumnsSubmenu()
{
    if (!m_columnsSubmenu)
        return;
    // Rebuilt from scratch in visual order; each action's data is its logical column.
    m_columnsSubmenu->clear();
    for (const int c : columnsInOrder()) {
        QAction *a = m_columnsSubmenu->addAction(columnTitle(c));
        a->setCheckable(true);
        a->setChecked(!isColumnHidden(c));
        a->setData(c);
        connect(a, &QAction::triggered, this, [this, c](bool checked) { setColumnHidden(c, !checked); });
    }
}

void XDBGrid::openCornerMenu()
{
    if (!m_columnMenu || !m_corner)
        return;
    // No hint over the menu, and none queued to show over it.
    cancelHint();
    m_cornerMenuOpen = true;
    m_corner->update();
    const QSize size = m_columnMenu->sizeHint();
    const QPoint right = m_corner->mapToGlobal(QPoint(m_corner->width(), 0));
    // The menu's right edge lines up with the corner's, 18 pixels below the grid's top.
    m_columnMenu->popup(QPoint(right.x() - size.width(), mapToGlobal(QPoint(0, 0)).y() + 18));
}

bool XDBGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_corner)
        return QTableView::eventFilter(watched, event);
    switch (event->type()) {
    // The corner is drawn here, sunken while its menu is open; returning true keeps the button's
    // own painting out.
    case QEvent::Paint: {
        QPainter p(m_corner);
        const QRect r = m_corner->rect();
        if (UseThemes) {
            QStyleOptionHeader opt;
            opt.initFrom(m_corner);
            opt.rect = r;
            opt.state |= QStyle::State_Enabled;
            if (m_cornerMenuOpen)
                opt.state |= QStyle::State_Sunken;
            style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, m_corner);
        } else {
            p.fillRect(r, palette().color(QPalette::Button));
        }
        // The menu mark appears only once a menu has been built.
        if (m_columnMenu)
            drawMenuGlyph(&p, r.topLeft() + QPoint(qMax(2, (r.width() - 6) / 2), qMax(2, (r.height() - 11) / 2)),
                          palette().color(QPalette::ButtonText));
        return true;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            openCornerMenu();
        return true;
    case QEvent::MouseMove:
        // Moves on the corner feed the same tracking, so moving onto it cancels a queued hint.
        trackMouse(m_corner->mapTo(this, static_cast<QMouseEvent *>(event)->position().toPoint()));
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true; // the corner selects nothing
    default:
        // Any other event goes on to the button.
        return false;
    }
}

// Replaces a plain table view with an XDBGrid in the same place, with the view's settings, model,
// widths, column order and delegates. The old view is deleted and the caller's pointer is set to
// the new grid.
XDBGrid *UpgradeDBGrid(QTableView *&grid)
{
    QTableView *old = grid;
    QWidget *parent = old->parentWidget();
    auto *g = new XDBGrid(parent);
    g->setObjectName(old->objectName());
    g->setGeometry(old->geometry());
    g->setSizePolicy(old->sizePolicy());
    g->setMinimumSize(old->minimumSize());
    g->setMaximumSize(old->maximumSize());
    g->setFont(old->font());
    g->setPalette(old->palette());
    g->setEnabled(old->isEnabled());
    g->setToolTip(old->toolTip());
    g->setStatusTip(old->statusTip());
    g->setWhatsThis(old->whatsThis());
    g->setFocusPolicy(old->focusPolicy());
    g->setContextMenuPolicy(old->contextMenuPolicy());
    g->setEditTriggers(old->editTriggers());
    // A grid whose view had no edit triggers is read-only, which also stops check box and radio
    // changes.
    g->ReadOnly = old->editTriggers() == QAbstractItemView::NoEditTriggers;
    g->setShowGrid(old->showGrid());
    g->setGridStyle(old->gridStyle());
    g->setAlternatingRowColors(old->alternatingRowColors());
    g->setTabKeyNavigation(old->tabKeyNavigation());
    g->setHorizontalScrollBarPolicy(old->horizontalScrollBarPolicy());
    g->setVerticalScrollBarPolicy(old->verticalScrollBarPolicy());
    g->horizontalHeader()->setVisible(!old->horizontalHeader()->isHidden());
    g->verticalHeader()->setDefaultSectionSize(old->verticalHeader()->defaultSectionSize());
    if (QAbstractItemModel *m = old->model()) {
        // A model or delegate owned by the old view is moved to the new grid, so deleting the view
        // keeps it.
        if (m->parent() == old)
            m->setParent(g);
        g->setModel(m);
        for (int c = 0; c < m->columnCount(); ++c) {
            g->setColumnWidth(c, old->columnWidth(c));
            g->setColumnHidden(c, old->isColumnHidden(c));
            // Written into the column setups too, so rebuilt infos and defaults use the old
            // widths.
            g->m_columns[c].width = old->columnWidth(c);
            g->m_columns[c].visible = !old->isColumnHidden(c);
            if (QAbstractItemDelegate *d = old->itemDelegateForColumn(c)) {
                if (d->parent() == old)
                    d->setParent(g);
                g->setItemDelegateForColumn(c, d);
            }
        }
        // Visual order copied position by position: the section shown at v in the old view is
        // moved to v.
        for (int v = 0; v < m->columnCount(); ++v) {
            const int logical = old->horizontalHeader()->logicalIndex(v);
            g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(logical), v);
        }
        // Infos are rebuilt after the widths and setups were copied.
        g->buildColumnInfos();
        g->ReadSortFromSQL();
        if (old->currentIndex().isValid())
            g->setCurrentIndex(old->currentIndex());
    }
    if (parent && parent->layout())
        delete parent->layout()->replaceWidget(old, g);
    if (parent)
        QWidget::setTabOrder(old, g);
    // Visibility is taken before the old view is hidden.
    g->setVisible(!old->isHidden());
    old->hide();
    delete old;
    grid = g;
    // Titles flat with the glyph after the caption, and the corner menu's captions from language
    // 2.
    g->TitleGlyphPosition = 1;
    g->FlatTitles = true;
    g->BuildColumnMenu(2);
    g->horizontalHeader()->viewport()->update();
    return g;
}

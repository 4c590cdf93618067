/*
 * Draws and edits the cells of XDBGrid. XGridDelegate paints plain cells with text it shortens by
 * its own measure, and paints check-box and radio cells with style primitives. For every other
 * column it creates a TxGridInplaceEdit, whose style (simple, ellipsis, pick list or lookup list)
 * comes from the column's setup and entry. The editor opens a TxPopupListbox below itself, or
 * above when below would pass the screen; a pick sets the text, and for a lookup list the key,
 * then emits valueAccepted, which the delegate turns into commitData. post() writes the value to
 * the model, and the delegate's event filter posts and moves on for Tab, Backtab and Enter.
 */
#include "xgriddelegate.h"

#include "xdbgrid.h"
#include "shared/clock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>
#include <QtMath>

// --- the pick list ---------------------------------------------------------------------------

TxPopupListbox::TxPopupListbox(QWidget *owner) : QListWidget(owner)
{
    // Its own window on the desktop, above the form, that leaves the focus with the editor: a tool
    // window is activated when shown on some platforms, which would take the focus and close the
    // editor under it, so it is made a window that is never activated.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    // With no focus of its own, the list leaves the keys with the editor, which forwards them here
    // by sendEvent while the list is open.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setObjectName(QStringLiteral("PickList"));
}

void TxPopupListbox::keyPressEvent(QKeyEvent *event)
{
    // Backspace and Escape only clear the incremental search; they neither close the list nor
    // change its row.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Escape) {
        m_search.clear();
        event->accept();
        return;
    }
    const QString text = event->text();
    // Only printable characters search; control codes below 32 and DEL fall through to the list's
    // own keys, such as the arrows.
    if (!text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127) {
        const qint64 now = Clock::now().toMSecsSinceEpoch();
        // A pause over 2000 ms starts a new search: "b" then "e" within 2 s searches "be", but
        // after 3 s it searches "e" alone.
        if (now - m_lastKeyMs > 2000)
            m_search.clear();
        m_lastKeyMs = now;
        // The search text stops growing at 32 characters; further keys still search with the text
        // as it stands.
        if (m_search.size() < 32)
            m_search += text;
        // The first item that begins with the search text, ignoring case, becomes current; with no
        // match the current row stays.
        for (int i = 0; i < count(); ++i) {
            if (item(i)->text().startsWith(m_search, Qt::CaseInsensitive)) {
                setCurrentRow(i);
                break;
            }
        }
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TxPopupListbox::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const bool inside = rect().contains(pos);
    // The item under the release becomes current before the base handling, so CloseUp takes the
    // item where the button was let go; itemAt needs viewport coordinates, hence the mapping.
    if (inside) {
        if (QListWidgetItem *it = itemAt(viewport()->mapFrom(this, pos)))
            setCurrentItem(it);
    }
    QListWidget::mouseReleaseEvent(event);
    // Only the left button reports; inside is false for a release outside the list, which closes
    // it without taking an item.
    if (event->button() == Qt::LeftButton)
        emit released(inside);
}

// --- the editor --------------------------------------------------------------------------------

TxGridInplaceEdit::TxGridInplaceEdit(QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("InplaceEdit"));
    setFrame(false);
    setMouseTracking(true);
    // The button is as wide as a scroll bar; DropDown adds the same width for the list's scroll
    // bar.
    m_buttonWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

TxGridInplaceEdit::~TxGridInplaceEdit()
{
    delete m_list;
}

void TxGridInplaceEdit::setEditStyle(int style)
{
    m_style = style;
    // The text margin on the button's side keeps typed text from running under the button;
    // right-to-left puts the button on the left.
    const int b = style == Simple ? 0 : m_buttonWidth;
    if (layoutDirection() == Qt::RightToLeft)
        setTextMargins(b, 0, 0, 0);
    else
        setTextMargins(0, 0, b, 0);
    update();
}

QRect TxGridInplaceEdit::buttonRect() const
{
    // An empty rectangle for Simple makes every contains() test false, so all clicks go to the
    // line edit.
    if (m_style == Simple)
        return {};
    if (layoutDirection() == Qt::RightToLeft)
        return {0, 0, m_buttonWidth, height()};
    return {width() - m_buttonWidth, 0, m_buttonWidth, height()};
}

void TxGridInplaceEdit::setListItems(const QStringList &items, const QStringList &keys)
{
    m_items = items;
    m_keys = keys;
}

bool TxGridInplaceEdit::listVisible() const
{
    return m_list && m_list->isVisible();
}

void TxGridInplaceEdit::DropDown()
{
    if (!hasList() || listVisible())
        return;
    // The list is made once, on the first drop-down, and refilled on each later one.
    if (!m_list) {
        m_list = new TxPopupListbox(this);
        connect(m_list, &TxPopupListbox::released, this, [this](bool inside) { CloseUp(inside); });
    }
    m_list->clear();
    m_list->setFont(font());
    m_list->setPalette(palette());
    m_list->addItems(m_items);
    // The entry of the value now; none for an empty field.
    const QString current = m_style == LookupList ? m_currentKey : text();
    const qsizetype at = current.isEmpty() ? -1 : (m_style == LookupList ? m_keys : m_items).indexOf(current);
    m_list->setCurrentRow(int(at));
    // With no row selected, CloseUp takes nothing, so Enter on a list opened without a match
    // leaves the field unchanged.
    if (at < 0)
        m_list->clearSelection();
    // Shown rows are the item count capped at the drop-down rows: 20 items with 7 rows show 7 and
    // scroll, while 3 items show 3. With no items the height below still uses one row.
    const int rows = int(qMin<qsizetype>(m_items.size(), qMax(1, m_dropDownRows)));
    const int rowHeight = m_items.isEmpty() ? fontMetrics().height() : m_list->sizeHintForRow(0);
    const int frame = 2 * m_list->frameWidth();
    const bool scrolls = m_items.size() > rows;
    // At least as wide as the editor and the column's drop width, and wide enough for the widest
    // item, the frame and, when it scrolls, a scroll bar.
    int w = qMax(width(), m_dropWidth);
    w = qMax(w, m_list->sizeHintForColumn(0) + frame + (scrolls ? m_buttonWidth : 0));
    const int h = qMax(1, rows) * rowHeight + frame;
    QPoint at0 = mapToGlobal(QPoint(0, height()));
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    // When the list would pass the screen's bottom, it opens above the editor instead.
    if (s && at0.y() + h > s->geometry().bottom() + 1)
        at0 = mapToGlobal(QPoint(0, -h));
    m_list->setGeometry(QRect(at0, QSize(w, h)));
    m_list->show();
    update();
}

void TxGridInplaceEdit::CloseUp(bool accept)
{
    // Tracking and any mouse grab end first, so a close from a key or focus loss leaves no button
    // state behind.
    m_tracking = false;
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    if (!m_list)
        return;
    QListWidgetItem *chosen = m_list->currentItem();
    // Only a current item that is also selected counts as chosen.
    const int row = chosen && chosen->isSelected() ? m_list->row(chosen) : -1;
    m_list->hide();
    update();
    // Closing without accepting, or with nothing chosen, only hides the list.
    if (!accept || row < 0 || row >= m_items.size())
        return;
    if (m_style == LookupList) {
        // A lookup list records the key of the picked row; post() stores that key rather than the
        // shown text.
        m_chosenKey = m_keys.value(row);
        m_keyChosen = true;
    }
    setText(m_items.at(row));
    emit valueAccepted();
}

void TxGridInplaceEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool alt = event->modifiers() & Qt::AltModifier;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (hasList()) {
        // Alt+Up or Alt+Down opens the list or, when it is open, closes it taking the current
        // item.
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && alt) {
            if (listVisible())
                CloseUp(true);
            else
                DropDown();
            event->accept();
            return;
        }
        // Enter closes the open list taking the item; Escape closes it taking nothing.
        if (listVisible() && !alt && (enter || key == Qt::Key_Escape)) {
            CloseUp(enter);
            event->accept();
            return;
        }
        if (listVisible()) {
            // All other keys go to the open list, for its search and arrow keys.
            QCoreApplication::sendEvent(m_list, event);
            event->accept();
            return;
        }
    }
    // Ctrl+Enter stands for a click on the ellipsis button.
    if (m_style == EllipsisButton && enter && (event->modifiers() & Qt::ControlModifier)) {
        emit editButtonClick();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TxGridInplaceEdit::mousePressEvent(QMouseEvent *event)
{
    // Only a left press on the button is handled here; anything else is an ordinary press in the
    // text.
    if (event->button() != Qt::LeftButton || !buttonRect().contains(event->position().toPoint())) {
        QLineEdit::mousePressEvent(event);
        return;
    }
    event->accept();
    // A press on the button while the list is open closes it without taking an item.
    if (listVisible()) {
        CloseUp(false);
        return;
    }
    // An ellipsis editor only starts tracking on the press; its click is sent on release.
    m_tracking = true;
    m_buttonPressed = true;
    update();
    if (hasList())
        DropDown();
}

void TxGridInplaceEdit::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    setCursor(buttonRect().contains(pos) ? Qt::ArrowCursor : Qt::IBeamCursor);
    // While tracking, the button looks pressed only while the pointer is over it, as with a push
    // button.
    if (m_tracking) {
        const bool over = buttonRect().contains(pos);
        if (over != m_buttonPressed) {
            m_buttonPressed = over;
            update();
        }
        return;
    }
    QLineEdit::mouseMoveEvent(event);
}

void TxGridInplaceEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_tracking) {
        QLineEdit::mouseReleaseEvent(event);
        return;
    }
    m_tracking = false;
    const bool wasPressed = m_buttonPressed;
    m_buttonPressed = false;
    update();
    // A press on the button dragged into the open list picks the item where it is let go.
    const QPoint global = event->globalPosition().toPoint();
    // The list is its own window, so the release is tested in global coordinates against its
    // geometry.
    if (listVisible() && m_list->geometry().contains(global)) {
        if (QListWidgetItem *it = m_list->itemAt(m_list->viewport()->mapFromGlobal(global)))
            m_list->setCurrentItem(it);
        CloseUp(true);
        return;
    }
    // The ellipsis click fires only when the release is over the button, since m_buttonPressed
    // follows the pointer.
    if (m_style == EllipsisButton && wasPressed)
        emit editButtonClick();
}

void TxGridInplaceEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click on the button is swallowed, so it does not select a word of the text.
    if (buttonRect().contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

void TxGridInplaceEdit::focusOutEvent(QFocusEvent *event)
{
    // Losing the focus closes an open list without taking its item.
    if (listVisible())
        CloseUp(false);
    QLineEdit::focusOutEvent(event);
}

void TxGridInplaceEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    update();
}

void TxGridInplaceEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (m_style == Simple)
        return;
    QPainter p(this);
    const QRect r = buttonRect();
    // An ellipsis editor draws a push button reading "..." that looks sunken while pressed.
    if (m_style == EllipsisButton) {
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.rect = r;
        opt.text = QStringLiteral("...");
        opt.state |= m_buttonPressed ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButton, &opt, &p, this);
        return;
    }
    QStyleOption opt;
    opt.initFrom(this);
    opt.rect = r;
    if (m_buttonPressed)
        opt.state |= QStyle::State_Sunken;
    else
        opt.state |= QStyle::State_Raised;
    // A drop-down button with no items is drawn disabled.
    if (m_items.isEmpty())
        opt.state &= ~QStyle::State_Enabled;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, this);
    // The arrow sits 3 pixels inside the bevel on each side.
    opt.rect = r.adjusted(3, 3, -3, -3);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &opt, &p, this);
}

// --- the delegate ------------------------------------------------------------------------------

XGridDelegate::XGridDelegate(XDBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid)
{
}

void XGridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const int c = index.column();
    // Columns without a setup keep the base class's text and look.
    if (c < 0 || c >= m_grid->columnSetupCount())
        return;
    // cellText gives lookup columns the caption of the stored value instead of the value.
    option->text = m_grid->cellText(index.row(), c);
    const bool lookup = m_grid->columnInfo(c).kind == TxColumn::Lookup;
    option->displayAlignment = (lookup ? Qt::AlignLeft : m_grid->columnSetup(c).alignment) | Qt::AlignVCenter;
    option->font = m_grid->columnFont(c);
    // The metrics follow the column font, so the style measures the text in the font it draws.
    option->fontMetrics = QFontMetrics(option->font);
    option->backgroundBrush = m_grid->columnColor(c);
    option->palette.setColor(QPalette::Text, m_grid->columnFontColor(c));
    // The current cell is shown highlighted while the grid has the focus, as a grid cursor.
    if (index == m_grid->currentIndex() && m_grid->hasFocus())
        option->state |= QStyle::State_Selected;
}

void XGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int c = index.column();
    const int kind = c >= 0 && c < m_grid->columnSetupCount() ? m_grid->columnInfo(c).kind : TxColumn::Plain;
    // Check-box and radio columns are drawn by hand below; every other kind goes through the text
    // path.
    if (kind != TxColumn::CheckBox && kind != TxColumn::Radio && kind != TxColumn::RadioCaption) {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Cells with a decoration, a check indicator or wrapped text are left to the base painter
        // as they are.
        if (!plainText(opt)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // Whether the text is cut is decided here, by the same measure as sizeHint, so that the
        // grid's autofit and its hints agree with what the cell shows. The style then gets a text
        // that fits and draws it as it is.
        const int room = opt.rect.width() - 2 * textMargin();
        // The fractional advance is compared with the room: with room 60 and text 63.4 wide, the
        // text is elided.
        if (QFontMetricsF(opt.font).horizontalAdvance(opt.text) > room)
            opt.text = QFontMetrics(opt.font).elidedText(opt.text, opt.textElideMode, room);
        const QWidget *widget = option.widget ? option.widget : m_grid;
        widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const bool highlighted = opt.state & QStyle::State_Selected;
    painter->save();
    painter->setClipRect(opt.rect);
    // The current cell, marked selected by initStyleOption while the grid has the focus, is filled
    // with the highlight.
    painter->fillRect(opt.rect, highlighted ? opt.palette.brush(QPalette::Highlight) : opt.backgroundBrush);
    if (kind == TxColumn::CheckBox)
        paintCheckBox(painter, opt, index);
    else
        paintRadio(painter, opt, index);
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        // The focus frame is drawn 1 pixel inside the cell.
        focus.rect = opt.rect.adjusted(1, 1, -1, -1);
        m_grid->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_grid);
    }
    painter->restore();
}

bool XGridDelegate::plainText(const QStyleOptionViewItem &option)
{
    return !(option.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator
                                | QStyleOptionViewItem::WrapText));
}

// The same margin is used by paint and sizeHint, so both measure text identically.
int XGridDelegate::textMargin() const
{
    // Item views draw a cell's text this far in from either side.
    return m_grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_grid) + 1;
}

QSize XGridDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The width is the text's advance rounded up plus both margins; with an advance of 52.3 and
    // margins of 4 it is 61, and paint at 61 finds room 53, so it does not elide.
    if (plainText(opt))
        size.setWidth(qCeil(QFontMetricsF(opt.font).horizontalAdvance(opt.text)) + 2 * textMargin());
    return size;
}

void XGridDelegate::paintCheckBox(QPainter *painter, const QStyleOptionViewItem &opt, const QModelIndex &index) const
{
    const TxColumn &info = m_grid->columnInfo(index.column());
    const QString text = index.data(Qt::DisplayRole).toString();
    QStyleOptionButton box;
    box.initFrom(m_grid);
    const int side = 14;
    // The 14-pixel box starts half the width less 6 in: in a cell 40 wide it spans 14 to 28 around
    // the middle.
    const int h = qMax(0, opt.rect.width() / 2 - 6);
    box.rect = QRect(opt.rect.left() + h, opt.rect.top() + qMax(0, (opt.rect.height() - side) / 2), side, side);
    box.state = QStyle::State_Enabled;
    // The raw display value is compared with the checked and unchecked values; any other value
    // replaces Enabled with NoChange and is drawn greyed.
    if (text == info.checkedValue)
        box.state |= QStyle::State_On;
    else if (text == info.uncheckedValue)
        box.state |= QStyle::State_Off;
    else
        box.state = QStyle::State_NoChange; // neither value: greyed
    const QPoint hot = m_grid->hotCell();
    // hotCell uses grid addressing, with the indicator as column 0 and titles as row 0, hence
    // visual index plus 1 and row plus 1.
    if (hot.y() == index.row() + 1 && hot.x() == m_grid->horizontalHeader()->visualIndex(index.column()) + 1)
        box.state |= QStyle::State_MouseOver;
    m_grid->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, m_grid);
}

void XGridDelegate::paintRadio(QPainter *painter, const QStyleOptionViewItem &opt, const QModelIndex &index) const
{
    const TxColumn &info = m_grid->columnInfo(index.column());
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool highlighted = opt.state & QStyle::State_Selected;
    const QColor ink = highlighted ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text);
    const int side = 14;
    const int top = opt.rect.top() + qMax(0, (opt.rect.height() - side) / 2);
    int offset = 0;
    painter->setFont(opt.font);
    // Each value takes its item width, 16 when none is set, from left to right; with widths 40 and
    // 50 the second radio starts 40 in, and a separator lies at 39.
    for (qsizetype i = 0; i < info.values.size(); ++i) {
        const int left = opt.rect.left() + offset;
        QStyleOptionButton radio;
        radio.initFrom(m_grid);
        radio.rect = QRect(left + 1, top, side, side);
        radio.state = QStyle::State_Enabled | (text == info.values.at(i) ? QStyle::State_On : QStyle::State_Off);
        m_grid->style()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &radio, painter, m_grid);
        const int width = info.itemWidths.value(i, 16);
        // A caption starts 2 pixels after the circle and gets the rest of the item's width.
        if (info.kind == TxColumn::RadioCaption) {
            painter->setPen(ink);
            painter->drawText(QRect(left + side + 2, opt.rect.top(), width - side - 2, opt.rect.height()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, info.captions.value(i));
        }
        offset += width;
        // Separators go between items only, never after the last, on the item's right edge.
        if ((m_grid->gridFlags() & XDBGrid::RadioSeparators) && i + 1 < info.values.size()) {
            painter->setPen(highlighted ? ink : m_grid->palette().color(QPalette::Mid));
            painter->drawLine(opt.rect.left() + offset - 1, opt.rect.top(), opt.rect.left() + offset - 1, opt.rect.bottom());
        }
    }
}

QWidget *XGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int c = index.column();
    if (c < 0 || c >= m_grid->columnSetupCount())
        return nullptr;
    const TxColumn &info = m_grid->columnInfo(c);
    // Returning null opens no editor for these kinds.
    if (info.kind == TxColumn::CheckBox || info.kind == TxColumn::Radio || info.kind == TxColumn::RadioCaption)
        return nullptr; // those change by Space and clicks
    const XGridColumn &setup = m_grid->columnSetup(c);
    auto *editor = new TxGridInplaceEdit(parent);
    editor->setFont(m_grid->columnFont(c));
    editor->setReadOnly(setup.readOnly || m_grid->ReadOnly);
    editor->setDropWidth(info.dropWidth);
    editor->setDropDownRows(setup.dropDownRows);
    int style = TxGridInplaceEdit::Simple;
    // An ellipsis column gets the button whatever its kind; a NoButton column stays Simple.
    if (setup.buttonStyle == XGridColumn::Ellipsis) {
        style = TxGridInplaceEdit::EllipsisButton;
    } else if (setup.buttonStyle == XGridColumn::Auto && !setup.fieldName.isEmpty()) {
        if (setup.lookupSource) {
            const int keyColumn = m_grid->columnOfField(setup.lookupKeyField);
            const QAbstractItemModel *model = index.model();
            // The lookup list needs the key column to exist, to be writable in the column setup,
            // and to be editable in the model for this row.
            const bool keyEditable = keyColumn >= 0 && !m_grid->columnSetup(keyColumn).readOnly
                                     && (model->flags(model->index(index.row(), keyColumn)) & Qt::ItemIsEditable);
            if (keyEditable && !setup.readOnly && !m_grid->ReadOnly) {
                style = TxGridInplaceEdit::LookupList;
                QStringList results;
                QStringList keys;
                const QAbstractItemModel *source = setup.lookupSource;
                // Each source row gives one caption and one key at the same index, so the picked
                // row's index finds its key.
                for (int r = 0; r < source->rowCount(); ++r) {
                    results << source->index(r, setup.lookupResultColumn).data().toString();
                    keys << source->index(r, setup.lookupKeyColumn).data().toString();
                }
                editor->setListItems(results, keys);
                // The record's current key lets DropDown mark its row when the list opens.
                editor->setCurrentKey(model->index(index.row(), keyColumn).data().toString());
            }
        } else if (!info.pickList.isEmpty() && !setup.readOnly) {
            style = TxGridInplaceEdit::PickList;
            editor->setListItems(info.pickList);
        }
    }
    editor->setEditStyle(style);
    editor->setCell(index);
    // A persistent index still refers to the same row if rows are inserted or removed before the
    // button is clicked.
    const QPersistentModelIndex at(index);
    connect(editor, &TxGridInplaceEdit::editButtonClick, m_grid, [grid = m_grid, at] { emit grid->editButtonClick(at); });
    // A pick from the list commits at once while the editor stays open; the view's commit calls
    // setModelData, which posts.
    connect(editor, &TxGridInplaceEdit::valueAccepted, this, [this, editor] {
        // createEditor is const but signals are not, hence the cast.
        auto *self = const_cast<XGridDelegate *>(this);
        emit self->commitData(editor);
    });
    return editor;
}

void XGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *e = qobject_cast<TxGridInplaceEdit *>(editor);
    if (!e) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    // The text is left alone while the list is open, so a model refresh cannot overwrite a pick in
    // progress.
    if (e->listVisible())
        return;
    // A lookup column edits its caption; other columns edit the edit-role value.
    e->setText(m_grid->columnInfo(index.column()).kind == TxColumn::Lookup
                   ? m_grid->cellText(index.row(), index.column())
                   : index.data(Qt::EditRole).toString());
}

void XGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *e = qobject_cast<TxGridInplaceEdit *>(editor);
    if (!e) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    post(e, model, index);
}

bool XGridDelegate::post(TxGridInplaceEdit *e, QAbstractItemModel *model, const QModelIndex &index) const
{
    // Nothing is stored for a read-only editor or a missing model or index, and true is returned.
    // The result is false only when setData refuses.
    if (e->isReadOnly() || !model || !index.isValid())
        return true;
    const int c = index.column();
    const TxColumn &info = m_grid->columnInfo(c);
    if (e->EditStyle() == TxGridInplaceEdit::LookupList) {
        // The record's key field takes the chosen key; the shown field follows from it.
        const int keyColumn = m_grid->columnOfField(m_grid->columnSetup(c).lookupKeyField);
        // Without a pick from the list, the key field keeps its value.
        if (e->keyChosen() && keyColumn >= 0)
            return model->setData(model->index(index.row(), keyColumn), e->chosenKey(), Qt::EditRole);
        return true;
    }
    const QString text = e->text();
    if (info.kind == TxColumn::Lookup) {
        // A caption that is not in the list stores nothing; that is no refusal.
        const qsizetype i = info.captions.indexOf(text);
        // The caption is turned into its stored value: captions Yes and No with values 1 and 0,
        // text No and cell 1 store 0.
        if (i >= 0 && info.values.at(i) != index.data(Qt::DisplayRole).toString())
            return model->setData(index, info.values.at(i), Qt::EditRole);
        return true;
    }
    // Unchanged text is not written, so leaving a cell causes no needless setData.
    if (text != index.data(Qt::EditRole).toString())
        return model->setData(index, text, Qt::EditRole);
    return true;
}

bool XGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *e = qobject_cast<TxGridInplaceEdit *>(object);
    if (e && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // An open list takes its own keys; so does Ctrl+Enter of an ellipsis editor.
        if (e->listVisible() || (enter && (key->modifiers() & Qt::ControlModifier)))
            return false;
        QAbstractItemDelegate::EndEditHint next = QAbstractItemDelegate::NoHint;
        if (key->key() == Qt::Key_Tab || (enter && m_grid->EnterAsTab))
            next = QAbstractItemDelegate::EditNextItem; // Enter is Tab: the editor goes on to the next cell
        else if (key->key() == Qt::Key_Backtab)
            next = QAbstractItemDelegate::EditPreviousItem;
        if (next != QAbstractItemDelegate::NoHint) {
            // A refused value (its error already shown) keeps the editor on its cell with the
            // text as typed, so the user can mend it instead of typing it again.
            const QPointer<TxGridInplaceEdit> alive(e); // the model's error box runs a nested loop
            // The editor moves on only when the value was stored and the editor still exists after
            // the error box.
            if (post(e, m_grid->model(), e->cell()) && alive)
                emit closeEditor(e, next);
            // The key is consumed in any case, so the base filter does not commit a second time.
            return true;
        }
    }
    if (e && event->type() == QEvent::FocusOut) {
        // The error box of a refused value, or any other window or menu that takes the focus,
        // is not the user leaving the cell: the editor stays, and gets the focus back.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        const QWidget *modal = QApplication::activeModalWidget();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
            || (modal && modal != e->window()) || QApplication::activePopupWidget())
            return false;
    }
    // Escape, other keys and ordinary focus loss get the standard delegate handling.
    return QStyledItemDelegate::eventFilter(object, event);
}

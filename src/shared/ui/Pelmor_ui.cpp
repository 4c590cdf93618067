/*
 * Shared helpers for widgets. Number and date line edits are read and written back in one fixed
 * form. Check-box tree lists get a popup of four TmyMenuItem actions that set the column-0 check
 * state of all top-level items, or only the selected ones, and then call a shared callback.
 * AddCheckMenu builds these items and opens the popup when the list view asks for a context menu.
 * CountChecked and MoveListItem work on the same column-0 check state and the same
 * kListItemDataRole data.
 */
#include "Pelmor_ui.h"

#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dateentry.h"
#include "shared/Pelmor_screenformat.h"

#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>

// Value is written only when this returns true; a blank edit returns false and leaves the focus
// and the text as they were.
bool ValidateNumberEdit(QLineEdit *edit, double &value, int decimals)
{
    const QString text = edit->text();
    if (text.trimmed().isEmpty())
        return false;
    double read = 0;
    if (!TryParseCommaNumber(read, text, true)) {
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    // Written in the form it was read in: a screen format with "." decimals would otherwise turn
    // 1234,5 into 1,234.50, which reads back as 1.2345.
    edit->setText(FormatCommaNumber(decimals, read));
    // The value is the number the field now shows: kept unrounded, a second reading of the
    // field would give another value than the first.
    value = RoundHalfAway(read, decimals);
    return true;
}

// The text is read with the current screen format and written back with the given pattern; on
// failure it stays as typed.
bool NormalizeDateControl(QLineEdit *edit, const QString &format)
{
    TDateTime value = 0;
    if (!TryDateEntry(edit->text(), value, ScreenFormat::current()))
        return false;
    edit->setText(FormatDateTimePattern(format, value));
    return true;
}

TmyMenuItem::TmyMenuItem(QObject *owner) : QAction(owner)
{
    // Routing triggered through click() means choosing the menu entry and calling click() directly
    // do the same thing.
    connect(this, &QAction::triggered, this, [this] { click(); });
}

void TmyMenuItem::click()
{
    // Without a list view, only the callback runs.
    if (listView) {
        const Qt::CheckState state = checkValue ? Qt::Checked : Qt::Unchecked;
        for (int i = 0; i < listView->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = listView->topLevelItem(i);
            // Only top-level items are changed, so children keep their marks.
            if (!onlySelected || item->isSelected())
                item->setCheckState(0, state);
        }
    }
    if (afterChange)
        afterChange(this);
}

QMenu *AddCheckMenu(QTreeWidget *listView, std::function<void(QObject *sender)> afterChange)
{
    // The popup and its actions belong to this widget, so they are destroyed along with it.
    QWidget *owner = listView->parentWidget() ? listView->parentWidget() : listView;
    auto *popup = new QMenu(owner);
    struct Entry { const char *caption; bool checkValue; bool onlySelected; };
    static const Entry entries[] = {
        {"Vel alt", true, false},
        {"Vel onki", false, false},
        {"Vel tað valda !", true, true},
        {"Strika val av valdum", false, true},
    };
    for (const Entry &e : entries) {
        auto *item = new TmyMenuItem(owner);
        item->setText(QString::fromUtf8(e.caption));
        item->listView = listView;
        item->afterChange = afterChange;
        item->checkValue = e.checkValue;
        item->onlySelected = e.onlySelected;
        popup->addAction(item);
    }
    // Without CustomContextMenu the request signal never fires; its position is in viewport
    // coordinates, so it is mapped from the viewport.
    listView->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(listView, &QWidget::customContextMenuRequested, popup, [listView, popup](const QPoint &pos) {
        popup->popup(listView->viewport()->mapToGlobal(pos));
    });
    return popup;
}

// Counts only top-level items whose column 0 is fully checked; partially checked items are not
// counted.
int CountChecked(QTreeWidget *listView)
{
    int count = 0;
    for (int i = 0; i < listView->topLevelItemCount(); ++i)
        if (listView->topLevelItem(i)->checkState(0) == Qt::Checked)
            ++count;
    return count;
}

// Only column 0's kListItemDataRole data is carried over. Deleting the item takes it out of its
// tree along with any children, which the copy does not get.
void MoveListItem(QTreeWidgetItem *item, QTreeWidget *target)
{
    auto *copy = new QTreeWidgetItem;
    for (int column = 0; column < item->columnCount(); ++column)
        copy->setText(column, item->text(column));
    copy->setData(0, kListItemDataRole, item->data(0, kListItemDataRole));
    if (item->flags() & Qt::ItemIsUserCheckable)
        copy->setCheckState(0, Qt::Unchecked); // the box is there, the mark is not carried over
    target->addTopLevelItem(copy);
    delete item;
}

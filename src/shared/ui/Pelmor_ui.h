#pragma once
// The shared routines that work on widgets: number and date edits, and the check-box list views
// (QTreeWidget with checkable items in column 0; an item's data lives in column 0 under
// kListItemDataRole).
#include <QAction>
#include <QString>
#include <functional>

class QLineEdit;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

// Reads the edit's number (as TryParseCommaNumber, with the error box) and writes it back with
// `decimals` decimals in the same comma form; the value is the number shown (rounded as
// RoundHalfAway), so a second reading gives the same value. Blank:
// false and nothing else. Bad number: the box, the focus to the edit, its text selected, false.
bool ValidateNumberEdit(QLineEdit *edit, double &value, int decimals);

// Takes the edit's typed date (short forms, letters) and writes it back with the date pattern;
// false, and the text as it was, when it gives no date.
bool NormalizeDateControl(QLineEdit *edit, const QString &format);

constexpr int kListItemDataRole = Qt::UserRole;

// A menu entry that sets the check marks of a list view: of all items, or only of the selected
// ones, then calls afterChange (when set) with itself as the sender.
class TmyMenuItem : public QAction
{
public:
    explicit TmyMenuItem(QObject *owner);

    std::function<void(QObject *sender)> afterChange;
    bool onlySelected = false;
    bool checkValue = false;
    QTreeWidget *listView = nullptr; // not owned

    void click();
};

// Gives the list view a popup with "Vel alt", "Vel onki", "Vel tað valda !" and "Strika val av
// valdum", owned by the list view's parent (or the list view itself without one).
QMenu *AddCheckMenu(QTreeWidget *listView, std::function<void(QObject *sender)> afterChange);
// The number of checked items.
int CountChecked(QTreeWidget *listView);
// Appends a copy of the item (texts of every column and its data, no check mark, no picture) to
// the target and deletes the item.
void MoveListItem(QTreeWidgetItem *item, QTreeWidget *target);

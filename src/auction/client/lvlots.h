#pragma once
// The lot list of the main window ("Boðrundir"): one row per lot, newest first. A row holds only
// its lot's RecId; whoever needs the lot looks it up again in the current lot list, so a row can
// never lead to a lot that a newer list has freed.
#include <QTreeWidget>

struct TLotInfo;
class TLotInfoList;

class LotListView : public QTreeWidget
{
    Q_OBJECT
public:
    enum Column { ColFish, ColPriceBegin, ColIntervall, ColPriceEnd, ColWinner };

    explicit LotListView(QWidget *parent = nullptr);

    // "down / up", each with two decimals in the screen format; also the clock's lblIntervall.
    static QString IntervallText(const TLotInfo &lot);

    // Inserts the lot's row at the top.
    void AddLotRow(const TLotInfo &lot);
    // All rows anew from the lot list, the latest lot on top; no rows without a list.
    void FillLotList(const TLotInfoList *lots);
    // Sets the final price and winner of the first row (from the top) of the lot's id.
    void UpdateLotRow(const TLotInfo *lot);

    // The id a row stands for, or -1 for a row without a lot.
    static int RecIdOfRow(const QTreeWidgetItem *row);
    // The row's lot as the list holds it now (the latest of its id), or nullptr.
    static TLotInfo *LotOfRow(const QTreeWidgetItem *row, const TLotInfoList *lots);
};

#pragma once
// The lot list of the main window ("Boðrundir"): one row per lot, newest first. A row holds its
// lot's RecId and the values it was shown with (the final price and winner are set when the
// round's result comes); whoever needs the lot itself looks it up again by id in the current lot
// list, so a row can never lead to a lot that a newer list has freed.
#include <QAbstractTableModel>
#include <QList>

#include "auction/net/lotrecords.h"

class LotListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColFish, ColPriceBegin, ColIntervall, ColPriceEnd, ColWinner, ColumnCount };
    // The RecId of a row's lot, on every column.
    static constexpr int RecIdRole = Qt::UserRole + 1;

    explicit LotListModel(QObject *parent = nullptr);

    // "down / up", each with two decimals in the screen format; also the clock's lblIntervall.
    static QString IntervallText(const TLotInfo &lot);
    // What a cell shows for a lot: lot text, start price, interval, final price (sold lots only)
    // and winner.
    static QString CellText(const TLotInfo &lot, int column);
    static QString HeaderText(int column);

    // Inserts the lot's row at the top.
    void AddLotRow(const TLotInfo &lot);
    // All rows anew from the lot list, the latest lot on top; no rows without a list.
    void FillLotList(const TLotInfoList *lots);
    // Sets the final price and winner of the first row (from the top) of the lot's id.
    void UpdateLotRow(const TLotInfo *lot);

    // The id a row stands for, or -1 for an index outside the rows.
    int RecIdOfRow(int row) const;
    // The row's lot as the list holds it now (the latest of its id), or nullptr.
    TLotInfo *LotOfRow(int row, const TLotInfoList *lots) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // The values a row shows, kept with the id they stand for.
    QList<TLotInfo> m_rows;
};

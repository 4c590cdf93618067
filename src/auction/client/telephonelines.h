#pragma once
// "Telefonlinjur": the telephone-line users who are not bidding, three to a row. The main window
// creates it on first use, keeps it, and refills it after every split of the telephone lines, so
// that an open window follows the users as they come and go. A cell holds a copy of its user;
// what it shows comes from TelephoneLineCellFor.
#include "auction/net/qlxtypes.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>

class QTableView;

// The dot in the cell's top-left corner: black for a buyer, grey for a guest, and the grid's own
// colour (so none to see) for the other roles.
enum class TelephoneLineDot { None, Black, Grey, Background };

struct TelephoneLineCell
{
    bool Painted = false;
    QString Text;
    TelephoneLineDot Dot = TelephoneLineDot::None;
};

// The cell at (row, column) of a grid of `columns` columns over the users: the user at
// row x columns + column, when there is one and his line is active.
TelephoneLineCell TelephoneLineCellFor(const QList<TOUser> &users, int row, int column, int columns = 3);

class TelephoneLinesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int Columns = 3;
    enum Role { PaintedRole = Qt::UserRole + 1, DotRole };

    using QAbstractTableModel::QAbstractTableModel;
    // A new list; the grid gets (users div 3) + 1 rows.
    void SetUsers(const QList<TOUser> &users);
    const QList<TOUser> &Users() const { return m_users; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<TOUser> m_users;
};

class TformTelephoneLines : public QDialog
{
    Q_OBJECT
public:
    static constexpr int ColumnWidth = 250;

    explicit TformTelephoneLines(QWidget *parent = nullptr);
    // Refills the grid (and repaints it when the window is open).
    void SetUsers(const QList<TOUser> &users);
    const TelephoneLinesModel &Model() const { return m_model; }

private:
    TelephoneLinesModel m_model;
    QTableView *m_grid;
};

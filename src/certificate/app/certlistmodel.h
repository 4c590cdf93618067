#pragma once
// One state list of the main window as a Qt model. Its rows are indexes into a shared snapshot of
// the certificates (CertRow copies with their ids); nothing points into the certificate list, so
// a list stays valid whatever happens to the certificates until it is refilled.
#include "certlists.h"

#include <QAbstractTableModel>

#include <memory>

class CertListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using Snapshot = std::shared_ptr<const std::vector<CertRow>>;

    explicit CertListModel(CertList list, QObject *parent = nullptr);

    CertList list() const { return m_list; }

    // Takes every row of the snapshot in the list's state that matches the search, in list order,
    // then sorts by the list's default column, descending.
    void refill(const Snapshot &snapshot, const QString &searchText, bool searchPanelVisible);
    // A header click: the sort column flips its direction, another column sorts ascending.
    void clickColumn(int column);
    void sortBy(int column, bool ascending);
    int sortColumn() const { return m_sortColumn; }
    bool ascending() const { return m_ascending; }

    QString certificateId(int row) const;
    // Which of the certificates with that id the row shows (TGenericSertificate::Occurrence).
    int certificateOccurrence(int row) const;
    // The row's certificate as the user chose it (null for a row that is not there).
    CertRef certificate(int row) const;
    int rowOfId(const QString &id) const;
    // The row of that one certificate of a file that may repeat an id; -1 when not listed.
    int rowOf(const QString &id, int occurrence) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const CertRow &rowAt(int row) const { return (*m_snapshot)[size_t(m_rows[size_t(row)])]; }

    CertList m_list;
    Snapshot m_snapshot;
    std::vector<int> m_rows;
    int m_sortColumn = 0;
    bool m_ascending = false;
};

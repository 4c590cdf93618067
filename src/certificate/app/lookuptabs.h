#pragma once
// The settings window's tabs over the four lookup tables, and the dialogs that edit one row of
// them. The list shows the names; its selection is the table's current row, which "Rætta" and
// "Strika" work on (both disabled while there is none). Every change is saved to the table's file
// at once; a save that fails is shown with the file's name.
#include "certificate/core/lookuptables.h"

#include <QDialog>
#include <QWidget>


class QAction;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;

// One row's name (and address, for companies and importers). OK refuses a blank name, and the
// importer's asks before keeping an address of more lines than the certificate's field holds.
class TdfrmModifyLookup : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmModifyLookup(LookupTables::Kind kind, QWidget *parent = nullptr);

    QString title() const;
    // The address with its lines separated by CR LF, as stored.
    QString address() const;
    void setValues(const QString &title, const QString &address);

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    LookupTables::Kind m_kind;
    QLineEdit *m_title;
    QPlainTextEdit *m_address = nullptr;
};

class LookupTab : public QWidget
{
    Q_OBJECT
public:
    LookupTab(LookupTables &tables, LookupTables::Kind kind, QWidget *parent = nullptr);

    QString caption() const;
    // The table's current row (-1: none).
    int currentRow() const { return m_current; }

    void newRow();
    void editRow();
    void deleteRow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    // Makes the first row of that name current and selects it (-1 / empty: no selection).
    void selectName(const QString &name);
    void selectRow(int row);
    void rowChosen();
    void updateState();
    void saved(bool ok, const QString &error);

    LookupTables *m_tables;
    LookupTables::Kind m_kind;
    QListWidget *m_list;
    QPlainTextEdit *m_memo = nullptr;
    QAction *m_new, *m_edit, *m_delete;
    int m_current = -1;
};

// Adds the four tabs over the tables of the data folder and gives their pages, in tab order.
QList<QWidget *> addLookupTabs(LookupTables &tables, QTabWidget *tabs);

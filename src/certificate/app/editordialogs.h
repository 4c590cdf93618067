#pragma once
// The small dialogs of the certificate editor: the product code, the four pick lists over the
// lookup tables, and the weight factor.
#include "certificate/core/lookuptables.h"

#include <QDialog>

class QButtonGroup;
class QDialogButtonBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTreeWidget;

// "Áset produktkotu": a code and whether it goes into every line or only the empty ones. Kept for
// the run (Shared()), so the last entries stay.
class TdfrmRegProduct : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmRegProduct(QWidget *parent = nullptr);
    static TdfrmRegProduct &Shared();
    QString code() const;
    bool allLines() const;
    // The public list of product codes behind the link label.
    static const char *const CodeListAddress;

private:
    QComboBox *m_code;
    QRadioButton *m_all;
};

// One pick list over a lookup table: its names in the list "lv1"; OK or a double-click with a
// line selected closes with OK, without one says "Vel eina linju".
class TdfrmSelectLookup : public QDialog
{
    Q_OBJECT
public:
    TdfrmSelectLookup(const LookupTables &tables, LookupTables::Kind kind, QWidget *parent = nullptr);
    QString name() const;
    QString address() const;
    void accept() override;

private:
    QTreeWidget *m_list;
};

class TdfrmSelectTransportCompany : public TdfrmSelectLookup
{
    Q_OBJECT
public:
    explicit TdfrmSelectTransportCompany(const LookupTables &t, QWidget *parent = nullptr);
};
class TdfrmSelectTransportVessel : public TdfrmSelectLookup
{
    Q_OBJECT
public:
    explicit TdfrmSelectTransportVessel(const LookupTables &t, QWidget *parent = nullptr);
};
class TdfrmSelectDeparturePlace : public TdfrmSelectLookup
{
    Q_OBJECT
public:
    explicit TdfrmSelectDeparturePlace(const LookupTables &t, QWidget *parent = nullptr);
};
class TdfrmSelectImporter : public TdfrmSelectLookup
{
    Q_OBJECT
public:
    explicit TdfrmSelectImporter(const LookupTables &t, QWidget *parent = nullptr);
};

// Makes the pick list of the kind, shows it modally and gives true with the picked row.
bool PickFromLookup(const LookupTables &tables, LookupTables::Kind kind, QWidget *parent, QString *name,
                    QString *address);

// "Falda vektinar við faktor": the species or product codes to multiply and the factor.
class TdfrmMultiplyFactor : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmMultiplyFactor(QWidget *parent = nullptr);
    // The distinct values offered, unchecked.
    void setValues(const QStringList &species, const QStringList &productCodes);
    bool bySpecies() const;
    // The checked entries of the visible list, in list order.
    QStringList checkedValues() const;
    double factor() const { return m_factor; }
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void typeChanged();
    QRadioButton *m_species;
    QLineEdit *m_factorEdit;
    QTreeWidget *m_lists[2];
    double m_factor = 1;
};

// "&OK" (default) and "&Angra" wired to the dialog's accept and reject.
QDialogButtonBox *OkCancelButtons(QDialog *dialog);

// The key filter of the number fields: digits, the comma, Backspace, Enter and Delete pass; any
// other character beeps and is dropped. True when the key is to be dropped.
bool RefuseFactorKey(int key, const QString &text);

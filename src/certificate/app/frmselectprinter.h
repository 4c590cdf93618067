#pragma once
// The printer choice "Vel prentara" and the printers it chooses from. A printer is passed and
// remembered by its name, never by its place in the list: printers come and go while the program
// runs, and a place kept from an earlier list can name another printer or none.
#include "platform/ui/reportengine.h"

#include <QDialog>
#include <QStringList>

class QComboBox;

// The computer's printers, behind a seam so that tests can offer printers and see what is printed.
class PrinterAccess
{
public:
    virtual ~PrinterAccess() = default;
    // The installed printers' names in the order the printing system lists them.
    virtual QStringList names() = 0;
    virtual report::PrintResult print(const report::LaidOutReport &pages, const QString &printer,
                                      const QString &documentName) = 0;

    static PrinterAccess &current();
    static void setCurrent(PrinterAccess *access); // nullptr restores the default
};

// Kept by the main window for the whole run, with the last printer chosen.
class TdfrmSelectPrinter : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmSelectPrinter(QWidget *parent = nullptr);

    // Fills the list with the printers installed now and selects the one chosen last when it is
    // still there, otherwise the first. False when there is no printer at all.
    bool refill();
    // The printer selected in the list; empty when there is none.
    QString selectedPrinter() const;
    // The printer of the last OK.
    QString lastPrinter() const { return m_last; }

public slots:
    void accept() override;

private:
    QComboBox *m_printers;
    QString m_last;
};

// Refills the dialog and shows it modally: the chosen printer's name, or empty after a cancel.
// Without any printer the error box says so and the dialog is not shown.
QString ChoosePrinter(TdfrmSelectPrinter &dialog);

// The error box for a print that did not happen; nothing for a printed one.
void ReportPrintResult(report::PrintResult result, const QString &printer);

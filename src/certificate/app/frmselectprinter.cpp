/*
 * Lets the user choose a printer from a list and reports the outcome of printing in error dialogs.
 * Printer names and printing go through PrinterAccess::current(), which is the system's printers
 * unless setCurrent has installed another object. ChoosePrinter refills the dialog's combo box,
 * runs the dialog modally, and returns the printer accepted with OK. The dialog keeps the last
 * accepted printer in m_last and preselects it at the next refill while it is still listed.
 */
#include "frmselectprinter.h"

#include "modalrunner.h"

#include "shared/Pelmor_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString ErrorCaption = QString::fromUtf8("Feilboð");

class SystemPrinters : public PrinterAccess
{
public:
    QStringList names() override { return report::printerNames(); }
    report::PrintResult print(const report::LaidOutReport &pages, const QString &printer,
                              const QString &documentName) override
    {
        return report::printToPrinter(pages, printer, documentName);
    }
};

// Not owned: an object passed to setCurrent must outlive its use, and setCurrent(nullptr) brings
// back the system printers.
PrinterAccess *g_access = nullptr;

} // namespace

PrinterAccess &PrinterAccess::current()
{
    // Made at the first call and used whenever no other access is installed.
    static SystemPrinters system;
    return g_access ? *g_access : system;
}

void PrinterAccess::setCurrent(PrinterAccess *access)
{
    g_access = access;
}

TdfrmSelectPrinter::TdfrmSelectPrinter(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dfrmSelectPrinter"));
    setWindowTitle(QStringLiteral("Vel prentara"));
    auto *group = new QGroupBox(QStringLiteral("Vel printara"), this);
    m_printers = new QComboBox(group);
    m_printers->setObjectName(QStringLiteral("cbPrinter"));
    m_printers->setMinimumWidth(320);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_printers);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Angra"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

bool TdfrmSelectPrinter::refill()
{
    const QStringList names = PrinterAccess::current().names();
    m_printers->clear();
    m_printers->addItems(names);
    const int last = names.indexOf(m_last);
    // With names [A, B] and B last chosen, index 1 is selected. If B is gone, index 0 is selected.
    // With no names, -1 leaves the box empty.
    m_printers->setCurrentIndex(last >= 0 ? last : (names.isEmpty() ? -1 : 0));
    return !names.isEmpty();
}

QString TdfrmSelectPrinter::selectedPrinter() const
{
    // An empty name when nothing is selected.
    return m_printers->currentIndex() >= 0 ? m_printers->currentText() : QString();
}

void TdfrmSelectPrinter::accept()
{
    // m_last changes only on OK, so Cancel keeps the earlier choice for the next time.
    m_last = selectedPrinter();
    QDialog::accept();
}

QString ChoosePrinter(TdfrmSelectPrinter &dialog)
{
    if (!dialog.refill()) {
        // An empty choice would let the user pick nothing and wonder why nothing came out.
        ShowErrorDialog(QString::fromUtf8("Eingin prentari er settur upp á hesari telduni."), ErrorCaption);
        return QString();
    }
    // Cancel or closing the dialog gives an empty name, so nothing is printed.
    if (RunModal(dialog) != QDialog::Accepted)
        return QString();
    return dialog.lastPrinter();
}

void ReportPrintResult(report::PrintResult result, const QString &printer)
{
    // A successful print stays silent. Each failure gets its own message, and it names the printer
    // where there is one.
    switch (result) {
    case report::PrintResult::Printed:
        return;
    case report::PrintResult::NoPrinter:
        ShowErrorDialog(QString::fromUtf8("Eingin prentari er settur upp á hesari telduni."), ErrorCaption);
        return;
    case report::PrintResult::UnknownPrinter:
        ShowErrorDialog(QString::fromUtf8("Prentarin \"%1\" er ikki longur til á hesari telduni.").arg(printer),
                        ErrorCaption);
        return;
    case report::PrintResult::Failed:
        ShowErrorDialog(QString::fromUtf8("Veiðuváttanin kundi ikki prentast á \"%1\".").arg(printer), ErrorCaption);
        return;
    }
}

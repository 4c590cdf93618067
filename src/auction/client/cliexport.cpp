// The buyer's two commands of the toolbar: the sale-data export and the start of the
// catch-certificate program for the logged-in buyer.
#include "cliMain.h"

#include "progressws.h"
#include "selectsaledates.h"

#include "shared/Pelmor_dialogs.h"
#include "shared/apppaths.h"
#include "shared/seams.h"

#include <QAction>
#include <QFileInfo>

namespace {
const char *const kExportAction = "acXMLExport";
const char *const kLedgrinAction = "acESLedgrin";
} // namespace

QAction *TdfrmCliMain::makeExportAction(bool exportAction)
{
    QAction *a = exportAction ? makeAction(kExportAction, QStringLiteral("XML útlesing"))
                              : makeAction(kLedgrinAction, QStringLiteral("ES veiðuváttan"));
    (exportAction ? m_acXMLExport : m_acESLedgrin) = a;
    a->setToolTip(exportAction ? QStringLiteral("XML útlesing av tínum keypum")
                               : QStringLiteral("Útfyll ES-Veiðiváttan, og fá hana góðkenda av Fiskiveiðieftirlitinum"));
    if (exportAction)
        connect(a, &QAction::triggered, this, [this] { guarded("acXMLExport", [this] { acXMLExportExecute(); }); });
    else
        connect(a, &QAction::triggered, this, [this] { guarded("acESLedgrin", [this] { acESLedgrinExecute(); }); });
    return a;
}

void TdfrmCliMain::acXMLExportExecute()
{
    // The export processes pending events between its steps: a second click meanwhile must not
    // start a second export inside the first.
    if (m_exportRunning || !User())
        return;
    const int buyerNumber = User()->UserNo;
    const QString password = User()->Password;
    auto enable = [this](bool on) {
        m_acXMLExport->setEnabled(on);
        m_acESLedgrin->setEnabled(on);
    };
    m_exportRunning = true;
    enable(false);
    QPointer<TdfrmCliMain> self(this);
    QPointer<TdfrmSelectSaleDates> dates = new TdfrmSelectSaleDates(this);
    if (dates->exec() == QDialog::Accepted && self && dates) {
        const QDate from = dates->from().date();
        const QDate to = dates->to().date();
        QPointer<TdfrmProgressWS> progress = new TdfrmProgressWS(this);
        SaleDataExport(*progress).Run(buyerNumber, password, from, to, m_ini.wsUrl());
        delete progress.data();
    }
    delete dates.data();
    if (!self)
        return;
    m_exportRunning = false;
    enable(true);
}

void TdfrmCliMain::acESLedgrinExecute()
{
    if (m_exportRunning || !User())
        return;
    const QString program = AppPaths::programFile(QStringLiteral("Ledgrin"));
    if (!QFileInfo(program).isFile()) {
        ShowErrorDialog(QStringLiteral("ES veiðuváttan er ikki instalera á hesari telduni"), QStringLiteral("Feilboð"));
        return;
    }
    // Each switch is one argument of its own: a name with blanks arrives whole, without quotes.
    const TOUser *user = User();
    const QStringList arguments{QStringLiteral("/usr:%1").arg(user->UserNo), QStringLiteral("/pwd:") + user->Password,
                                QStringLiteral("/name:") + user->Name1, QStringLiteral("/startup:Bidmoor")};
    if (!ProcessLauncher::current().start(program, arguments, QString())) {
        writeLog(QStringLiteral("Could not start %1").arg(program));
        ShowErrorDialog(QStringLiteral("ES veiðuváttan kundi ikki byrja: %1").arg(program), QStringLiteral("Feilboð"));
    }
}

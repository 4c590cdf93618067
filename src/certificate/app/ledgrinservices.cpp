/*
 * Talks to the two web services about matters that concern no single certificate. Both connection
 * tests go through testConnection, which turns an empty hello answer or a thrown error into an
 * error text, passes it through systemreason::inText, shows it and returns it. The version report
 * is written as one req element whose attributes are made Latin-1-safe, and the declaration is put
 * before it. The answer is parsed within the service's bounds into an UpdateOffer.
 * ReportVersionAndCheckUpdate chains these steps and gives an offer of a new version to the hook
 * set by SetUpdateWindowHook, or else to a modal TdfrmUpdateSystem.
 */
#include "ledgrinservices.h"

#include "frmsettings.h"
#include "frmupdatesystem.h"
#include "modalrunner.h"

#include "certificate/core/ServiceInterfaceFVE.h"
#include "certificate/core/certcontext.h"
#include "platform/ServiceInterfaceKavrin.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/Pelmor_environment.h"
#include "shared/latin1xml.h"
#include "shared/xmlguard.h"
#include "shared/systemreason.h"

#include <QDomDocument>
#include <QXmlStreamWriter>

namespace {

const QString ErrorCaption = QString::fromUtf8("Feilboð");

// A function-local static, so the hook exists at first use and is shared by
// ReportVersionAndCheckUpdate and SetUpdateWindowHook.
UpdateWindowHook &updateHook()
{
    static UpdateWindowHook hook;
    return hook;
}

// Any exception gives the fallback, so one value that cannot be read, such as the computer name,
// does not stop the report.
template <class Guard>
QString guarded(Guard &&guard, const QString &fallback)
{
    try {
        return guard();
    } catch (...) {
        return fallback;
    }
}

// EAppError gives its message() and other std::exception types give what(); any other thrown value
// passes on to the caller.
QString testConnection(const std::function<QString()> &hello, const QString &emptyText)
{
    QString error;
    try {
        if (hello().isEmpty())
            error = emptyText;
    } catch (const EAppError &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // The error box is shown only when the text that systemreason::inText returns is non-empty.
    error = systemreason::inText(error);
    if (!error.isEmpty())
        ShowErrorDialog(error, ErrorCaption);
    return error;
}

// Character references for what Latin-1 lacks; the document is declared ISO-8859-1.
QString latin1Safe(const QString &text)
{
    // Works on each UTF-16 unit above 0xFF. For example, U+20AC becomes "&#8364;", and a character
    // outside the basic plane becomes two references, one for each surrogate.
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch.unicode() > 0xFF)
            out += QStringLiteral("&#%1;").arg(ch.unicode());
        else
            out += ch;
    }
    return out;
}

} // namespace

bool CheckFVEUserKey(CertContext &context, QWidget *parent)
{
    // A key of spaces alone counts as missing.
    if (!context.Settings().GetFveUserKey().trimmed().isEmpty())
        return true;
    ShowErrorDialog(QString::fromUtf8("FVE brúkaralykil manglar, set teg so ísamband við FVE, um tú yvast í hvat tín "
                                      "lykil er."),
                    ErrorCaption);
    {
        // The settings window is scoped so that it is closed and destroyed before the key is read
        // again.
        TdfrmSettings settings(context, parent);
        settings.setActiveTab(TdfrmSettings::WebServices);
        // The key's edit is found by its object name, so the settings window can put the focus on
        // it.
        settings.FocusControl = settings.findChild<QWidget *>(QStringLiteral("edtUserkey"));
        RunModal(settings);
    }
    // The key is read again after the dialog closes: only a key entered there lets the send go on.
    if (!context.Settings().GetFveUserKey().trimmed().isEmpty())
        return true;
    ShowInfoDialog(QStringLiteral("Onki bleiv sent til FVE"));
    return false;
}

QString TestKavrinConnection(CertContext &context)
{
    return testConnection(
        [&] { return GetIServiceInterfaceKavrin(false, context.Settings().GetKavrinUrl())->hello(); },
        QStringLiteral("Unable to esablish connection to Kavrin"));
}

QString TestFVEConnection(CertContext &context)
{
    return testConnection([&] { return GetFVEServiceInterface(false, context.Settings().GetFveUrl())->hello(); },
                          QStringLiteral("Unable to esablish connection to FVE"));
}

QString BuildVersionReport(CertContext &context, bool log)
{
    // GetExeVersion fills all four numbers, but only the build number goes into the report.
    quint16 major = 0, minor = 0, release = 0, build = 0;
    GetExeVersion(major, minor, release, build);
    const TGenericSertificateList &certificates = context.Certificates();
    const QString computer = guarded([] { return GetComputerNameText(); }, QStringLiteral("?"));
    const QString user = guarded([] { return GetUserNameText(); }, QStringLiteral("?"));
    const QString ip = guarded([] { return GetLocalIP(); }, QStringLiteral("?"));
    // The size of the store's file, or "0" when it cannot be read.
    const QString size = guarded([&] { return QString::number(GetFileSizeOf(context.store().path())); },
                                 QStringLiteral("0"));

    QString body;
    QXmlStreamWriter w(&body);
    w.writeStartElement(QStringLiteral("req"));
    // The attributes in this order; the market reads them by name, people read them in order.
    w.writeAttribute(QStringLiteral("buildno"), QString::number(build));
    w.writeAttribute(QStringLiteral("log"), log ? QStringLiteral("yes") : QStringLiteral("no"));
    w.writeAttribute(QStringLiteral("certcount"), QString::number(certificates.Count()));
    w.writeAttribute(QStringLiteral("opencount"), QString::number(certificates.CountOpen()));
    w.writeAttribute(QStringLiteral("waitcount"), QString::number(certificates.CountWaiting()));
    w.writeAttribute(QStringLiteral("rejectcount"), QString::number(certificates.CountRejected()));
    w.writeAttribute(QStringLiteral("confcount"), QString::number(certificates.CountConfirmed()));
    w.writeAttribute(QStringLiteral("computername"), computer);
    w.writeAttribute(QStringLiteral("username"), user);
    w.writeAttribute(QStringLiteral("ip"), ip);
    w.writeAttribute(QStringLiteral("kavrinid"), QString::number(context.CurrentUser().Number));
    w.writeAttribute(QStringLiteral("kavrinname"), context.CurrentUser().Name);
    w.writeAttribute(QStringLiteral("datafilesize"), size);
    w.writeAttribute(QStringLiteral("os"), guarded([] { return GetWindowsProductName(); }, QStringLiteral("?")));
    w.writeEndElement();
    // The writer is given no start-document call, so the body is the bare element and the
    // ISO-8859-1 declaration is put before it. Characters above 0xFF in names or the buyer's name
    // are escaped only after writing.
    return QString::fromLatin1(latin1xml::Declaration) + latin1Safe(body);
}

UpdateOffer ReadVersionAnswer(const QString &answer)
{
    QDomDocument doc;
    xmlguard::Failure failure;
    // The bounds come from the answer of ChkLedgrinSystemVersionNumber. A refused document and a
    // malformed one get different messages, both with the line.
    if (!xmlguard::setContent(doc, answer, IServiceInterfaceKavrin::answerBounds(QStringLiteral("ChkLedgrinSystemVersionNumber")),
                              &failure))
        throw EAppError(QString::fromUtf8(failure.refused ? "Svarið til útgávufrágreiðingina verður ikki lisið: %1 (linja %2)"
                                                          : "Svarið til útgávufrágreiðingina er ikki XML: %1 (linja %2)")
                            .arg(failure.message, QString::number(failure.line)));
    const QDomElement root = doc.documentElement();
    UpdateOffer offer;
    // Only the exact "yes" sets a flag, so "Yes" or a missing attribute gives false.
    offer.newVersion = root.attribute(QStringLiteral("newveravailabe")) == QLatin1String("yes");
    offer.force = root.attribute(QStringLiteral("forceupdate")) == QLatin1String("yes");
    offer.msg = root.attribute(QStringLiteral("msg"));
    offer.url = root.attribute(QStringLiteral("newverurl"));
    offer.dltype = root.attribute(QStringLiteral("dltype"));
    // Trimmed and lower-cased, so " AB12" and "ab12" give the same digest text.
    offer.sha256 = root.attribute(QStringLiteral("sha256")).trimmed().toLower();
    return offer;
}

void ReportVersionAndCheckUpdate(CertContext &context, bool log)
{
    const QString report = BuildVersionReport(context, log);
    const QString answer =
        GetIServiceInterfaceKavrin(false, context.Settings().GetKavrinUrl())->ChkLedgrinSystemVersionNumber(report);
    const UpdateOffer offer = ReadVersionAnswer(answer);
    // With no new version offered, nothing is shown, and a compulsory flag on its own has no
    // effect.
    if (!offer.newVersion)
        return;
    // A set hook takes the place of the window completely.
    if (updateHook()) {
        updateHook()(offer);
        return;
    }
    qInfo("Ledgrin: a new version is offered (%s, %s%s)", qPrintable(offer.url), qPrintable(offer.dltype),
          offer.force ? ", compulsory" : "");
    // All the offer's fields are set before the window runs modally.
    TdfrmUpdateSystem window;
    window.setMessage(offer.msg);
    window.DownloadUrl = offer.url;
    window.ForceUpdate = offer.force;
    window.DownloadType = offer.dltype;
    window.Sha256 = offer.sha256;
    RunModal(window);
}

void SetUpdateWindowHook(UpdateWindowHook hook)
{
    // An empty function makes updateHook() test false, so the default window returns.
    updateHook() = std::move(hook);
}

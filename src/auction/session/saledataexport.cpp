#include "saledataexport.h"

#include "platform/ServiceInterfaceKavrin.h"
#include "shared/xmlguard.h"
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_errors.h"
#include "shared/latin1xml.h"
#include "shared/safefile.h"

#include <QDomDocument>
#include <QHash>

namespace {

const QString kSaleData = QStringLiteral("DownloadSaledata");

} // namespace

namespace saledataexport {

QString ProposedFileName(const QDate &from, const QDate &to)
{
    return QStringLiteral("SaleData_%1_%2.xml").arg(from.toString(QStringLiteral("yyyyMMdd")),
                                                    to.toString(QStringLiteral("yyyyMMdd")));
}

QString CheckPeriod(const QDateTime &from, const QDateTime &to)
{
    if (to.date() < from.date())
        return QStringLiteral("Tíðarskeið frá, kann ikki verða hæggri enn tíðarskeið til");
    const double days = std::abs(QDateTimeToDateTime(to) - QDateTimeToDateTime(from));
    if (days > 100.0)
        return QStringLiteral("Tíðarskeiðið kann ikki verða longri enn 100 dagar");
    return {};
}

const QList<Fetch> &Fetches()
{
    static const QList<Fetch> fetches = {
        {1, QStringLiteral("Innlesur fiskasløg"), QStringLiteral("getFishNames")},
        {2, QStringLiteral("Innlesur fiskifør"), QStringLiteral("getSuppliers")},
        {3, QStringLiteral("Innlesur havnir"), QStringLiteral("getPorts")},
        {4, QStringLiteral("Innlesur sølulinjur"), kSaleData},
        {5, QStringLiteral("Innlesur veiðuhættir"), QStringLiteral("getCatchMethods")},
    };
    return fetches;
}

bool JoinDocuments(const QHash<QString, QString> &answers, QByteArray *file, QString *error)
{
    QDomDocument result;
    QDomElement root = result.createElement(QStringLiteral("kavrin"));
    result.appendChild(root);
    for (const QString &method : {kSaleData, QStringLiteral("getFishNames"), QStringLiteral("getSuppliers"),
                                  QStringLiteral("getPorts"), QStringLiteral("getCatchMethods")}) {
        const QString text = answers.value(method);
        if (text.trimmed().isEmpty()) {
            *error = QStringLiteral("%1: the answer is empty, it holds no XML document").arg(method);
            return false;
        }
        QDomDocument answer;
        QString message;
        int line = 0, column = 0;
        if (!xmlguard::setContent(answer, text, IServiceInterfaceKavrin::answerBounds(method), &message, &line, &column)) {
            *error = QStringLiteral("%1: the answer is not well-formed XML (line %2, column %3: %4)")
                         .arg(method, QString::number(line), QString::number(column), message);
            return false;
        }
        if (answer.documentElement().isNull()) {
            *error = QStringLiteral("%1: the answer holds no document element").arg(method);
            return false;
        }
        root.appendChild(result.importNode(answer.documentElement(), true));
    }
    *file = latin1xml::serialize(result);
    return true;
}

} // namespace saledataexport

SaleDataExport::SaleDataExport(ExportHost &host, ServiceFactory factory) : m_host(host), m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = [](const QString &address) { return GetIServiceInterfaceKavrin(false, address); };
}

QString SaleDataExport::TestConnection(const QString &address)
{
    try {
        if (m_factory(address)->hello().isEmpty())
            return QStringLiteral("Unable to esablish connection to Kavrin");
        return {};
    } catch (...) {
        return CurrentExceptionText();
    }
}

QString SaleDataExport::Call(const QString &address, const std::function<QString(IServiceInterfaceKavrin &)> &call)
{
    try {
        return call(*m_factory(address));
    } catch (...) {
        m_host.showError(CurrentExceptionText());
        return {};
    }
}

bool SaleDataExport::Run(int buyerNumber, const QString &password, const QDate &from, const QDate &to,
                         const QString &address)
{
    using namespace saledataexport;
    const QString error = TestConnection(address);
    if (!error.isEmpty()) {
        m_host.showError(error);
        return false;
    }
    const QString fileName = m_host.askFileName(ProposedFileName(from, to));
    if (fileName.isEmpty()) {
        m_host.progressClosed();
        return false;
    }
    m_host.progressShown(Fetches().size() + 1);
    // Both ends as midnight of their days.
    const QString fromText = XmlDateTime(QDateToDateTime(from));
    const QString toText = XmlDateTime(QDateToDateTime(to));
    QHash<QString, QString> answers;
    for (const Fetch &f : Fetches()) {
        m_host.progressStep(f.position, f.label);
        answers.insert(f.method, Call(address, [&](IServiceInterfaceKavrin &service) {
                           if (f.method == QLatin1String("getFishNames"))
                               return service.getFishNames();
                           if (f.method == QLatin1String("getSuppliers"))
                               return service.getSuppliers();
                           if (f.method == QLatin1String("getPorts"))
                               return service.getPorts();
                           if (f.method == QLatin1String("getCatchMethods"))
                               return service.getCatchMethods();
                           return service.DownloadSaledata(buyerNumber, password, fromText, toText);
                       }));
    }
    m_host.progressStep(Fetches().size() + 1, QStringLiteral("Goymir XML fílu"));
    QByteArray file;
    QString joinError;
    bool saved = false;
    if (!JoinDocuments(answers, &file, &joinError)) {
        m_host.showError(joinError);
    } else {
        QString saveError;
        // The user chose the name and said yes to replacing a file: no backup copy beside it.
        if (safefile::save(fileName, file, &saveError, false)) {
            saved = true;
            m_host.showInformation(QStringLiteral("Liðugt!"));
        } else {
            m_host.showError(saveError);
        }
    }
    m_host.progressClosed();
    return saved;
}

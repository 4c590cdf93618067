#pragma once
// The buyer's sale-data export: his purchases over a period and the market's lists of fish names,
// suppliers, ports and catch methods, fetched from the market's web service and joined under one
// root "kavrin" in a file of his choice. The run is here, without a window; a window shows its
// steps and asks for the file name through ExportHost.
//
// The file is written by our Latin-1 writer (characters beyond Latin-1 as character references,
// so a "€" or a name in another script comes through) and saved atomically: a failed fetch, an
// empty or malformed answer or a failed save leaves no file, and an existing file as it was.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class IServiceInterfaceKavrin;

namespace saledataexport {

// "SaleData_yyyymmdd_yyyymmdd.xml" of the two days.
QString ProposedFileName(const QDate &from, const QDate &to);

// The period check of the date dialog: empty when the period may be exported, else the error.
// Only whole days count for the order; the length counts the time of day as well.
QString CheckPeriod(const QDateTime &from, const QDateTime &to);

// The five fetches in the order they run, with the text shown while each runs.
struct Fetch
{
    int position;
    QString label;
    QString method;
};
const QList<Fetch> &Fetches();

// The answers by method name (getFishNames, getSuppliers, getPorts, DownloadSaledata,
// getCatchMethods) joined under "kavrin" in the order sale data, fish names, suppliers, ports,
// catch methods, each read token by token within its method's bounds and copied as it is read. False
// with the failure's text when an answer is empty, not well-formed or past its bounds.
bool JoinDocuments(const QHash<QString, QString> &answers, QByteArray *file, QString *error);

} // namespace saledataexport

// What the run needs of a window. Each call may process pending events.
class ExportHost
{
public:
    virtual ~ExportHost() = default;
    // The error box ("Feilboð") and the information box ("Upplýsing").
    virtual void showError(const QString &text) = 0;
    virtual void showInformation(const QString &text) = 0;
    // The save dialog with the proposed name; empty when the user cancels.
    virtual QString askFileName(const QString &proposedName) = 0;
    // The progress window: shown with its maximum, one step (position and label), closed.
    virtual void progressShown(int maximum) = 0;
    virtual void progressStep(int position, const QString &label) = 0;
    virtual void progressClosed() = 0;
};

class SaleDataExport
{
public:
    using ServiceFactory = std::function<std::unique_ptr<IServiceInterfaceKavrin>(const QString &address)>;

    // Without a factory the market service's proxy at the address is used.
    explicit SaleDataExport(ExportHost &host, ServiceFactory factory = {});

    // The whole run; everything it has to say goes to the host's boxes. True when a file was saved.
    bool Run(int buyerNumber, const QString &password, const QDate &from, const QDate &to, const QString &address);

private:
    // Empty when the service answered hello, else the error text.
    QString TestConnection(const QString &address);
    // The answer of one call, empty (after the error box) when it failed; *refused set when the
    // answer was refused for its size or shape.
    QString Call(const QString &address, const std::function<QString(IServiceInterfaceKavrin &)> &call, bool *refused);

    ExportHost &m_host;
    ServiceFactory m_factory;
};

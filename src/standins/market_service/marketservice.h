#pragma once
// The market's SOAP web service as a local stand-in: hello, the lookup lists, a buyer's sale data
// and the answer to the catch-certificate program's version report, all from a scenario.
#include "standins/soapserver/soapserver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

class MarketService : public SoapStandin
{
    Q_OBJECT
public:
    static const QString Path;        // "/kavrin/webservice.exe/soap/IServiceInterface"
    // The paths of the programs' default addresses (Ledgrin's settings file, Bidmoor.ini), served as well.
    static const QStringList SettingsPaths;
    static const QString NameSpace;   // "urn:serviceInterface-IServiceInterface"

    explicit MarketService(QObject *parent = nullptr);

    // Its scenario (JSON object, given to loadScenario or loadScenarioFile):
    //   "hello": text of the hello answer,
    //   "buyers": [{"number": 1234, "password": "..."}],
    //   "suppliers", "fishnames", "ports", "catchmethods", "saledata": arrays of objects, one per
    //       element (supplier, fishname, port, catchmethod, row), keys the child element names,
    //   "version": {"latestBuild": N, "msg", "url", "dltype", "force": bool, "sha256"}: a report whose buildno
    //       is below latestBuild is offered the new version,
    //   "failures": {"method" or "*": {"mode": "empty|fault|http500|malformed|delay", "delayMs", "text"}}.

    // The auction stand-in's day file (standins/auction_server/daypurchases.h): its purchases are
    // served as sale rows besides the scenario's, read anew for every request.
    void setAuctionDayFile(const QString &path) { m_auctionDayFile = path; }

    // The answers as they go on the wire, for tests that check the readers.
    QString suppliersDocument() const;
    QString fishNamesDocument() const;
    QString saleDataDocument(int buyer, const QDate &from, const QDate &to) const;

private:
    QString handle(const SoapServerRequest &request) override;
    QString versionAnswer(const QString &versionInfo) const;

    QString m_auctionDayFile;
};

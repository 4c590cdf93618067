#pragma once
// The market's SOAP web service. Both programs reach it through this interface: lookup lists,
// a buyer's sale data, the connection test and the catch-certificate program's version report.
// Every method returns the service's one text answer (mostly an XML document); reading it is the
// caller's business. Faults and transport errors raise ESoapError.
//
// An answer is bounded by what its method can really return: its size on the wire, and for a
// document its depth, nodes and attributes, measured before the answer is handed on, so that no
// caller's parse of it costs more than a small multiple of a real answer. An answer past them
// raises ESoapError (TooLarge) with the reason.
#include "soapclient.h"

#include <memory>

class IServiceInterfaceKavrin : public SoapServiceProxy
{
public:
    // Namespace "urn:serviceInterface-IServiceInterface", SOAPAction namespace + "#" + method.
    static const SoapInterfaceInfo &registration();
    static QString defaultAddress(bool useWsdl);

    IServiceInterfaceKavrin(bool useWsdl, const QString &addr, SoapClient *client);

    // The bounds the method's answer is held to (a method whose answer is a text and no document:
    // DefaultBounds); without a method, bounds that every document the interface answers keeps
    // (for a reader of answers of more than one method).
    static xmlguard::Bounds answerBounds(const QString &method = {});

    virtual QString hello();
    virtual QString userKeyValid(const QString &userKey);
    virtual QString getFishNames();
    virtual QString getFishGroupNames();
    virtual QString getSuppliers();
    virtual QString getPorts();
    virtual QString getSaleplaces();
    virtual QString getCatchMethods();
    virtual QString getBoxes();
    virtual QString getBuyers();
    virtual QString uploadGraderRegistrations(const QString &userKey, const QString &aNote, const QString &xmlText);
    virtual QString downloadCargoStatement(const QString &userKey);
    virtual QString uploadCargoStatement(const QString &userKey, const QString &xmlText);
    virtual QString downloadOrders(int SaleDate, const QString &userKey);
    // The dates are texts "yyyy-mm-ddThh:nn:ss" as the callers make them.
    virtual QString DownloadSaledata(int BuyerNumber, const QString &Password, const QString &SaleDateFrom,
                                     const QString &SaleDateTo);
    virtual QString ChkLedgrinSystemVersionNumber(const QString &VersionInfo);

private:
    QString bounded(const QString &method, const QList<SoapParam> &params = {});
};

// Binds the interface to Addr (empty: the loopback default with the service's path). A given client
// stays the caller's; without one the proxy makes its own and frees it with itself.
std::unique_ptr<IServiceInterfaceKavrin> GetIServiceInterfaceKavrin(bool UseWSDL = false, const QString &Addr = {},
                                                                    SoapClient *HTTPRIO = nullptr);

#include "ServiceInterfaceKavrin.h"

namespace {

const SoapServiceProxy::Binding &binding()
{
    static const SoapServiceProxy::Binding b = [] {
        SoapServiceProxy::Binding x;
        x.info = IServiceInterfaceKavrin::registration();
        x.defaultSoapAddress = IServiceInterfaceKavrin::defaultAddress(false);
        x.defaultWsdlAddress = IServiceInterfaceKavrin::defaultAddress(true);
        x.serviceName = QStringLiteral("IServiceInterfaceservice");
        x.portName = QStringLiteral("IServiceInterfacePort");
        return x;
    }();
    return b;
}

SoapParam str(const char *name, const QString &value)
{
    return {QString::fromLatin1(name), QVariant(value)};
}

SoapParam num(const char *name, int value)
{
    return {QString::fromLatin1(name), QVariant(value)};
}

} // namespace

const SoapInterfaceInfo &IServiceInterfaceKavrin::registration()
{
    static const SoapInterfaceInfo info{QStringLiteral("urn:serviceInterface-IServiceInterface"),
                                        QStringLiteral("urn:serviceInterface-IServiceInterface#%operationName%")};
    return info;
}

QString IServiceInterfaceKavrin::defaultAddress(bool useWsdl)
{
    return useWsdl ? QStringLiteral("http://127.0.0.1/kavrin/webservice.exe/wsdl/IServiceInterface")
                   : QStringLiteral("http://127.0.0.1/kavrin/webservice.exe/soap/IServiceInterface");
}

IServiceInterfaceKavrin::IServiceInterfaceKavrin(bool useWsdl, const QString &addr, SoapClient *client)
    : SoapServiceProxy(binding(), useWsdl, addr, client)
{
}

QString IServiceInterfaceKavrin::hello() { return invoke(QStringLiteral("hello")); }
QString IServiceInterfaceKavrin::userKeyValid(const QString &userKey)
{
    return invoke(QStringLiteral("userKeyValid"), {str("userKey", userKey)});
}
QString IServiceInterfaceKavrin::getFishNames() { return invoke(QStringLiteral("getFishNames")); }
QString IServiceInterfaceKavrin::getFishGroupNames() { return invoke(QStringLiteral("getFishGroupNames")); }
QString IServiceInterfaceKavrin::getSuppliers() { return invoke(QStringLiteral("getSuppliers")); }
QString IServiceInterfaceKavrin::getPorts() { return invoke(QStringLiteral("getPorts")); }
QString IServiceInterfaceKavrin::getSaleplaces() { return invoke(QStringLiteral("getSaleplaces")); }
QString IServiceInterfaceKavrin::getCatchMethods() { return invoke(QStringLiteral("getCatchMethods")); }
QString IServiceInterfaceKavrin::getBoxes() { return invoke(QStringLiteral("getBoxes")); }
QString IServiceInterfaceKavrin::getBuyers() { return invoke(QStringLiteral("getBuyers")); }
QString IServiceInterfaceKavrin::uploadGraderRegistrations(const QString &userKey, const QString &aNote,
                                                           const QString &xmlText)
{
    return invoke(QStringLiteral("uploadGraderRegistrations"),
                  {str("userKey", userKey), str("aNote", aNote), str("xmlText", xmlText)});
}
QString IServiceInterfaceKavrin::downloadCargoStatement(const QString &userKey)
{
    return invoke(QStringLiteral("downloadCargoStatement"), {str("userKey", userKey)});
}
QString IServiceInterfaceKavrin::uploadCargoStatement(const QString &userKey, const QString &xmlText)
{
    return invoke(QStringLiteral("uploadCargoStatement"), {str("userKey", userKey), str("xmlText", xmlText)});
}
QString IServiceInterfaceKavrin::downloadOrders(int SaleDate, const QString &userKey)
{
    return invoke(QStringLiteral("downloadOrders"), {num("SaleDate", SaleDate), str("userKey", userKey)});
}
QString IServiceInterfaceKavrin::DownloadSaledata(int BuyerNumber, const QString &Password, const QString &SaleDateFrom,
                                                  const QString &SaleDateTo)
{
    return invoke(QStringLiteral("DownloadSaledata"), {num("BuyerNumber", BuyerNumber), str("Password", Password),
                                                       str("SaleDateFrom", SaleDateFrom), str("SaleDateTo", SaleDateTo)});
}
QString IServiceInterfaceKavrin::ChkLedgrinSystemVersionNumber(const QString &VersionInfo)
{
    return invoke(QStringLiteral("ChkLedgrinSystemVersionNumber"), {str("VersionInfo", VersionInfo)});
}

std::unique_ptr<IServiceInterfaceKavrin> GetIServiceInterfaceKavrin(bool UseWSDL, const QString &Addr, SoapClient *HTTPRIO)
{
    return std::make_unique<IServiceInterfaceKavrin>(UseWSDL, Addr, HTTPRIO);
}

#include "ServiceInterfaceFVE.h"

namespace {

const SoapServiceProxy::Binding &binding()
{
    static const SoapServiceProxy::Binding b = [] {
        SoapServiceProxy::Binding x;
        x.info = FVEServiceInterface::registration();
        x.defaultSoapAddress = FVEServiceInterface::defaultAddress(false);
        x.defaultWsdlAddress = FVEServiceInterface::defaultAddress(true);
        x.serviceName = QStringLiteral("FVEServiceInterfaceservice");
        x.portName = QStringLiteral("FVEServiceInterfacePort");
        return x;
    }();
    return b;
}

SoapParam str(const char *name, const QString &value)
{
    return {QString::fromLatin1(name), QVariant(value)};
}

} // namespace

const SoapInterfaceInfo &FVEServiceInterface::registration()
{
    static const SoapInterfaceInfo info{QStringLiteral("urn:ServiceInterface-FVEServiceInterface"),
                                        QStringLiteral("urn:ServiceInterface-FVEServiceInterface#%operationName%")};
    return info;
}

QString FVEServiceInterface::defaultAddress(bool useWsdl)
{
    return useWsdl ? QStringLiteral("http://127.0.0.1/fvewebservice/webservice.exe/wsdl/FVEServiceInterface")
                   : QStringLiteral("http://127.0.0.1/fvewebservice/webservice.exe/soap/FVEServiceInterface");
}

FVEServiceInterface::FVEServiceInterface(bool useWsdl, const QString &addr, SoapClient *client)
    : SoapServiceProxy(binding(), useWsdl, addr, client)
{
}

QString FVEServiceInterface::hello() { return invoke(QStringLiteral("hello")); }

QString FVEServiceInterface::UploadLanding(const QString &UserKey, const QString &XMLText)
{
    return invoke(QStringLiteral("UploadLanding"), {str("UserKey", UserKey), str("XMLText", XMLText)});
}

QString FVEServiceInterface::UploadLedgrin(const QString &UserKey, const QString &XMLText)
{
    return invoke(QStringLiteral("UploadLedgrin"), {str("UserKey", UserKey), str("XMLText", XMLText)});
}

QString FVEServiceInterface::DownloadLedgrinValidation(const QString &UserKey, const QString &SentDateFrom,
                                                       const QString &SentDateTo)
{
    return invoke(QStringLiteral("DownloadLedgrinValidation"),
                  {str("UserKey", UserKey), str("SentDateFrom", SentDateFrom), str("SentDateTo", SentDateTo)},
                  MaxValidationAnswerBytes);
}

std::unique_ptr<FVEServiceInterface> GetFVEServiceInterface(bool UseWSDL, const QString &Addr, SoapClient *HTTPRIO)
{
    return std::make_unique<FVEServiceInterface>(UseWSDL, Addr, HTTPRIO);
}

#include "ServiceInterfaceKavrin.h"

#include <algorithm>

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

// What an answer of each method may hold, set from what a real one holds, and so that the largest
// answer admitted costs its reading under 256 MB: the readers go token by token into records of
// their own (no tree), so the cost is that of the text: the answer as text (two bytes a character)
// and the reader's buffer of the longest text in it (up to four bytes a character), besides the
// records or the file made of it. The list answers are
// compact (no blanks between elements): a species is 9 nodes (the element, four children and their
// texts), a vessel 19, a sale row 43. A document travels escaped inside the envelope, at most some
// one and a half times its own size.
struct MethodAnswer
{
    const char *method;
    qint64 maxBytes;
    bool document; // false: a text nothing parses
    xmlguard::Bounds xml;
};

constexpr qint64 KB = 1024;
constexpr qint64 MB = 1024 * KB;
// The market's short lists: species and their groups (a few hundred), ports, sale places, catch
// methods, boxes (tens). 50,000 nodes are 5,000 species.
constexpr xmlguard::Bounds ShortList{16, 50000, 32};
// Vessels, buyers and the like (a few thousand). 300,000 nodes are 15,000 vessels.
constexpr xmlguard::Bounds LongList{16, 300000, 32};

const MethodAnswer Answers[] = {
    {"hello", 64 * KB, false, {}},
    {"userKeyValid", 64 * KB, false, {}},
    {"getFishNames", 4 * MB, true, ShortList},
    {"getFishGroupNames", 4 * MB, true, ShortList},
    {"getSuppliers", 12 * MB, true, LongList},
    {"getPorts", 4 * MB, true, ShortList},
    {"getSaleplaces", 4 * MB, true, ShortList},
    {"getCatchMethods", 4 * MB, true, ShortList},
    {"getBoxes", 4 * MB, true, ShortList},
    {"getBuyers", 12 * MB, true, LongList},
    {"uploadGraderRegistrations", 1 * MB, false, {}},
    {"downloadCargoStatement", 12 * MB, true, LongList},
    {"uploadCargoStatement", 1 * MB, false, {}},
    {"downloadOrders", 12 * MB, true, LongList},
    // A buyer's purchases in up to 100 days: some thousands of rows. 1,000,000 nodes are 23,000
    // rows, some 8 MB.
    {"DownloadSaledata", 16 * MB, true, {16, 1000000, 32}},
    // One element and its few attributes.
    {"ChkLedgrinSystemVersionNumber", 256 * KB, true, {8, 1000, 32}},
};

const MethodAnswer &answerOf(const QString &method)
{
    for (const MethodAnswer &a : Answers)
        if (method == QLatin1String(a.method))
            return a;
    throw ESoapError(ESoapError::Usage, QStringLiteral("%1 is no method of the market service").arg(method));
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

QString IServiceInterfaceKavrin::hello() { return bounded(QStringLiteral("hello")); }
QString IServiceInterfaceKavrin::userKeyValid(const QString &userKey)
{
    return bounded(QStringLiteral("userKeyValid"), {str("userKey", userKey)});
}
QString IServiceInterfaceKavrin::getFishNames() { return bounded(QStringLiteral("getFishNames")); }
QString IServiceInterfaceKavrin::getFishGroupNames() { return bounded(QStringLiteral("getFishGroupNames")); }
QString IServiceInterfaceKavrin::getSuppliers() { return bounded(QStringLiteral("getSuppliers")); }
QString IServiceInterfaceKavrin::getPorts() { return bounded(QStringLiteral("getPorts")); }
QString IServiceInterfaceKavrin::getSaleplaces() { return bounded(QStringLiteral("getSaleplaces")); }
QString IServiceInterfaceKavrin::getCatchMethods() { return bounded(QStringLiteral("getCatchMethods")); }
QString IServiceInterfaceKavrin::getBoxes() { return bounded(QStringLiteral("getBoxes")); }
QString IServiceInterfaceKavrin::getBuyers() { return bounded(QStringLiteral("getBuyers")); }
QString IServiceInterfaceKavrin::uploadGraderRegistrations(const QString &userKey, const QString &aNote,
                                                           const QString &xmlText)
{
    return bounded(QStringLiteral("uploadGraderRegistrations"),
                  {str("userKey", userKey), str("aNote", aNote), str("xmlText", xmlText)});
}
QString IServiceInterfaceKavrin::downloadCargoStatement(const QString &userKey)
{
    return bounded(QStringLiteral("downloadCargoStatement"), {str("userKey", userKey)});
}
QString IServiceInterfaceKavrin::uploadCargoStatement(const QString &userKey, const QString &xmlText)
{
    return bounded(QStringLiteral("uploadCargoStatement"), {str("userKey", userKey), str("xmlText", xmlText)});
}
QString IServiceInterfaceKavrin::downloadOrders(int SaleDate, const QString &userKey)
{
    return bounded(QStringLiteral("downloadOrders"), {num("SaleDate", SaleDate), str("userKey", userKey)});
}
QString IServiceInterfaceKavrin::DownloadSaledata(int BuyerNumber, const QString &Password, const QString &SaleDateFrom,
                                                  const QString &SaleDateTo)
{
    return bounded(QStringLiteral("DownloadSaledata"), {num("BuyerNumber", BuyerNumber), str("Password", Password),
                                                       str("SaleDateFrom", SaleDateFrom), str("SaleDateTo", SaleDateTo)});
}
QString IServiceInterfaceKavrin::ChkLedgrinSystemVersionNumber(const QString &VersionInfo)
{
    return bounded(QStringLiteral("ChkLedgrinSystemVersionNumber"), {str("VersionInfo", VersionInfo)});
}

xmlguard::Bounds IServiceInterfaceKavrin::answerBounds(const QString &method)
{
    if (!method.isEmpty()) {
        const MethodAnswer &a = answerOf(method);
        return a.document ? a.xml : xmlguard::DefaultBounds;
    }
    xmlguard::Bounds widest{0, 0, 0};
    for (const MethodAnswer &a : Answers) {
        if (!a.document)
            continue;
        widest.maxDepth = std::max(widest.maxDepth, a.xml.maxDepth);
        widest.maxNodes = std::max(widest.maxNodes, a.xml.maxNodes);
        widest.maxAttributes = std::max(widest.maxAttributes, a.xml.maxAttributes);
    }
    return widest;
}

QString IServiceInterfaceKavrin::bounded(const QString &method, const QList<SoapParam> &params)
{
    const MethodAnswer &bounds = answerOf(method);
    const QString answer = invoke(method, params, bounds.maxBytes);
    if (!bounds.document)
        return answer;
    int line = 0;
    const QString why = xmlguard::refusal(answer, bounds.xml, &line);
    if (!why.isEmpty())
        throw ESoapError(why == xmlguard::docTypeRefusedText() ? ESoapError::Malformed : ESoapError::TooLarge,
                         QString::fromUtf8("svarið frá %1 (%2) verður ikki lisið: %3 (linja %4)")
                             .arg(url().toDisplayString(), method, why)
                             .arg(line));
    return answer;
}

std::unique_ptr<IServiceInterfaceKavrin> GetIServiceInterfaceKavrin(bool UseWSDL, const QString &Addr, SoapClient *HTTPRIO)
{
    return std::make_unique<IServiceInterfaceKavrin>(UseWSDL, Addr, HTTPRIO);
}

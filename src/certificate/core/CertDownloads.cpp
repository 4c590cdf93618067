#include "CertDownloads.h"

#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/Pelmor_errors.h"
#include "platform/ServiceInterfaceKavrin.h"
#include "shared/xmlguard.h"

#include <QDomDocument>
#include <QDomElement>

namespace {

const QString kCaption = QStringLiteral("Feilboð");

QString child(const QDomElement &e, const char *name)
{
    return e.firstChildElement(QString::fromLatin1(name)).text();
}

// A number the record cannot do without: empty or malformed raises.
int required(const QDomElement &e, const char *name)
{
    return StrToInt(child(e, name).trimmed());
}

// A number that may be left out: a blank text keeps 0.
int optional(const QDomElement &e, const char *name)
{
    const QString text = child(e, name).trimmed();
    return text.isEmpty() ? 0 : StrToInt(text);
}

// The first element named `first` under the root; without one, a record that cannot be read, so
// the answer fails as one without records of that kind does.
QDomElement firstRecord(const QDomDocument &document, const QString &first, bool mustExist)
{
    const QDomElement e = document.documentElement().firstChildElement(first);
    if (e.isNull() && mustExist)
        StrToInt(QString());   // raises the conversion error of the missing id
    return e;
}

QDomDocument readAnswer(const QString &answer)
{
    QDomDocument document;
    QString message;
    int line = 0, column = 0;
    if (!xmlguard::setContent(document, answer, IServiceInterfaceKavrin::answerBounds(), &message, &line, &column))
        throw EAppError(QString::fromUtf8("Svarið frá Kavrin er ikki XML (%1, linja %2, teknur %3)")
                            .arg(message, QString::number(line), QString::number(column)));
    return document;
}

// Steps shared by the three downloads: a client of our own with the caller's handlers, the call,
// the reading; any failure shown once and no list.
template <class List>
std::unique_ptr<List> download(const QString &address, const SoapBeforePost &beforePost,
                               const SoapReceivingData &receivingData,
                               const std::function<QString(IServiceInterfaceKavrin &)> &call,
                               std::unique_ptr<List> (*parse)(const QDomDocument &))
{
    QString error;
    try {
        SoapClient client;
        client.setBeforePost(beforePost);
        client.setReceivingData(receivingData);
        const auto kavrin = GetIServiceInterfaceKavrin(false, address, &client);
        return parse(readAnswer(call(*kavrin)));
    } catch (const EAppError &e) {   // the service's errors and the conversions' alike
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    ShowErrorDialog(error, kCaption);
    return nullptr;
}

} // namespace

std::unique_ptr<TSupplierList> ParseSuppliers(const QDomDocument &document)
{
    auto list = std::make_unique<TSupplierList>();
    for (QDomElement e = firstRecord(document, QStringLiteral("supplier"), true); !e.isNull(); e = e.nextSiblingElement()) {
        auto s = std::make_unique<TSupplier>();
        s->Id = required(e, "id");
        s->Name = child(e, "name");
        s->Name2 = child(e, "name2");
        s->Name3 = child(e, "name3");
        s->Name4 = child(e, "name4");
        s->OfficialNumber = child(e, "officialnumber");
        s->CallSign = child(e, "callsign");
        s->Over12m = child(e, "over12m") == QLatin1String("1");
        s->HomeCountry = child(e, "homecountry");
        list->Add(std::move(s));
    }
    return list;
}

std::unique_ptr<TFishList> ParseFishNames(const QDomDocument &document)
{
    auto list = std::make_unique<TFishList>();
    for (QDomElement e = firstRecord(document, QStringLiteral("fishname"), true); !e.isNull(); e = e.nextSiblingElement()) {
        auto f = std::make_unique<TFish>();
        f->Id = required(e, "id");
        f->FaroeseName = child(e, "faroesesname");
        f->FishGroupId = required(e, "fishgroupid");
        f->FaoCode = child(e, "faocode");
        list->Add(std::move(f));
    }
    return list;
}

std::unique_ptr<TSaleDataList> ParseSaleData(const QDomDocument &document)
{
    auto list = std::make_unique<TSaleDataList>();
    for (QDomElement e = firstRecord(document, QStringLiteral("row"), false); !e.isNull(); e = e.nextSiblingElement()) {
        auto d = std::make_unique<TSaleData>();
        d->ShipId = required(e, "shipid");
        d->SaleId = required(e, "saleid");
        d->SaleDate = ParseXmlDateTime(child(e, "saledate"));
        d->SaleType = child(e, "saletype") == QLatin1String("G") ? 0 : 1;
        d->LandingId = required(e, "landingid");
        d->LicensId = optional(e, "licensid");
        d->LicensValidTo = ParseXmlDateTime(child(e, "licensvalidto"));
        d->CatchStart = ParseXmlDateTime(child(e, "catchstart"));
        d->CatchEnd = ParseXmlDateTime(child(e, "catchend"));
        d->LandingDate = ParseXmlDateTime(child(e, "landingdate"));
        d->LogbookId = optional(e, "logbookid");
        d->Master = child(e, "master");
        d->CatchLineId = required(e, "catchlineid");
        d->LotId = required(e, "lotid");
        d->Sample = required(e, "sample") == 1;
        d->BuyerId = required(e, "buyerid");
        d->FishId = required(e, "fishid");
        d->Weight = ParseXmlNumber(child(e, "weight"));
        // Summed into a certificate line and multiplied by a factor, a weight beyond all bounds
        // would become infinite there.
        if (!IsSaneWeight(d->Weight))
            throw EConvertError(QString::fromUtf8("'%1' er ikki ein gild vekt (sølulinja %2)")
                                    .arg(child(e, "weight"), QString::number(d->CatchLineId)));
        d->Price = ParseXmlNumber(child(e, "price"));
        d->Area = child(e, "area");
        d->Management = child(e, "management");
        list->Add(std::move(d));
    }
    return list;
}

std::unique_ptr<TSupplierList> DownloadSuppliers(const QString &Address, const SoapBeforePost &BeforePost,
                                                 const SoapReceivingData &ReceivingData)
{
    return download<TSupplierList>(Address, BeforePost, ReceivingData,
                                   [](IServiceInterfaceKavrin &k) { return k.getSuppliers(); }, &ParseSuppliers);
}

std::unique_ptr<TFishList> DownloadFishNames(const QString &Address, const SoapBeforePost &BeforePost,
                                             const SoapReceivingData &ReceivingData)
{
    return download<TFishList>(Address, BeforePost, ReceivingData,
                               [](IServiceInterfaceKavrin &k) { return k.getFishNames(); }, &ParseFishNames);
}

std::unique_ptr<TSaleDataList> DownloadSaleData(const QString &Address, int BuyerNumber, const QString &Password,
                                                TDateTime DateFrom, TDateTime DateTo, const SoapBeforePost &BeforePost,
                                                const SoapReceivingData &ReceivingData)
{
    const QString from = XmlDateTime(DateOf(DateFrom));
    const QString to = XmlDateTime(DateOf(DateTo));
    return download<TSaleDataList>(
        Address, BeforePost, ReceivingData,
        [&](IServiceInterfaceKavrin &k) { return k.DownloadSaledata(BuyerNumber, Password, from, to); }, &ParseSaleData);
}

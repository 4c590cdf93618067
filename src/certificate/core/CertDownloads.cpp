#include "CertDownloads.h"

#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/Pelmor_errors.h"
#include "platform/ServiceInterfaceKavrin.h"
#include "shared/xmlguard.h"

#include <QDebug>
#include <functional>

namespace {

const QString kCaption = QStringLiteral("Feilboð");

// One record of an answer: the text of the first child element of each name asked for, as a tree's
// text() gives it (empty for a name the record lacks).
class Record
{
public:
    Record(const QList<QLatin1String> &names, const QStringList &values) : m_names(names), m_values(values) {}
    QString child(const char *name) const
    {
        const qsizetype i = m_names.indexOf(QLatin1String(name));
        return i < 0 ? QString() : m_values.at(i);
    }
    // A number the record cannot do without: empty or malformed raises.
    int required(const char *name) const { return StrToInt(child(name).trimmed()); }
    // A number that may be left out: a blank text keeps 0.
    int optional(const char *name) const
    {
        const QString text = child(name).trimmed();
        return text.isEmpty() ? 0 : StrToInt(text);
    }

private:
    const QList<QLatin1String> &m_names;
    QStringList m_values;
};

// The box says what is wrong and where; the parser's own words go to the log.
QString notReadText(const xmlguard::BoundedReader &reader)
{
    const QString line = QString::number(reader.lineNumber()), column = QString::number(reader.columnNumber());
    if (reader.refused())
        return QString::fromUtf8("Svarið frá Kavrin verður ikki lisið: %1 (linja %2, teknur %3)").arg(reader.reason(), line, column);
    qWarning().noquote() << QStringLiteral("Ledgrin: the market service's answer is not well-formed XML (line %1, column %2): %3")
                                .arg(line, column, reader.errorString());
    return QString::fromUtf8("Svarið frá Kavrin er ikki XML: %1 (linja %2, teknur %3)").arg(reader.reason(), line, column);
}

// Reads an answer token by token into records, never as a tree: a hundred days of sale lines would
// cost a tree hundreds of megabytes. The root may have any name; records start at its first child
// element named `first` and every element after it is one. Each record is made as it is read; a
// record that cannot be made ends the making, but the answer is still read to its end, so that an
// answer that is not XML is said to be that, whatever record came first. Without a record named
// `first`, mustExist raises the conversion error of a missing id.
template <class List>
std::unique_ptr<List> readRecords(const QString &answer, QLatin1String first, bool mustExist,
                                  const QList<QLatin1String> &names, const std::function<void(List &, const Record &)> &make)
{
    const xmlguard::ReleaseFreedMemoryAtEnd release;
    xmlguard::BoundedReader reader(answer, IServiceInterfaceKavrin::answerBounds());
    auto list = std::make_unique<List>();
    std::exception_ptr unmade;
    bool begun = false;
    if (reader.nextChild()) {
        while (reader.nextChild()) {
            begun = begun || reader.xml().name() == first;
            if (!begun || unmade) {
                reader.skipElement();
                continue;
            }
            QStringList values(names.size());
            QList<bool> seen(names.size(), false);
            while (reader.nextChild()) {
                const qsizetype i = names.indexOf(reader.xml().name());
                if (i < 0 || seen[i]) {
                    reader.skipElement();
                    continue;
                }
                seen[i] = true;
                values[i] = reader.elementText();
            }
            if (reader.hasError())
                break;
            try {
                make(*list, Record(names, values));
            } catch (...) {
                unmade = std::current_exception();
            }
        }
    }
    while (!reader.xml().atEnd())
        reader.next();
    if (reader.hasError())
        throw EAppError(notReadText(reader));
    if (unmade)
        std::rethrow_exception(unmade);
    if (!begun && mustExist)
        StrToInt(QString());   // raises the conversion error of the missing id
    return list;
}

// Steps shared by the three downloads: a client of our own with the caller's handlers, the call,
// the reading; any failure shown once and no list.
template <class List>
std::unique_ptr<List> download(const QString &address, const SoapBeforePost &beforePost,
                               const SoapReceivingData &receivingData,
                               const std::function<QString(IServiceInterfaceKavrin &)> &call,
                               std::unique_ptr<List> (*parse)(const QString &))
{
    QString error;
    try {
        SoapClient client;
        client.setBeforePost(beforePost);
        client.setReceivingData(receivingData);
        const auto kavrin = GetIServiceInterfaceKavrin(false, address, &client);
        return parse(call(*kavrin));
    } catch (const EAppError &e) {   // the service's errors and the conversions' alike
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    ShowErrorDialog(error, kCaption);
    return nullptr;
}

} // namespace

std::unique_ptr<TSupplierList> ParseSuppliers(const QString &answer)
{
    static const QList<QLatin1String> names{QLatin1String("id"), QLatin1String("name"), QLatin1String("name2"),
                                            QLatin1String("name3"), QLatin1String("name4"), QLatin1String("officialnumber"),
                                            QLatin1String("callsign"), QLatin1String("over12m"), QLatin1String("homecountry")};
    return readRecords<TSupplierList>(answer, QLatin1String("supplier"), true, names, [](TSupplierList &list, const Record &e) {
        auto s = std::make_unique<TSupplier>();
        s->Id = e.required("id");
        s->Name = e.child("name");
        s->Name2 = e.child("name2");
        s->Name3 = e.child("name3");
        s->Name4 = e.child("name4");
        s->OfficialNumber = e.child("officialnumber");
        s->CallSign = e.child("callsign");
        s->Over12m = e.child("over12m") == QLatin1String("1");
        s->HomeCountry = e.child("homecountry");
        list.Add(std::move(s));
    });
}

std::unique_ptr<TFishList> ParseFishNames(const QString &answer)
{
    static const QList<QLatin1String> names{QLatin1String("id"), QLatin1String("faroesesname"),
                                            QLatin1String("fishgroupid"), QLatin1String("faocode")};
    return readRecords<TFishList>(answer, QLatin1String("fishname"), true, names, [](TFishList &list, const Record &e) {
        auto f = std::make_unique<TFish>();
        f->Id = e.required("id");
        f->FaroeseName = e.child("faroesesname");
        f->FishGroupId = e.required("fishgroupid");
        f->FaoCode = e.child("faocode");
        list.Add(std::move(f));
    });
}

std::unique_ptr<TSaleDataList> ParseSaleData(const QString &answer)
{
    static const QList<QLatin1String> names{
        QLatin1String("shipid"),     QLatin1String("saleid"),        QLatin1String("saledate"),
        QLatin1String("saletype"),   QLatin1String("landingid"),     QLatin1String("licensid"),
        QLatin1String("licensvalidto"), QLatin1String("catchstart"), QLatin1String("catchend"),
        QLatin1String("landingdate"), QLatin1String("logbookid"),    QLatin1String("master"),
        QLatin1String("catchlineid"), QLatin1String("lotid"),        QLatin1String("sample"),
        QLatin1String("buyerid"),    QLatin1String("fishid"),        QLatin1String("weight"),
        QLatin1String("price"),      QLatin1String("area"),          QLatin1String("management")};
    return readRecords<TSaleDataList>(answer, QLatin1String("row"), false, names, [](TSaleDataList &list, const Record &e) {
        auto d = std::make_unique<TSaleData>();
        d->ShipId = e.required("shipid");
        d->SaleId = e.required("saleid");
        d->SaleDate = ParseXmlDateTime(e.child("saledate"));
        d->SaleType = e.child("saletype") == QLatin1String("G") ? 0 : 1;
        d->LandingId = e.required("landingid");
        d->LicensId = e.optional("licensid");
        d->LicensValidTo = ParseXmlDateTime(e.child("licensvalidto"));
        d->CatchStart = ParseXmlDateTime(e.child("catchstart"));
        d->CatchEnd = ParseXmlDateTime(e.child("catchend"));
        d->LandingDate = ParseXmlDateTime(e.child("landingdate"));
        d->LogbookId = e.optional("logbookid");
        d->Master = e.child("master");
        d->CatchLineId = e.required("catchlineid");
        d->LotId = e.required("lotid");
        d->Sample = e.required("sample") == 1;
        d->BuyerId = e.required("buyerid");
        d->FishId = e.required("fishid");
        d->Weight = ParseXmlNumber(e.child("weight"));
        // Summed into a certificate line and multiplied by a factor, a weight beyond all bounds
        // would become infinite there.
        if (!IsSaneWeight(d->Weight))
            throw EConvertError(QString::fromUtf8("'%1' er ikki ein gild vekt (sølulinja %2)")
                                    .arg(e.child("weight"), QString::number(d->CatchLineId)));
        d->Price = ParseXmlNumber(e.child("price"));
        d->Area = e.child("area");
        d->Management = e.child("management");
        list.Add(std::move(d));
    });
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

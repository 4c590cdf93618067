#pragma once
// The in-memory model of Ledgrin: the catch certificate in its two kinds with their lines, the
// owning lists that hold them, the records filled from the market's web service and the user of
// the command line. Every window works on these objects; the files only copy them field by field.
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_datetime.h"
#include "shared/Pelmor_errors.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// Errors of the model and its files carry a readable text (English for format errors, Faroese
// where the user is meant to read it).
// (Texts that do not read as numbers or dates raise the shared EConvertError.)
class CertError : public EAppError
{
public:
    using EAppError::EAppError;
};

// A data file that cannot be read as what it should be. Such a file is never overwritten or
// recreated: the program tells the user which file it is and whether a backup copy is there.
class DataFileError : public CertError
{
public:
    DataFileError(const QString &path, const QString &why, const QString &backupPath, bool backupExists,
                  bool missing = false)
        : CertError(QStringLiteral("%1: %2").arg(path, why)), m_path(path), m_why(why),
          m_backupPath(backupPath), m_backupExists(backupExists), m_missing(missing) {}
    QString path() const { return m_path; }
    QString reason() const { return m_why; }
    QString backupPath() const { return m_backupPath; }
    bool backupExists() const { return m_backupExists; }
    // The file is not there at all (its backup is): nothing damaged is to be kept aside.
    bool missing() const { return m_missing; }
private:
    QString m_path, m_why, m_backupPath;
    bool m_backupExists;
    bool m_missing;
};

// An index outside a list.
class ListIndexError : public CertError
{
public:
    explicit ListIndexError(int index)
        : CertError(QStringLiteral("List index out of bounds (%1)").arg(index)) {}
};

enum TCertType : unsigned char { ctAdvanced = 0, ctSimple = 1 };
enum TCertStatus : unsigned char { csOpen = 0, csWaiting = 1, csRejected = 2, csConfirmed = 3 };
enum TCertImportCountry : unsigned char { icEU = 0, icUK = 1, icJapan = 2 };

// An owning list in insertion order. Clear(false) hands the items back to whoever kept pointers
// to them (they are released, not freed).
template <class T>
class TOwningList
{
public:
    TOwningList() = default;
    TOwningList(const TOwningList &) = delete;
    TOwningList &operator=(const TOwningList &) = delete;
    virtual ~TOwningList() = default;

    int Add(std::unique_ptr<T> item)
    {
        m_items.push_back(std::move(item));
        return int(m_items.size()) - 1;
    }
    // Takes ownership of a raw item.
    int Add(T *item) { return Add(std::unique_ptr<T>(item)); }

    void Clear(bool freeItems = true)
    {
        if (!freeItems)
            for (auto &item : m_items)
                (void)item.release();
        m_items.clear();
    }
    int Count() const { return int(m_items.size()); }
    T *GetItem(int index) const
    {
        if (index < 0 || index >= Count())
            throw ListIndexError(index);
        return m_items[size_t(index)].get();
    }
    T *operator[](int index) const { return GetItem(index); }

    // Iteration over the items as plain pointers.
    class const_iterator
    {
    public:
        using Inner = typename std::vector<std::unique_ptr<T>>::const_iterator;
        explicit const_iterator(Inner it) : m_it(it) {}
        T *operator*() const { return m_it->get(); }
        const_iterator &operator++() { ++m_it; return *this; }
        bool operator!=(const const_iterator &other) const { return m_it != other.m_it; }
        bool operator==(const const_iterator &other) const { return m_it == other.m_it; }
    private:
        Inner m_it;
    };
    const_iterator begin() const { return const_iterator(m_items.begin()); }
    const_iterator end() const { return const_iterator(m_items.end()); }

protected:
    // Finds the first item for which pred holds.
    T *findFirst(const std::function<bool(const T &)> &pred) const
    {
        for (const auto &item : m_items)
            if (pred(*item))
                return item.get();
        return nullptr;
    }
    // Sorts by a "less than" on items; descending exchanges the operands.
    void sortBy(const std::function<bool(const T &, const T &)> &less, bool ascending)
    {
        std::sort(m_items.begin(), m_items.end(), [&](const std::unique_ptr<T> &a, const std::unique_ptr<T> &b) {
            return ascending ? less(*a, *b) : less(*b, *a);
        });
    }

    std::vector<std::unique_ptr<T>> m_items;
};

// Text keys of the sorts compare case-sensitively by the user's locale.
bool LocaleTextLess(const QString &a, const QString &b);

// ---- Records from the market's web service -------------------------------------------------

class TSupplier
{
public:
    int Id = 0;
    QString Name, Name2, Name3, Name4;
    QString OfficialNumber;
    QString CallSign;
    bool Over12m = false;
    QString HomeCountry;
};

class TFish
{
public:
    int Id = 0;
    QString FaroeseName;
    int FishGroupId = 0;
    QString FaoCode;
};

class TSaleData
{
public:
    int ShipId = 0;
    int SaleId = 0;
    TDateTime SaleDate = 0;
    unsigned char SaleType = 0; // 0 for the sale type "G", 1 for any other
    int LandingId = 0;
    int LicensId = 0;
    TDateTime LicensValidTo = 0;
    TDateTime CatchStart = 0;
    TDateTime CatchEnd = 0;
    TDateTime LandingDate = 0;
    int LogbookId = 0;
    QString Master;
    int CatchLineId = 0;
    int LotId = 0;
    bool Sample = false;
    int BuyerId = 0;
    int FishId = 0;
    double Weight = 0;
    double Price = 0;
    QString Area;
    QString Management;
    QString ProductCode;
};

class TSupplierList : public TOwningList<TSupplier>
{
public:
    TSupplier *FindById(int id) const;
};

class TSaleDataList : public TOwningList<TSaleData>
{
};

class TFishList : public TOwningList<TFish>
{
public:
    TFish *FindById(int id) const;
};

// ---- The user from the command line -------------------------------------------------------

class TUser
{
public:
    QString Name;
    int Number = 0;
    QString Password;
};

// ---- Certificate lines ----------------------------------------------------------------------

class TProductSimple
{
public:
    QString Species; // FAO species code
    QString Code;    // product code
    double Weight = 0;
};

class TVesselSimple
{
public:
    QString Name;
    QString RegNo;
    QString CallSign;
    int LicensNo = 0;
    TDateTime LicensValidTo = 0;
    int ShipId = 0; // the market's supplier id; only merges imported sale lines, never stored
    double Weight = 0;
};

class TRowAdvanced
{
public:
    QString VesselName;
    QString RegNo;
    QString CallSign;
    QString CatchArea;
    int LicensNo = 0;
    TDateTime LicensValidTo = 0;
    TDateTime TripStart = 0;
    TDateTime TripEnd = 0;
    QString Species;
    QString ProductCode;
    double Weight = 0;
    QString Management;
    int LogbookNo = 0;
    QString Master; // skipper
    int ShipId = 0; // as in TVesselSimple, not stored
};

class TProductSimpleList : public TOwningList<TProductSimple>
{
public:
    TProductSimple *FindBySpecies(const QString &species) const;
    void SortBySpecies(bool ascending);
    void SortByCode(bool ascending);
    void SortByWeight(bool ascending);
    double SpeciesWeight(const QString &species) const;
    QStringList SpeciesList() const;
};

class TRowAdvancedList : public TOwningList<TRowAdvanced>
{
public:
    TRowAdvanced *Find(const QString &species, int shipId, TDateTime tripStart, TDateTime tripEnd) const;
    TRowAdvanced *FindByLicence(const QString &species, int licensNo, TDateTime tripStart, TDateTime tripEnd) const;
    // Vessel name descending, then the latest trip first.
    void SortByVesselAndStart();
    void SortByVesselName(bool ascending);
    void SortByRegNo(bool ascending);
    void SortByCallSign(bool ascending);
    void SortByLicensNo(bool ascending);
    void SortByLicensValidTo(bool ascending);
    void SortByCatchArea(bool ascending);
    void SortByTripStart(bool ascending);
    void SortByTripEnd(bool ascending);
    void SortBySpecies(bool ascending);
    void SortByProductCode(bool ascending);
    void SortByWeight(bool ascending);
    void SortByManagement(bool ascending);
    void SortByLogbookNo(bool ascending);
    void SortByMaster(bool ascending);
    QStringList SpeciesList() const;
    double SpeciesWeight(const QString &species) const;
};

class TVesselSimpleList : public TOwningList<TVesselSimple>
{
public:
    TVesselSimple *Find(int shipId, int licensNo) const;
    void SortByName(bool ascending);
    void SortByRegNo(bool ascending);
    void SortByCallSign(bool ascending);
    void SortByLicensNo(bool ascending);
    void SortByLicensValidTo(bool ascending);
    void SortByWeight(bool ascending);
};

// ---- Certificates ---------------------------------------------------------------------------

class TGenericSertificate
{
public:
    TGenericSertificate() = default;
    TGenericSertificate(const TGenericSertificate &) = delete;
    TGenericSertificate &operator=(const TGenericSertificate &) = delete;
    virtual ~TGenericSertificate() = default;

    QString Id;
    // How many certificates with the same Id stand before this one in data.xml: 0 but for a
    // copied or hand-edited file. With the Id it names the stored element that is this one.
    int Occurrence = 0;
    TCertType CertType = ctAdvanced;
    TDateTime RegDate = 0;
    TDateTime SentDate = 0;
    TDateTime ConfirmDate = 0;
    TDateTime RejectDate = 0;
    int Number = 0;
    TCertStatus Status = csOpen;
    QString Message;
    bool SendStatusChange = false;
    bool AttachPdfFile = false;
    QString ValidationNo;
    QString ValidationName;
    QString ValidationAddress;
    QString ValidationTel;
    QString ValidationEmail;
    QString ExporterName;
    QString ExporterAddress;
    QString ExporterSign;
    TDateTime ExporterSignDate = 0;
    QString ExporterSignatureImageId;
    QString ValidationEmployee;
    QString ValidationSign;
    TDateTime ValidationSignDate = 0;
    QString DepartureCountry;
    QString DeparturePlace;
    QStringList TransportCompanies;
    QStringList Containers;
    QString TransportVessel;
    QString TransportFlight;
    QString TransportTruck;
    QString TransportRailway;
    QString TransportOther;
    QString RejectedBy;
    QString RejectedMsg;
    int InvoiceNo = 0;
    int ValidationSignatureImageId = 0;
    int ValidationStampId = 0;
    QString Remark;
    QString ImporterNameAndAddress;
    TDateTime ImporterDate = 0;
    QString ImporterSeal;
    QString ImporterProdCnCode;
    QString ImporterSignatureImageId;
    TCertImportCountry ImportCountry = icEU;
};

class TAdvSertificate : public TGenericSertificate
{
public:
    TDateTime TransshipmentShipDate = 0;
    QString TransshipmentArea;
    QString TransshipmentPosition;
    QString TransshipmentPort;
    TDateTime TransshipmentPortDate = 0;
    double TransshipmentWeight = 0;
    QString ReceivingVesselName;
    QString ReceivingVesselCallSign;
    int ReceivingVesselImo = 0;
    QString ReceivingVesselMaster;
    TRowAdvancedList Rows;
};

class TSimpleSertificate : public TGenericSertificate
{
public:
    // The kind follows the class, so a simple certificate can never be written as an advanced one
    // (which would drop its lines on the next reading).
    TSimpleSertificate() { CertType = ctSimple; }
    QString ProdDescription;
    QString Management;
    TProductSimpleList Products;
    TVesselSimpleList Vessels;
};

// A certificate as an operation chose it: its place in data.xml (the id, and which of the
// certificates of that id it is, see Occurrence) and the number and state it had then. Another
// hand may change data.xml meanwhile: a write goes only to the certificate that still answers to
// all four. Null: none chosen.
struct CertRef
{
    QString id;
    int occurrence = 0;
    int number = 0;
    TCertStatus status = csOpen;
    bool isNull() const { return id.isEmpty(); }
    static CertRef of(const TGenericSertificate &certificate);
    // The certificate is still the one chosen: its id, number and state (its occurrence is where
    // it was found) as they were.
    bool sameAs(const TGenericSertificate &certificate) const;
};

class TGenericSertificateList : public TOwningList<TGenericSertificate>
{
public:
    // The certificate of that id; with occurrence > 0 the later one of that id (see Occurrence).
    TGenericSertificate *FindById(const QString &id, int occurrence = 0) const;
    // The certificate chosen: the one at the id and occurrence, and only while it still has the
    // number and state it had when chosen; null otherwise.
    TGenericSertificate *FindChosen(const CertRef &chosen) const;
    // Frees the very object given; nothing happens when the list does not hold it. Later
    // certificates of the same id take one Occurrence less, as they do in the file after the delete.
    void Remove(TGenericSertificate *certificate);
    int CountOpen() const;
    int CountWaiting() const;
    int CountRejected() const;
    int CountConfirmed() const;
private:
    int countStatus(TCertStatus status) const;
};

// Sum of the product weights (simple) or row weights (advanced); vessel lines do not count.
double CertTotalWeight(const TGenericSertificate *certificate);

// No catch weighs a million tonnes; a weight beyond that is a fault of whoever sent or typed it,
// and summed or multiplied it would become infinite and make data.xml unreadable.
inline constexpr double MaxWeightKg = 1e9;
// A finite weight within MaxWeightKg either way.
bool IsSaneWeight(double kg);
// Raises CertError when a line weight of the certificate is not sane (after a factor, say).
void RequireSaneWeights(const TGenericSertificate *certificate);

// Which inspection logo the print-outs draw (true: the newer one). A document number that is not
// "year-number" also gets the newer logo: a print-out must not fail over the logo.
bool UsesNewInspectionLogo(const TGenericSertificate *certificate);

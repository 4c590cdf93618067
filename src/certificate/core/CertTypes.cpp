/*
 * Implements the finds, sorts and species sums of the certificate line lists, plus the weight
 * checks and the choice of inspection logo. Each list method builds a predicate or a comparator
 * and hands it to the protected findFirst or sortBy of TOwningList. A find therefore returns the
 * first match in insertion order, and a sort reorders the owning vector in place. The
 * certificate-level functions dispatch on the concrete class with dynamic_cast, so a certificate
 * of neither subclass contributes no weights and totals 0.
 */
#include "CertTypes.h"

#include <QSet>

#include <cmath>

// localeAwareCompare is negative only when a sorts before b, so equal texts give false both ways
// round, which is the strict order std::sort needs.
bool LocaleTextLess(const QString &a, const QString &b)
{
    return QString::localeAwareCompare(a, b) < 0;
}

namespace {

// Each species once, in order of first appearance, compared without regard to case.
template <class List, class Item>
QStringList speciesOf(const List &list, QString Item::*field)
{
    QStringList result;
    QSet<QString> seen;
    for (Item *item : list) {
        const QString &species = item->*field;
        // The lower-cased text serves only as the duplicate key; the result keeps the spelling of
        // the first occurrence. With lines "COD", "cod" and "HAD", the result is "COD", "HAD".
        const QString key = species.toLower();
        if (!seen.contains(key)) {
            seen.insert(key);
            result << species;
        }
    }
    return result;
}

// Sums Weight over the lines whose species text equals the given one exactly, case included; with
// no matching line the sum stays 0.
template <class List, class Item>
double weightOf(const List &list, QString Item::*field, const QString &species)
{
    double sum = 0;
    for (Item *item : list)
        if (item->*field == species)
            sum += item->Weight;
    return sum;
}

// Builds a comparator from a pointer to a QString member, so one template serves every text
// column. The lambda copies the member pointer, so the comparator stays valid after this call
// returns.
template <class T>
auto textKey(QString T::*field)
{
    return [field](const T &a, const T &b) { return LocaleTextLess(a.*field, b.*field); };
}

// Same as textKey for numeric and date members, compared with the member type's own operator<.
template <class T, class N>
auto numberKey(N T::*field)
{
    return [field](const T &a, const T &b) { return a.*field < b.*field; };
}

} // namespace

// Linear search. With duplicate ids the earliest added supplier wins, and an unknown id gives
// null.
TSupplier *TSupplierList::FindById(int id) const
{
    return findFirst([id](const TSupplier &s) { return s.Id == id; });
}

TFish *TFishList::FindById(int id) const
{
    return findFirst([id](const TFish &f) { return f.Id == id; });
}

// ---- TProductSimpleList

TProductSimple *TProductSimpleList::FindBySpecies(const QString &species) const
{
    // Exact, case-sensitive match on the species text; null when no product has it.
    return findFirst([&](const TProductSimple &p) { return p.Species == species; });
}

// Descending hands the comparator its operands swapped. std::sort is not stable, so lines with
// equal keys may end up in any order either way.
void TProductSimpleList::SortBySpecies(bool ascending) { sortBy(textKey(&TProductSimple::Species), ascending); }
void TProductSimpleList::SortByCode(bool ascending) { sortBy(textKey(&TProductSimple::Code), ascending); }
void TProductSimpleList::SortByWeight(bool ascending) { sortBy(numberKey(&TProductSimple::Weight), ascending); }

double TProductSimpleList::SpeciesWeight(const QString &species) const
{
    return weightOf(*this, &TProductSimple::Species, species);
}

QStringList TProductSimpleList::SpeciesList() const
{
    return speciesOf(*this, &TProductSimple::Species);
}

// ---- TRowAdvancedList

TRowAdvanced *TRowAdvancedList::Find(const QString &species, int shipId, TDateTime tripStart, TDateTime tripEnd) const
{
    // All four must match (species, market ship id, and exact trip start and end); the first such
    // row in list order is returned.
    return findFirst([&](const TRowAdvanced &r) {
        return r.TripStart == tripStart && r.TripEnd == tripEnd && r.ShipId == shipId && r.Species == species;
    });
}

TRowAdvanced *TRowAdvancedList::FindByLicence(const QString &species, int licensNo, TDateTime tripStart,
                                              TDateTime tripEnd) const
{
    // As Find, but keyed by licence number instead of ShipId. ShipId is not read from the file, so
    // it is 0 on rows loaded from there.
    return findFirst([&](const TRowAdvanced &r) {
        return r.TripStart == tripStart && r.TripEnd == tripEnd && r.LicensNo == licensNo && r.Species == species;
    });
}

void TRowAdvancedList::SortByVesselAndStart()
{
    // The comparator orders by name and then by start, both ascending. Passing false below
    // reverses both keys together, so names run descending and the latest trip of a vessel comes
    // first.
    sortBy([](const TRowAdvanced &a, const TRowAdvanced &b) {
        const int c = QString::localeAwareCompare(a.VesselName, b.VesselName);
        if (c != 0)
            return c < 0;
        return a.TripStart < b.TripStart;
    }, false);
}

void TRowAdvancedList::SortByVesselName(bool ascending) { sortBy(textKey(&TRowAdvanced::VesselName), ascending); }
void TRowAdvancedList::SortByRegNo(bool ascending) { sortBy(textKey(&TRowAdvanced::RegNo), ascending); }
void TRowAdvancedList::SortByCallSign(bool ascending) { sortBy(textKey(&TRowAdvanced::CallSign), ascending); }
void TRowAdvancedList::SortByLicensNo(bool ascending) { sortBy(numberKey(&TRowAdvanced::LicensNo), ascending); }
void TRowAdvancedList::SortByLicensValidTo(bool ascending) { sortBy(numberKey(&TRowAdvanced::LicensValidTo), ascending); }
void TRowAdvancedList::SortByCatchArea(bool ascending) { sortBy(textKey(&TRowAdvanced::CatchArea), ascending); }
void TRowAdvancedList::SortByTripStart(bool ascending) { sortBy(numberKey(&TRowAdvanced::TripStart), ascending); }
void TRowAdvancedList::SortByTripEnd(bool ascending) { sortBy(numberKey(&TRowAdvanced::TripEnd), ascending); }
void TRowAdvancedList::SortBySpecies(bool ascending) { sortBy(textKey(&TRowAdvanced::Species), ascending); }
void TRowAdvancedList::SortByProductCode(bool ascending) { sortBy(textKey(&TRowAdvanced::ProductCode), ascending); }
void TRowAdvancedList::SortByWeight(bool ascending) { sortBy(numberKey(&TRowAdvanced::Weight), ascending); }
void TRowAdvancedList::SortByManagement(bool ascending) { sortBy(textKey(&TRowAdvanced::Management), ascending); }
void TRowAdvancedList::SortByLogbookNo(bool ascending) { sortBy(numberKey(&TRowAdvanced::LogbookNo), ascending); }
void TRowAdvancedList::SortByMaster(bool ascending) { sortBy(textKey(&TRowAdvanced::Master), ascending); }

QStringList TRowAdvancedList::SpeciesList() const
{
    return speciesOf(*this, &TRowAdvanced::Species);
}

double TRowAdvancedList::SpeciesWeight(const QString &species) const
{
    return weightOf(*this, &TRowAdvanced::Species, species);
}

// ---- TVesselSimpleList

TVesselSimple *TVesselSimpleList::Find(int shipId, int licensNo) const
{
    return findFirst([&](const TVesselSimple &v) { return v.ShipId == shipId && v.LicensNo == licensNo; });
}

void TVesselSimpleList::SortByName(bool ascending) { sortBy(textKey(&TVesselSimple::Name), ascending); }
void TVesselSimpleList::SortByRegNo(bool ascending) { sortBy(textKey(&TVesselSimple::RegNo), ascending); }
void TVesselSimpleList::SortByCallSign(bool ascending) { sortBy(textKey(&TVesselSimple::CallSign), ascending); }
void TVesselSimpleList::SortByLicensNo(bool ascending) { sortBy(numberKey(&TVesselSimple::LicensNo), ascending); }
void TVesselSimpleList::SortByLicensValidTo(bool ascending) { sortBy(numberKey(&TVesselSimple::LicensValidTo), ascending); }
void TVesselSimpleList::SortByWeight(bool ascending) { sortBy(numberKey(&TVesselSimple::Weight), ascending); }

// ---- TGenericSertificateList

TGenericSertificate *TGenericSertificateList::FindById(const QString &id, int occurrence) const
{
    // Both id and occurrence must match; occurrence 0 is the first certificate of that id in list
    // order.
    return findFirst([&](const TGenericSertificate &c) { return c.Id == id && c.Occurrence == occurrence; });
}

TGenericSertificate *TGenericSertificateList::FindChosen(const CertRef &chosen) const
{
    // Finds the certificate by its place first, then refuses it if its number or status changed
    // since the reference was taken, so a write cannot land on a certificate that was renumbered
    // or changed state meanwhile.
    TGenericSertificate *c = FindById(chosen.id, chosen.occurrence);
    return c && chosen.sameAs(*c) ? c : nullptr;
}

bool CertRef::sameAs(const TGenericSertificate &certificate) const
{
    // Occurrence is not compared: it is the position already used for the lookup, and Remove may
    // lower it.
    return certificate.Id == id && certificate.Number == number && certificate.Status == status;
}

CertRef CertRef::of(const TGenericSertificate &certificate)
{
    // Brace order follows the CertRef fields: id, occurrence, number, status.
    return {certificate.Id, certificate.Occurrence, certificate.Number, certificate.Status};
}

void TGenericSertificateList::Remove(TGenericSertificate *certificate)
{
    // Matches by object identity, not by id, so a pointer the list does not hold finds nothing.
    auto it = std::find_if(m_items.begin(), m_items.end(),
                           [certificate](const std::unique_ptr<TGenericSertificate> &c) { return c.get() == certificate; });
    if (it == m_items.end())
        return;
    // The later ones of the same id move up one place among those of that id, as they do in the file.
    for (auto later = it + 1; later != m_items.end(); ++later)
        if ((*later)->Id == certificate->Id && (*later)->Occurrence > certificate->Occurrence)
            --(*later)->Occurrence;
    // Erasing the unique_ptr frees the certificate, which is why its Id and Occurrence are read in
    // the loop above before this line. Example: three certificates of id A with occurrences 0, 1
    // and 2; removing the one with occurrence 1 turns the last one into occurrence 1.
    m_items.erase(it);
}

int TGenericSertificateList::countStatus(TCertStatus status) const
{
    // Counts the certificates in the list whose Status equals the given one; the four public
    // counters below each pass a single status.
    return int(std::count_if(m_items.begin(), m_items.end(),
                             [status](const std::unique_ptr<TGenericSertificate> &c) { return c->Status == status; }));
}

int TGenericSertificateList::CountOpen() const { return countStatus(csOpen); }
int TGenericSertificateList::CountWaiting() const { return countStatus(csWaiting); }
int TGenericSertificateList::CountRejected() const { return countStatus(csRejected); }
int TGenericSertificateList::CountConfirmed() const { return countStatus(csConfirmed); }

bool IsSaneWeight(double kg)
{
    // NaN and both infinities fail isfinite. The bound applies either way, so 1e9 and -1e9 pass,
    // while 1.0000001e9 and -2e9 fail.
    return std::isfinite(kg) && std::fabs(kg) <= MaxWeightKg;
}

void RequireSaneWeights(const TGenericSertificate *certificate)
{
    // Vessel-line weights are collected too for a simple certificate, although CertTotalWeight
    // leaves them out.
    QList<double> weights;
    if (auto *a = dynamic_cast<const TAdvSertificate *>(certificate))
        for (const TRowAdvanced *r : a->Rows)
            weights << r->Weight;
    if (auto *s = dynamic_cast<const TSimpleSertificate *>(certificate)) {
        for (const TProductSimple *p : s->Products)
            weights << p->Weight;
        for (const TVesselSimple *v : s->Vessels)
            weights << v->Weight;
    }
    // Throws at the first weight that fails, in collection order. The text shows it with six
    // significant digits, so 1.5e12 appears as 1.5e+12.
    for (double w : weights)
        if (!IsSaneWeight(w))
            throw CertError(QString::fromUtf8("Ein vekt á %1 kg er uttan fyri øll mørk; einki varð goymt")
                                .arg(QString::number(w, 'g', 6)));
}

double CertTotalWeight(const TGenericSertificate *certificate)
{
    double sum = 0;
    // A null pointer casts to null, so a null certificate, like one of neither subclass, gives 0.
    if (auto adv = dynamic_cast<const TAdvSertificate *>(certificate)) {
        for (TRowAdvanced *row : adv->Rows)
            sum += row->Weight;
    } else if (auto simple = dynamic_cast<const TSimpleSertificate *>(certificate)) {
        for (TProductSimple *product : simple->Products)
            sum += product->Weight;
    }
    return sum;
}

bool UsesNewInspectionLogo(const TGenericSertificate *certificate)
{
    // A null or unconfirmed certificate gets the newer logo without ValidationNo being looked at.
    if (!certificate || certificate->Status != csConfirmed)
        return true;
    const QString &no = certificate->ValidationNo;
    const int dash = no.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return true;
    bool yearOk = false, numberOk = false;
    // The year is taken as it stands; the number may carry blanks ("2014- 12").
    const int year = no.left(dash).toInt(&yearOk, 10);
    const int number = no.mid(dash + 1).trimmed().toInt(&numberOk, 10);
    // Either part that is not an integer, as in "abc-12" or "2014-", falls back to the newer logo.
    if (!yearOk || !numberOk)
        return true;
    // Worked through: "2013-1467" gives false (older logo), "2013-1468" true, "2012-9999" false,
    // "2014-1" true.
    constexpr int firstYear = 2013, lastOldNumber = 1467;
    if (year == firstYear)
        return number > lastOldNumber;
    return year > firstYear;
}

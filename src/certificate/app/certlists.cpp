/*
 * Defines the four state lists: which status each one shows and which columns it has. It builds
 * one CertRow per certificate, with its cell texts, numeric sort keys and upper-cased search
 * texts, all prepared once in MakeCertRow. MatchesSearch and CompareRows then work only on those
 * prepared fields, and never on the certificate itself. Column numbers used elsewhere are
 * positions in ListColumns, not CertColumn values.
 */
#include "certlists.h"

#include "certificate/core/certenums.h"

#include "shared/Pelmor_conversions.h"

namespace {

template <class T>
int compareValues(T a, T b)
{
    // Only operator< is used, so any ordered key type works. Values where neither is less than the
    // other compare as equal (0).
    return a < b ? -1 : (b < a ? 1 : 0);
}

QString dateText(TDateTime value)
{
    // Every date cell goes through this one formatter, so all date columns use the same form.
    return FormatDateDMY(QStringLiteral("hh:nn"), value);
}

} // namespace

TCertStatus ListStatus(CertList list)
{
    switch (list) {
    case CertList::Open: return csOpen;
    case CertList::Waiting: return csWaiting;
    case CertList::Confirmed: return csConfirmed;
    case CertList::Rejected: return csRejected;
    }
    // An enum value outside the four lists falls back to the open list's status.
    return csOpen;
}

const QList<CertColumn> &ListColumns(CertList list)
{
    using C = CertColumn;
    // The lists are built once and returned by reference. Their sizes are 8, 9, 11 and 12 columns,
    // and a model column is an index into one of them.
    static const QList<C> open{C::Number, C::RegDate, C::Kind, C::InvoiceNo, C::Lines, C::Remark, C::Country, C::Weight};
    static const QList<C> waiting{C::Number, C::RegDate, C::Kind, C::SentDate, C::InvoiceNo, C::Lines, C::Remark,
                                  C::Country, C::Weight};
    static const QList<C> confirmed{C::Number, C::RegDate, C::Kind, C::SentDate, C::ConfirmDate, C::DocumentNo,
                                    C::InvoiceNo, C::Lines, C::Remark, C::Country, C::Weight};
    static const QList<C> rejected{C::Number, C::RegDate, C::Kind, C::SentDate, C::RejectDate, C::RejectedBy,
                                   C::RejectReason, C::InvoiceNo, C::Lines, C::Remark, C::Country, C::Weight};
    switch (list) {
    case CertList::Open: return open;
    case CertList::Waiting: return waiting;
    case CertList::Confirmed: return confirmed;
    case CertList::Rejected: return rejected;
    }
    return open;
}

QString ColumnCaption(CertList list, CertColumn column)
{
    switch (column) {
    case CertColumn::Number: return QStringLiteral("Nummar");
    case CertColumn::RegDate: return QStringLiteral("Stovna tann");
    case CertColumn::Kind: return QStringLiteral("Slag");
    case CertColumn::SentDate: return QStringLiteral("Send tann");
    case CertColumn::ConfirmDate: return QString::fromUtf8("Góðtikin tann");
    case CertColumn::DocumentNo: return QStringLiteral("Document number");
    case CertColumn::RejectDate: return QString::fromUtf8("Avvíst tann");
    case CertColumn::RejectedBy: return QString::fromUtf8("Avvíst av");
    case CertColumn::RejectReason: return QStringLiteral("Grundgeving");
    case CertColumn::InvoiceNo: return QStringLiteral("Fakturanummar");
    case CertColumn::Lines: return QStringLiteral("Linjur");
    case CertColumn::Remark: return QString::fromUtf8("Viðmerking");
    case CertColumn::Country: return QStringLiteral("Land");
    // Only the confirmed list captions the weight as "Kg." with a trailing full stop. The Count
    // value has no caption and returns an empty string.
    case CertColumn::Weight: return list == CertList::Confirmed ? QStringLiteral("Kg.") : QStringLiteral("Kg");
    case CertColumn::Count: break;
    }
    return {};
}

bool ColumnRightAligned(CertColumn column)
{
    // These are the numeric columns. The model uses this both for cell alignment and for header
    // alignment.
    return column == CertColumn::InvoiceNo || column == CertColumn::Lines || column == CertColumn::Weight;
}

int DefaultSortColumn(CertList list)
{
    // For the waiting list this gives the index of SentDate, which is 3 (after Number, RegDate and
    // Kind). Every other list sorts by index 0, the number.
    return list == CertList::Waiting ? int(ListColumns(list).indexOf(CertColumn::SentDate)) : 0;
}

QString ListCaption(CertList list, int count)
{
    const char *head = "";
    switch (list) {
    case CertList::Open: head = "Opnar veiðuváttanir ("; break;
    case CertList::Waiting: head = "Veiðuváttanir ið bíða eftir góðtøku ("; break;
    case CertList::Confirmed: head = "Veiðuváttanir góðkendar ("; break;
    case CertList::Rejected: head = "Veiðuváttanir avvístar ("; break;
    }
    // The heads contain non-ASCII letters, so they are decoded as UTF-8 before the count and the
    // closing parenthesis are added.
    return QString::fromUtf8(head) + QString::number(count) + QLatin1Char(')');
}

QString LinesText(const TGenericSertificate &certificate)
{
    if (const auto *advanced = dynamic_cast<const TAdvSertificate *>(&certificate))
        return QString::number(advanced->Rows.Count());
    // A simple certificate with 2 products and 3 vessels shows "2/3". Any other certificate type
    // gets an empty cell.
    if (const auto *simple = dynamic_cast<const TSimpleSertificate *>(&certificate))
        return QString::number(simple->Products.Count()) + QLatin1Char('/') + QString::number(simple->Vessels.Count());
    return {};
}

CertRow MakeCertRow(const TGenericSertificate &c)
{
    CertRow row;
    row.id = c.Id;
    row.occurrence = c.Occurrence;
    row.status = c.Status;
    row.number = c.Number;
    row.invoiceNo = c.InvoiceNo;
    row.regDate = c.RegDate;
    row.sentDate = c.SentDate;
    row.confirmDate = c.ConfirmDate;
    row.rejectDate = c.RejectDate;
    row.weight = CertTotalWeight(&c);
    row.numberText = QString::number(c.Number);
    row.invoiceText = QString::number(c.InvoiceNo);

    // Cells that are never set stay as empty strings. That is what cell() returns for a date the
    // certificate's status does not show.
    auto set = [&](CertColumn column, const QString &value) { row.text[size_t(column)] = value; };
    set(CertColumn::Number, row.numberText);
    set(CertColumn::RegDate, dateText(c.RegDate));
    set(CertColumn::Kind, CertTypeToStr(c.CertType));
    // Only the dates that the certificate's own list shows: formatting is most of the cost of a
    // row, and start-up makes one for every certificate.
    if (c.Status != csOpen)
        set(CertColumn::SentDate, dateText(c.SentDate));
    if (c.Status == csConfirmed)
        set(CertColumn::ConfirmDate, dateText(c.ConfirmDate));
    set(CertColumn::DocumentNo, c.ValidationNo);
    if (c.Status == csRejected)
        set(CertColumn::RejectDate, dateText(c.RejectDate));
    set(CertColumn::RejectedBy, c.RejectedBy);
    set(CertColumn::RejectReason, c.RejectedMsg);
    set(CertColumn::InvoiceNo, c.InvoiceNo > 0 ? row.invoiceText : QString());
    set(CertColumn::Lines, LinesText(c));
    set(CertColumn::Remark, c.Remark);
    set(CertColumn::Country, ImportCountryToDisplayText(c.ImportCountry));
    set(CertColumn::Weight, FormatNumber(0, row.weight));

    row.rejectedByUpper = c.RejectedBy.toUpper();
    row.rejectedMsgUpper = c.RejectedMsg.toUpper();
    row.remarkUpper = c.Remark.toUpper();
    // The country search runs on the upper-cased display text, not the stored code, so it matches
    // what the user sees in the column.
    row.countryUpper = row.cell(CertColumn::Country).toUpper();
    return row;
}

bool MatchesSearch(const CertRow &row, const QString &searchText, bool searchPanelVisible)
{
    // Trimming is used only to detect a blank search. The matching below uses the text exactly as
    // typed, spaces included.
    if (!searchPanelVisible || searchText.trimmed().isEmpty())
        return true;
    const QString &s = searchText;
    if (row.cell(CertColumn::DocumentNo).contains(s) || row.numberText.contains(s) || row.invoiceText.contains(s)
        || row.cell(CertColumn::RegDate).contains(s))
        return true;
    const QString upper = s.toUpper();
    if (row.rejectedByUpper.contains(upper) || row.rejectedMsgUpper.contains(upper) || row.remarkUpper.contains(upper))
        return true;
    // The country must begin with the text. For example, a search for "AB" fails against a country
    // shown as "XAB", while the other fields only need to contain it.
    return row.countryUpper.startsWith(upper);
}

int CompareRows(const CertRow &a, const CertRow &b, CertColumn column)
{
    switch (column) {
    case CertColumn::Number: return compareValues(a.number, b.number);
    case CertColumn::RegDate: return compareValues(a.regDate, b.regDate);
    case CertColumn::SentDate: return compareValues(a.sentDate, b.sentDate);
    case CertColumn::ConfirmDate: return compareValues(a.confirmDate, b.confirmDate);
    case CertColumn::RejectDate: return compareValues(a.rejectDate, b.rejectDate);
    case CertColumn::InvoiceNo: return compareValues(a.invoiceNo, b.invoiceNo);
    case CertColumn::Weight: return compareValues(a.weight, b.weight);
    // Kind, document number, rejected by, reject reason, lines, remark and country have no numeric
    // key. They fall through to this text comparison, and an empty cell sorts as an empty string.
    default:
        // Texts (the lines column too: 10 lines before 9) compare by the user's locale.
        return QString::localeAwareCompare(a.cell(column), b.cell(column));
    }
}

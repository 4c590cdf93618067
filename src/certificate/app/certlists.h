#pragma once
// What the four state lists of the main window show: their columns, the text of every cell, the
// sort keys, the free-text search and the tab captions. Pure functions over a snapshot of each
// certificate (CertRow), so the lists can be refilled on every keystroke without formatting a
// date again, and so each rule is tested by a table.
#include "certificate/core/CertTypes.h"

#include <QList>
#include <QString>

#include <array>
#include <vector>

enum class CertList { Open, Waiting, Confirmed, Rejected };

enum class CertColumn {
    Number, RegDate, Kind, SentDate, ConfirmDate, DocumentNo, RejectDate, RejectedBy, RejectReason,
    InvoiceNo, Lines, Remark, Country, Weight, Count
};

// The state a list shows.
TCertStatus ListStatus(CertList list);
// Its columns, left to right.
const QList<CertColumn> &ListColumns(CertList list);
QString ColumnCaption(CertList list, CertColumn column);
bool ColumnRightAligned(CertColumn column);
// The column a refill sorts by (descending): the sent date for the waiting list, else the number.
int DefaultSortColumn(CertList list);
// "Opnar veiðuváttanir (3)" and its three twins.
QString ListCaption(CertList list, int count);

// One certificate as the lists see it: the cell texts, the keys its columns sort by, and the
// texts the search looks in. A copy, holding no pointer into the certificate list.
struct CertRow
{
    QString id;
    int occurrence = 0; // which certificate of that id, for a file that repeats one
    TCertStatus status = csOpen;
    std::array<QString, int(CertColumn::Count)> text;
    int number = 0;
    int invoiceNo = 0;
    TDateTime regDate = 0, sentDate = 0, confirmDate = 0, rejectDate = 0;
    double weight = 0;
    // For the search: the number and invoice number in decimal (an unset invoice number is "0"),
    // the texts compared without regard to case upper-cased once.
    QString numberText, invoiceText;
    QString rejectedByUpper, rejectedMsgUpper, remarkUpper, countryUpper;

    const QString &cell(CertColumn column) const { return text[size_t(column)]; }
};

CertRow MakeCertRow(const TGenericSertificate &certificate);
// The lines column: catch rows of an advanced certificate, "products/vessels" of a simple one.
QString LinesText(const TGenericSertificate &certificate);

// The certificate matches the search when the panel is hidden or the text blank; otherwise when
// the text as typed is in the document number, the number, the invoice number or the creation
// date (case-sensitive), in who rejected, why or the remark (without regard to case), or begins
// the import country (without regard to case).
bool MatchesSearch(const CertRow &row, const QString &searchText, bool searchPanelVisible);

// Item 1 against item 2 in ascending order (<0, 0, >0) by the column's own key.
int CompareRows(const CertRow &a, const CertRow &b, CertColumn column);

#pragma once
// The main window's operations on certificates: delete, copy into a new open certificate, send
// the selected one, and fetch the inspection's answers and apply them.
#include "certlists.h"
#include "perioddialog.h"

#include "shared/Pelmor_datetime.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class CertContext;
class TdfrmMain;
class TGenericSertificate;

// The period of the answer download: "Vel tíðarskeið". Kept between uses after a cancel.
class TdfrmImportCertReqFVEPAram : public PeriodDialog
{
    Q_OBJECT
public:
    explicit TdfrmImportCertReqFVEPAram(QWidget *parent = nullptr);
};

struct AnswerCounts
{
    int confirmed = 0;
    int rejected = 0;
    // For each certificate whose confirmation was refused for a picture past the decoder's bounds
    // and that still waits: a text for the user with its number and why.
    QStringList refused;
};

// A certificate of the waiting list.
using WaitingCertificate = CertRef;

// Applies the inspection's answer document to the given certificates that are still waiting. An
// answer is matched by its request id among those certificates only, before anything else of it
// is read: answers for other requests are left alone, whatever they hold, and so is a certificate
// of the same id that does not wait (an open or confirmed copy in a copied file). Where several of
// the given certificates wait under one id, the answer is the inspection's word on that id and
// applies to each of them (each counted): none is left waiting for an answer that has come.
// "confirmed" confirms with the document number, authority data and pictures (stored in
// signature.xml); "rejected" rejects with who and why; "waiting" and "open" leave the certificate
// as it is. Several answers for one certificate are applied in document order, each counted, the
// last deciding. A confirmation whose signature or stamp is past the decoder's bounds (checked
// from the picture's header, nothing decoded) is refused: its pictures are not stored, its
// certificates keep waiting, and the other answers apply. The pictures are saved first (one save
// of signature.xml), then the certificates (one save of data.xml). Raises on an unknown status or
// a confirmed answer whose picture id is not an integer; answers applied before the error stay
// applied and saved.
AnswerCounts ApplyInspectionAnswers(CertContext &context, const QString &answerText,
                                    const QList<WaitingCertificate> &waiting);

// Copies the stored certificate into a new open certificate without the inspection's data
// (one save); the certificates are read again. Returns the new certificate's number.
// A change may be made to the copy before its save (the share copy's remark and weights).
int CopyToNewCertificate(CertContext &context, const TGenericSertificate *source,
                         const std::function<void(TGenericSertificate &copy)> &change = {});

// The main window's operations on the certificate selected in its active list (each says
// "Vel eina linju í yvirlitinum fyrst" when none is): delete it, copy it into a new open
// certificate, copy a share of its weights, send it to the inspection. The lists are refreshed
// after a change.
void deleteSelected(TdfrmMain &window, CertContext &context);
void copySelected(TdfrmMain &window, CertContext &context);
void copyShareOfSelected(TdfrmMain &window, CertContext &context);
void sendSelected(TdfrmMain &window, CertContext &context);
// Fetches the inspection's answers for the certificates of the waiting list, over a period the
// user chooses, and applies them.
void fetchAnswers(TdfrmMain &window, CertContext &context);

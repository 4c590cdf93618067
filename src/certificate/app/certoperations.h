#pragma once
// The main window's operations on certificates: delete, copy into a new open certificate, send
// the selected one, and fetch the inspection's answers and apply them.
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
};

// Applies the inspection's answer document to the certificates of the given ids that are still
// waiting. An answer is matched by its request id before anything else of it is read: answers for
// other requests are left alone, whatever they hold. "confirmed" confirms with the document number,
// authority data and pictures (stored in signature.xml); "rejected" rejects with who and why;
// "waiting" and "open" leave the certificate as it is. Several answers for one certificate are
// applied in document order, each counted, the last deciding. The pictures are saved first (one
// save of signature.xml), then the certificates (one save of data.xml). Raises on an unknown status
// or a confirmed answer whose picture id is not an integer; answers applied before the error stay
// applied and saved.
AnswerCounts ApplyInspectionAnswers(CertContext &context, const QString &answerText, const QStringList &waitingIds,
                                    AnswerCounts *partial = nullptr);

// Copies the stored certificate into a new open certificate without the inspection's data
// (one save); the certificates are read again. Returns the new certificate's number.
// A change may be made to the copy before its save (the share copy's remark and weights).
int CopyToNewCertificate(CertContext &context, const TGenericSertificate *source,
                         const std::function<void(TGenericSertificate &copy)> &change = {});

// Runs work when the window's action of that name is triggered; what it raises goes to the
// program's error handler.
void connectAction(TdfrmMain &window, const char *name, std::function<void()> work);

// Hooks the operations to the window's actions.
void ConnectCertOperations(TdfrmMain &window, CertContext &context);

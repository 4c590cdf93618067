#pragma once
// The main window's operations on certificates: delete, copy into a new open certificate, send
// the selected one, and fetch the inspection's answers and apply them.
#include "certlists.h"
#include "perioddialog.h"

#include "certificate/core/JpegDecoder.h"
#include "certificate/core/fveanswers.h"
#include "shared/Pelmor_datetime.h"

#include <QDialog>
#include <QStringList>

#include <exception>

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
    // For each certificate whose answer was refused (a status, date or picture id that does not
    // read, a picture past the decoder's bounds) and that still waits: a text for the user with
    // its number and why.
    QStringList refused;
    // What ended the walk part-way (a picture file that cannot be used); null when it ran through.
    // The answers before it are applied and saved; the caller tells the refusals, then raises it.
    std::exception_ptr stopped;
};

// A certificate of the waiting list.
using WaitingCertificate = CertRef;

// The refusal of an operation whose certificate another hand changed in data.xml (removed,
// moved, renumbered or moved on to another state) since the user chose it.
QString ChangedMeanwhileText(int number, const QString &dataFile);

// Applies the inspection's answer document to the given certificates that waited when the user
// chose them. An answer is matched by its request id among those certificates only, before
// anything else of it is read: answers for other requests are left alone, whatever they hold, and
// so is a certificate of the same id that does not wait (an open or confirmed copy in a copied
// file). Where several of the given certificates wait under one id, the answer is the
// inspection's word on that id and applies to each of them (each counted): none is left waiting
// for an answer that has come. "confirmed" confirms with the document number, authority data and
// pictures (stored in signature.xml, as the clean base64 of what the answer's text decodes to);
// "rejected" rejects with who and why; "waiting" and "open" leave the certificate as it is.
// Several answers for one certificate are applied in document order, each counted, the last
// deciding. An answer that cannot be applied (an unknown status, a date or picture id that does
// not read, a picture past the decoder's bounds, checked from its header) is refused with its
// reason and the others apply. An answer goes only to the certificate found in a fresh reading of
// data.xml with the id, occurrence, number and state it had when chosen; another is left for the
// next fetch with a log line. The pictures are saved first (one save of signature.xml), then the
// certificates (one save of data.xml). Raises for an answer text that is not XML.
// The answers are read one at a time as they come (the answer of a busy period runs to hundreds of
// megabytes), and the window repaints meanwhile without taking input. Each certificate is counted
// once, by what the last answer for it says. The pictures of one answer document are checked
// within one budget of work (MaxAnswerPictureBlocks), each picture's bytes once: a
// confirmation whose pictures would take the answer past it is left waiting, said in one line,
// for the next fetch. Texts stored from an answer are kept within their bounds (the rest cut with
// a log line). A reading that cannot go on stops the walk (AnswerCounts::stopped).
AnswerCounts ApplyInspectionAnswers(CertContext &context, InspectionAnswerReader &reader,
                                    const QList<WaitingCertificate> &waiting);
// The same for the answer document given as text.
AnswerCounts ApplyInspectionAnswers(CertContext &context, const QString &answerText,
                                    const QList<WaitingCertificate> &waiting);

// The blocks libjpeg may decode checking all the pictures of one answer document (passed by one
// picture at the most): twice what one picture may cost, under a second of checks at the dearest
// blocks (scans of a progressive picture repeated), and the scanned pictures of some 1,100
// confirmations, each different, more than the download admits; pictures the inspection sends
// again are checked once.
inline constexpr qint64 MaxAnswerPictureBlocks = 2 * jpegbounds::MaxBlocks;


// The refusals of an answer for the error box: the first few, and how many more the log holds.
QString RefusedAnswersText(const QStringList &refused);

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

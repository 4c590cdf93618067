#pragma once
// Printing a certificate: the preview (with print and PDF), a printer chosen by name, and the
// word-processor document. The certificate goes to the form of its kind; a confirmed certificate
// brings the inspection's signature and stamp from signature.xml.
//
// The editor's print button and the main window's preview call PreviewCertificate (through the
// program's controller).
#include "platform/ui/reportengine.h"

#include "certificate/core/CertTypes.h"

#include <QString>

#include <memory>

class CertContext;
class QWidget;
class TdfrmMain;
class TqrCertificate;

// The form of the certificate's kind over the context's picture lists.
std::unique_ptr<TqrCertificate> CreateCertificateForm(CertContext &context, TCertType kind);

// The inspection's signature and stamp picture texts of a confirmed certificate, from
// signature.xml by its picture ids; empty for any other certificate. A picture that cannot be read
// is left out (with a log line): the print-out then shows no picture rather than failing.
struct AuthorityPictureTexts
{
    QString signature;
    QString stamp;
};
AuthorityPictureTexts ReadAuthorityPictures(CertContext &context, const TGenericSertificate &certificate);

// The preview window of the certificate, modal. A certificate of no known kind prints nothing.
void PreviewCertificate(CertContext &context, const TGenericSertificate *certificate, QWidget *parent = nullptr);
// Prints on the printer of that name without a preview.
report::PrintResult PrintCertificate(CertContext &context, const TGenericSertificate *certificate,
                                     const QString &printerName);
// Writes the certificate's pages as a word-processor document into the temporary folder and opens
// it with the desktop; gives the document's path. Raises EAppError when it cannot be written or
// nothing opens it. The clipboard is never touched.
QString ShowCertificateInWord(CertContext &context, const TGenericSertificate *certificate);

// The settings window's test print: a rejected certificate "Test við undirskrift" of that kind
// with the exporter's fields and pictures as given, shown in the preview.
struct SignatureTestPrint
{
    TCertType kind = ctAdvanced;
    QString exporterName, exporterAddress, exporterSign;
    QString exporterPicture; // guid; empty for none
    QString importerPicture; // guid; empty for none
};
std::unique_ptr<TGenericSertificate> MakeSignatureTestCertificate(const SignatureTestPrint &test);
void PreviewSignatureTest(CertContext &context, const SignatureTestPrint &test, QWidget *parent = nullptr);

// The main window's printer and Word actions on the certificate selected in its active list.
void printSelected(TdfrmMain &window, CertContext &context);
void showSelectedInWord(TdfrmMain &window, CertContext &context);

/*
 * Previews, prints and exports a certificate to a word-processor document through the form class
 * that matches the certificate's dynamic type. Preview, print by printer name and document export
 * all take the same path: formFor picks the form, ReadAuthorityPictures adds the inspection's
 * signature and stamp for a confirmed certificate only, and one form call does the output. An
 * object of neither certificate class makes each of them a no-op. The main-window actions start
 * from the selected certificate, and printSelected finds it again by id and occurrence after the
 * printer dialog closes.
 */
#include "certprint.h"

#include "fodtwriter.h"
#include "frmmain.h"
#include "frmselectprinter.h"
#include "qrcertificate.h"

#include "certificate/core/SignatureUser.h"
#include "certificate/core/certcontext.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/Pelmor_environment.h"
#include "shared/seams.h"

#include <QtDebug>

namespace {

const QString ErrorCaption = QString::fromUtf8("Feilboð");
// The word-processor document's pictures: sharp enough to print, small enough to open quickly.
constexpr qreal WordPictureDpi = 150;

// A non-positive id gives an empty text without touching the store. A read failure is logged and
// also gives an empty text, so one bad picture leaves the print-out without it instead of stopping
// the print.
QString signatureData(CertContext &context, int id, const char *what)
{
    if (id <= 0)
        return QString();
    try {
        return context.signatures().GetSignatureData(id);
    } catch (const std::exception &e) {
        qWarning("Ledgrin: the authority's %s picture %d cannot be read and is not printed: %s", what, id, e.what());
        return QString();
    }
}

} // namespace

std::unique_ptr<TqrCertificate> CreateCertificateForm(CertContext &context, TCertType kind)
{
    // Any kind other than ctSimple gets the advanced form.
    if (kind == ctSimple)
        return std::make_unique<TqrSimple>(context.UserSignatures(), context.ImporterSignatures());
    return std::make_unique<TqrAdvanced>(context.UserSignatures(), context.ImporterSignatures());
}

AuthorityPictureTexts ReadAuthorityPictures(CertContext &context, const TGenericSertificate &certificate)
{
    AuthorityPictureTexts texts;
    // Only a confirmed certificate carries the inspection's pictures; for any other status both
    // texts stay empty.
    if (certificate.Status != csConfirmed)
        return texts;
    texts.signature = signatureData(context, certificate.ValidationSignatureImageId, "signature");
    texts.stamp = signatureData(context, certificate.ValidationStampId, "stamp");
    return texts;
}

namespace {

// The form of the certificate's own class; none for an object of another class.
std::unique_ptr<TqrCertificate> formFor(CertContext &context, const TGenericSertificate *certificate)
{
    // The form is chosen by the object's dynamic class, not its CertType field, so it matches the
    // class whose fields the form reads.
    if (dynamic_cast<const TAdvSertificate *>(certificate))
        return CreateCertificateForm(context, ctAdvanced);
    if (dynamic_cast<const TSimpleSertificate *>(certificate))
        return CreateCertificateForm(context, ctSimple);
    return nullptr;
}

} // namespace

void PreviewCertificate(CertContext &context, const TGenericSertificate *certificate, QWidget *parent)
{
    const auto form = formFor(context, certificate);
    if (!form)
        return;
    const AuthorityPictureTexts pictures = ReadAuthorityPictures(context, *certificate);
    form->ShowPreview(*certificate, pictures.signature, pictures.stamp, parent);
}

report::PrintResult PrintCertificate(CertContext &context, const TGenericSertificate *certificate,
                                     const QString &printerName)
{
    const auto form = formFor(context, certificate);
    // A certificate of no known class prints nothing but still reports Printed, so the caller
    // shows no error for it.
    if (!form)
        return report::PrintResult::Printed;
    const AuthorityPictureTexts pictures = ReadAuthorityPictures(context, *certificate);
    return form->PrintTo(*certificate, pictures.signature, pictures.stamp, printerName);
}

QString ShowCertificateInWord(CertContext &context, const TGenericSertificate *certificate)
{
    const auto form = formFor(context, certificate);
    if (!form)
        return QString();
    const AuthorityPictureTexts pictures = ReadAuthorityPictures(context, *certificate);
    const report::LaidOutReport &pages = form->PrepareForWord(*certificate, pictures.signature, pictures.stamp);
    // The pages go into a document file of their own, never through the clipboard, so whatever
    // the user had copied stays there.
    const QString path = TempTimestampName(NowDateTime(), QStringLiteral(".fodt"));
    QString error;
    // WriteFlatOdt renders each page only when asked, as a picture at WordPictureDpi; a false
    // return is raised as EAppError with the error text it filled in.
    if (!WriteFlatOdt(
            path, pages.pageCount(), [&pages](int n) { return report::pageImage(pages, n, WordPictureDpi); },
            form->Orientation(), &error))
        throw EAppError(error);
    if (!DesktopOpener::current().open(path))
        throw EAppError(QString::fromUtf8("Skjalið kundi ikki latast upp: %1").arg(path));
    return path;
}

std::unique_ptr<TGenericSertificate> MakeSignatureTestCertificate(const SignatureTestPrint &test)
{
    std::unique_ptr<TGenericSertificate> c;
    if (test.kind == ctSimple)
        c = std::make_unique<TSimpleSertificate>();
    else
        c = std::make_unique<TAdvSertificate>();
    // The test certificate is built as rejected with a fixed message. The importer picture and
    // date are set only when an importer guid is given, so an empty guid leaves both unset.
    c->Status = csRejected;
    c->RejectedMsg = QString::fromUtf8("Test við undirskrift");
    c->ExporterName = test.exporterName;
    c->ExporterAddress = test.exporterAddress;
    c->ExporterSign = test.exporterSign;
    c->ExporterSignDate = NowDateTime();
    c->ExporterSignatureImageId = test.exporterPicture;
    if (!test.importerPicture.isEmpty()) {
        c->ImporterSignatureImageId = test.importerPicture;
        c->ImporterDate = NowDateTime();
    }
    return c;
}

void PreviewSignatureTest(CertContext &context, const SignatureTestPrint &test, QWidget *parent)
{
    const auto certificate = MakeSignatureTestCertificate(test);
    // Empty authority texts are passed, so the test preview never shows the inspection's signature
    // or stamp.
    CreateCertificateForm(context, test.kind)->ShowPreview(*certificate, QString(), QString(), parent);
}

void printSelected(TdfrmMain &window, CertContext &context)
{
    const TGenericSertificate *certificate = window.SelectedCertificate(true);
    if (!certificate)
        return;
    const QString id = certificate->Id;
    const int occurrence = certificate->Occurrence;
    // Kept for the run, with the printer chosen last.
    auto *dialog = window.findChild<TdfrmSelectPrinter *>();
    if (!dialog)
        dialog = new TdfrmSelectPrinter(&window);
    const QString printer = ChoosePrinter(*dialog);
    // An empty printer name means the user cancelled, and nothing is printed.
    if (printer.isEmpty())
        return;
    // The dialog ran a loop of its own: the certificate is looked up again.
    if (const TGenericSertificate *chosen = context.Certificates().FindById(id, occurrence))
        ReportPrintResult(PrintCertificate(context, chosen, printer), printer);
}

void showSelectedInWord(TdfrmMain &window, CertContext &context)
{
    // Checked before the selection, so the message shows even when no line is selected.
    if (!IsWordInstalled()) {
        ShowErrorDialog(QString::fromUtf8("MS Word er ikki instalera á hesari telduni"), ErrorCaption);
        return;
    }
    // A null selection does nothing; the document path returned is not used here.
    if (const TGenericSertificate *certificate = window.SelectedCertificate(true))
        ShowCertificateInWord(context, certificate);
}

#pragma once
// The two printed forms of a catch certificate: TqrAdvanced (A4 landscape) for an advanced
// certificate and TqrSimple (A4 portrait, the simplified form) for a simple one. The title and the
// regulation reference follow the import country; the inspection's logo follows the document
// number; a rejected certificate carries the rejection text in place of title and logo.
//
// The bands are built from the certificate in one pass by pure functions, so tests and the
// benchmark can look at them without a window; a form lays them out into pages (which hold copies
// of everything they draw) and hands those to the preview, a printer or the word-processor
// document.
#include "certificate/core/CertTypes.h"
#include "platform/ui/reportengine.h"
#include "shared/Pelmor_datetime.h"

#include <QImage>
#include <QString>

class QWidget;
class TSignatureUserList;

// The title of the form and the reference text of the importer box by import country. Any other
// value raises EAppError "Invalid ImportCountry:" followed by the number.
QString CertificateTitle(TCertImportCountry country, TCertType kind);
QString CertificateReference(TCertImportCountry country);

// The inspection's two logos (our own drawings): the older one above the title, the newer one
// beside it.
QImage InspectionLogo(bool newLogo);

// What a form prints besides the certificate's own fields. A null picture prints nothing.
struct CertificatePrintExtras
{
    QImage exporterSignature;
    QImage importerSignature;
    QImage authoritySignature; // only for a confirmed certificate
    QImage authorityStamp;     // only for a confirmed certificate
    // Why an authority picture the certificate names is not shown: the form prints this in its
    // frame instead.
    QString authoritySignatureNote;
    QString authorityStampNote;
    TDateTime printed = 0;     // the footer's print time
    QString versionText;       // the footer's program version
};

// The frames the authority pictures are drawn into (form pixels, within the authority-validation
// band): the signature is stretched into its frame, the stamp is scaled into its frame keeping its
// proportions, never drawn at its own size beyond the band.
struct CertificatePictureFrames
{
    QRectF signature;
    QRectF stamp;
};
CertificatePictureFrames AuthorityPictureFrames(TCertType kind);

report::Report BuildAdvancedCertificateReport(const TAdvSertificate &certificate, const CertificatePrintExtras &extras);
report::Report BuildSimpleCertificateReport(const TSimpleSertificate &certificate, const CertificatePrintExtras &extras);

// The resolution pictures are printed at, and a frame of the form in pixels at it: a picture is
// decoded no larger than its frame is printed.
constexpr qreal PicturePrintDpi = 300;
QSize PrintedPixels(const QRectF &frame);

// A picture text of the inspection (base64 of a JPEG file) as a picture, reduced to fit in `fit`
// when given; a text that is empty, not base64 or no JPEG gives a null picture. For one that is
// not empty, a log line and, in *note, the text the form prints in the picture's place.
QImage DecodeAuthorityPicture(const QString &base64Text, const char *what, QString *note = nullptr, QSize fit = QSize());

// One form. Each output sets the form up for the certificate and the two authority picture texts
// first; the pages stay with the form until the next output.
class TqrCertificate
{
public:
    TqrCertificate(const TSignatureUserList &exporterSignatures, const TSignatureUserList &importerSignatures);
    virtual ~TqrCertificate();
    TqrCertificate(const TqrCertificate &) = delete;
    TqrCertificate &operator=(const TqrCertificate &) = delete;

    // Builds the bands and lays them out; the page count is then known to every page's footer.
    // Raises CertError when the certificate is not of the form's kind.
    void SetUpReport(const TGenericSertificate &certificate, const QString &signatureText, const QString &stampText);

    // The preview window, modal (through RunModal), with print and PDF.
    int ShowPreview(const TGenericSertificate &certificate, const QString &signatureText, const QString &stampText,
                    QWidget *parent = nullptr);
    // Prints on the printer of that name without a preview.
    report::PrintResult PrintTo(const TGenericSertificate &certificate, const QString &signatureText,
                                const QString &stampText, const QString &printerName);
    // The pages for the word-processor document.
    const report::LaidOutReport &PrepareForWord(const TGenericSertificate &certificate, const QString &signatureText,
                                                const QString &stampText);

    const report::LaidOutReport &Pages() const { return m_pages; }
    int TotalPages() const { return m_pages.pageCount(); }
    virtual QPageLayout::Orientation Orientation() const = 0;

protected:
    virtual report::Report build(const TGenericSertificate &certificate, const CertificatePrintExtras &extras) const = 0;

private:
    const TSignatureUserList &m_exporterSignatures;
    const TSignatureUserList &m_importerSignatures;
    report::LaidOutReport m_pages;
    QString m_caption;
};

class TqrAdvanced final : public TqrCertificate
{
public:
    using TqrCertificate::TqrCertificate;
    QPageLayout::Orientation Orientation() const override { return QPageLayout::Landscape; }

protected:
    report::Report build(const TGenericSertificate &certificate, const CertificatePrintExtras &extras) const override;
};

class TqrSimple final : public TqrCertificate
{
public:
    using TqrCertificate::TqrCertificate;
    QPageLayout::Orientation Orientation() const override { return QPageLayout::Portrait; }

protected:
    report::Report build(const TGenericSertificate &certificate, const CertificatePrintExtras &extras) const override;
};

#pragma once
// Signature pictures: the exporter's own (signatureuser.xml), the importers' (signatureimporter.xml)
// and the inspection's signatures and stamps (signature.xml), each file holding JPEG pictures as
// base64 text in CDATA sections.
#include "CertTypes.h"
#include "certfiles.h"
#include "signaturestore.h"

#include <QCache>
#include <QDomElement>
#include <QImage>
#include <QList>
#include <QSize>

// The size a signature picture is kept at, in pixels: it is drawn in a frame of some 170 x 50
// points, printed at 300 dpi, and shown smaller in the windows. A picture is reduced to fit in it
// (JpegDecoder's fit), so that a photo of many megapixels costs what its drawing does.
constexpr QSize SignaturePictureSize(720, 240);

class TSignatureUser
{
public:
    bool Use = false;
    QString Guid;
    QString Base64Text; // as read from the file
    bool Checked = false; // CheckIncomingPicture admitted it as the file was read
};

// A picture of a file that was left out of its list: damaged, or past the decoder's bounds. The
// file keeps it as it is.
struct TRefusedPicture
{
    QString Guid;
    bool Use = false;
    QString Why; // for the user: the bound it passes, or the decoder's reason
};

// A file's pictures are kept as the text the file holds and decoded only when drawn, at the size
// they are drawn (SignaturePictureSize); the few drawn last are kept. So the memory a file takes is
// its text and a few drawn pictures, however many pictures it holds.
class TSignatureUserList : public TOwningList<TSignatureUser>
{
public:
    QList<TRefusedPicture> Refused; // by LoadSignatureUsers

    // The item's picture at SignaturePictureSize; a null image (and the reason in *why) when it
    // does not decode.
    QImage Picture(const TSignatureUser *item, QString *why = nullptr) const;

    TSignatureUser *FindByGuid(const QString &guid) const;
    TSignatureUser *GetActive() const;
    int IndexOfActive() const;
    void Remove(TSignatureUser *item);
    // Clears the in-use mark of every picture, in the file (saved once per item) and in memory.
    void ClearActive(const QString &fileName);

private:
    mutable QCache<const TSignatureUser *, QImage> m_drawn {8 * 1024}; // cost in kilobytes
};

// The empty picture file; without a name, the file of its kind in the program folder.
void CreateSignatureFile(const QString &fileName = SignatureFileName());
void CreateSignatureUserFile(const QString &fileName = SignatureUserFileName());
void CreateSignatureImporterFile(const QString &fileName = SignatureImporterFileName());

// Raises EInOutError when the file cannot be read, is no regular file (a folder, a named pipe,
// a device) or is past safefile's size cap; never blocks.
QByteArray ReadWholeFile(const QString &fileName);
// Raises CertError when the text is not base64.
QByteArray Base64DecodeText(const QString &text);

// For a picture node of the inspection's answer (its base64 text, decoded as StoreSignature
// decodes it): CheckIncomingPicture's reason when a bound refused it, else empty.
QString AnswerPictureTooLargeText(const QDomElement &pictureNode);

// The two pictures of a confirmation in the inspection's answer (the authority's signatureimage
// and stamp), read before anything changes.
struct AnswerPictures
{
    QDomElement signature, stamp;
    int signatureId = 0, stampId = 0; // 0: the answer names none
};
// Raises EConvertError for a picture id that is not an integer; an absent or empty id reads 0,
// or raises too when required.
AnswerPictures ReadAnswerPictures(const QDomElement &response, bool idsRequired);
// Of the pictures that are to be stored (those with an id): empty when each is within the
// decoder's bounds, else why not.
QString AnswerPicturesTooLargeText(const AnswerPictures &pictures);

// Reads a picture file. Each picture is checked (CheckIncomingPicture), those marked in use first;
// one refused is left out with a warning (and listed in *skipped when given, and in the list's
// Refused), so one damaged picture does not stop the program. The checks of one file together do
// at most FileCheckBlocks of work: a picture past that is kept unchecked and refused when it is
// drawn, should it not decode.
constexpr qint64 FileCheckBlocks = 8000000;
std::unique_ptr<TSignatureUserList> LoadSignatureUsers(const QString &fileName, QStringList *skipped = nullptr);
// A picture file the settings window builds holds at most this: some photos of a phone besides
// the signatures, whose file is read whole at every start and reload (its text held, and its
// document while it is read).
constexpr qint64 SignatureFileMaxBytes = 32 * 1024 * 1024;
// Adds a picture to the file: the bytes of a JPEG file that CheckIncomingPicture admitted. Raises
// CertError, the file unchanged, when the file would grow past SignatureFileMaxBytes.
void AddSignaturePicture(const QByteArray &jpeg, bool use, const QString &signatureFileName);
// The same for a JPEG file, checked first: raises CertError with the reason when it is refused,
// and nothing is added.
void AddSignatureUser(const QString &jpegFileName, bool use, const QString &signatureFileName);
void SetSignatureUserActive(const QString &guid, bool use, const QString &signatureFileName);
// False (after the information box) when the file no longer holds the picture.
bool DeleteSignatureUser(const TSignatureUser *item, const QString &signatureFileName);

#pragma once
// Signature pictures: the exporter's own (signatureuser.xml), the importers' (signatureimporter.xml)
// and the inspection's signatures and stamps (signature.xml), each file holding JPEG pictures as
// base64 text in CDATA sections.
#include "CertTypes.h"
#include "certfiles.h"
#include "signaturestore.h"

#include <QDomElement>
#include <QImage>
#include <QList>

class TSignatureUser
{
public:
    bool Use = false;
    QString Guid;
    QImage Image;
    QString Base64Text; // as read from the file
};

// A picture of a file that was left out of its list: damaged, or past the decoder's bounds. The
// file keeps it as it is.
struct TRefusedPicture
{
    QString Guid;
    bool Use = false;
    QString Why; // for the user: the bound it passes, or the decoder's reason
};

class TSignatureUserList : public TOwningList<TSignatureUser>
{
public:
    QList<TRefusedPicture> Refused; // by LoadSignatureUsers

    TSignatureUser *FindByGuid(const QString &guid) const;
    TSignatureUser *GetActive() const;
    int IndexOfActive() const;
    void Remove(TSignatureUser *item);
    // Clears the in-use mark of every picture, in the file (saved once per item) and in memory.
    void ClearActive(const QString &fileName);
};

// The empty picture file; without a name, the file of its kind in the program folder.
void CreateSignatureFile(const QString &fileName = SignatureFileName());
void CreateSignatureUserFile(const QString &fileName = SignatureUserFileName());
void CreateSignatureImporterFile(const QString &fileName = SignatureImporterFileName());

// Raises EInOutError when the file cannot be read, is no regular file (a folder, a named pipe,
// a device) or is past safefile's size cap; never blocks.
QByteArray ReadWholeFile(const QString &fileName);
QString Base64EncodeFile(const QString &fileName);
// Raises CertError when the text is not base64.
QByteArray Base64DecodeText(const QString &text);

// PictureTooLargeText (JpegDecoder.h) for a picture node of the inspection's answer (its base64
// text, decoded as StoreSignature decodes it).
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

// Reads a picture file. A picture that does not decode is left out with a warning (and listed in
// *skipped when given, and in the list's Refused), so one damaged picture does not stop the program.
std::unique_ptr<TSignatureUserList> LoadSignatureUsers(const QString &fileName, QStringList *skipped = nullptr);
void AddSignatureUser(const QString &jpegFileName, bool use, const QString &signatureFileName);
void SetSignatureUserActive(const QString &guid, bool use, const QString &signatureFileName);
// False (after the information box) when the file no longer holds the picture.
bool DeleteSignatureUser(const TSignatureUser *item, const QString &signatureFileName);

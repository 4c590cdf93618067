/*
 * Keeps the signature picture files: XML documents whose signatures element holds signature
 * elements, each with guid and use attributes and base64 JPEG text. Loading reads every element
 * into a TSignatureUser and lets go of the document. It then checks the pictures with
 * CheckIncomingPicture under one work budget shared by the whole file and leaves refused pictures
 * out of the list. A kept text is decoded only when it is drawn, at SignaturePictureSize, and the
 * result is cached by the item's address. The free functions that change a file load it, edit the
 * document and save it whole; they never touch a list in memory.
 */
#include "SignatureUser.h"

#include "CertXml.h"
#include "shared/MimeEncodeDecode.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/safefile.h"
#include "JpegDecoder.h"
#include "uSeq.h"


#include <QDebug>
#include <QFile>
#include <QFileInfo>

using namespace certxml;

TSignatureUser *TSignatureUserList::FindByGuid(const QString &guid) const
{
    // When guids repeat, the first item in list order wins.
    return findFirst([&](const TSignatureUser &s) { return s.Guid == guid; });
}

TSignatureUser *TSignatureUserList::GetActive() const
{
    // Only the first item marked in use counts; any later ones also marked are not reported here
    // or by IndexOfActive.
    return findFirst([](const TSignatureUser &s) { return s.Use; });
}

int TSignatureUserList::IndexOfActive() const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Use)
            return i;
    return -1;
}

void TSignatureUserList::Remove(TSignatureUser *item)
{
    auto it = std::find_if(m_items.begin(), m_items.end(),
                           [item](const std::unique_ptr<TSignatureUser> &s) { return s.get() == item; });
    if (it != m_items.end())
        m_items.erase(it);
    // Erasing the unique_ptr destroys the item, so item dangles after this call. Its cached
    // picture is dropped even when the item was not found in m_items.
    m_drawn.remove(item); // a later item may be made at its address
}

void TSignatureUserList::ClearActive(const QString &fileName)
{
    // The file is loaded and saved whole once per item. An item whose guid the file lacks still
    // has its mark cleared in memory.
    for (TSignatureUser *item : *this) {
        SetSignatureUserActive(item->Guid, false, fileName);
        item->Use = false;
    }
}

namespace {

void createTemplate(const QString &fileName)
{
    // The text is parsed into a document and saved through saveDocument, giving version 1 and an
    // empty signatures element.
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>  <data>  <version>1</version>  "
                                        "<signatures/>  </data>");
    saveDocument(parseText(text), fileName);
}

QDomElement signaturesOf(QDomDocument &doc)
{
    return child(doc.documentElement(), QStringLiteral("signatures"));
}

QDomElement findByGuid(QDomElement signatures, const QString &guid)
{
    // Returns the first match. It returns a null element when signatures is null or no guid
    // matches, and callers test for that with isNull.
    for (QDomElement e = signatures.firstChildElement(QStringLiteral("signature")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("signature")))
        if (e.attribute(QStringLiteral("guid")) == guid)
            return e;
    return {};
}

// The picture text lands in the file as a real CDATA section.
void setCData(QDomElement element, const QString &content)
{
    setText(element, QString());
    element.appendChild(element.ownerDocument().createCDATASection(content));
}

} // namespace

void CreateSignatureFile(const QString &fileName) { createTemplate(fileName); }
void CreateSignatureUserFile(const QString &fileName) { createTemplate(fileName); }
void CreateSignatureImporterFile(const QString &fileName) { createTemplate(fileName); }

QByteArray ReadWholeFile(const QString &fileName)
{
    // The file the user chose: a named pipe or a device chosen there must not hold the program,
    // nor a file without end fill its memory.
    QByteArray bytes;
    QString why;
    // safefile::load puts its reason in why on failure, and that reason is raised unchanged as
    // EInOutError.
    if (!safefile::load(fileName, &bytes, &why))
        throw EInOutError(why);
    return bytes;
}

QByteArray Base64DecodeText(const QString &text)
{
    // Text that is not base64 raises CertError here, before any decoding. toLatin1 is enough
    // because base64 is plain ASCII.
    if (!IsBase64Text(text))
        throw CertError(QString::fromUtf8("Myndateksturin er ikki base64"));
    return Base64Decode(text.toLatin1());
}

QString AnswerPictureTooLargeText(const QDomElement &pictureNode)
{
    JpegWork work;
    // The check's returned reason is ignored. Only a bound's refusal (work.tooLarge) is passed on,
    // so a damaged picture gives an empty text here.
    CheckIncomingPicture(Base64Decode(pictureNode.text().toLatin1()), &work);
    return work.tooLarge;
}

namespace {

int answerPictureId(const QDomElement &picture, const QString &requestId, bool required)
{
    const QString text = picture.attribute(QStringLiteral("id")).trimmed();
    // An absent id and one of blanks both read as empty, and unless ids are required they mean no
    // picture, id 0. Surrounding blanks are trimmed, so " 12 " gives 12.
    if (text.isEmpty() && !required)
        return 0;
    bool ok = false;
    const int id = text.toInt(&ok);
    // An id that is present but not an integer, such as "12a", is an error even when ids are not
    // required.
    if (!ok)
        throw EConvertError(QString::fromUtf8("Svarið til %1 hevur ein %2 við ID \"%3\", sum ikki er eitt heiltal")
                                .arg(requestId, picture.tagName(), text));
    return id;
}

} // namespace

AnswerPictures ReadAnswerPictures(const QDomElement &response, bool idsRequired)
{
    const QString requestId = response.attribute(QStringLiteral("requestid"));
    const QDomElement authority = response.firstChildElement(QStringLiteral("authority"));
    AnswerPictures p;
    p.signature = authority.firstChildElement(QStringLiteral("signatureimage"));
    p.stamp = authority.firstChildElement(QStringLiteral("stamp"));
    // When the authority element is missing, both picture elements are null, so both ids read 0,
    // or raise when ids are required.
    p.signatureId = answerPictureId(p.signature, requestId, idsRequired);
    p.stampId = answerPictureId(p.stamp, requestId, idsRequired);
    return p;
}

QString AnswerPicturesTooLargeText(const AnswerPictures &pictures)
{
    // The signature is checked first, and the stamp only when the signature passes. So the first
    // refusal is the one reported, and the second picture is not decoded after it.
    QString tooLarge = pictures.signatureId != 0 ? AnswerPictureTooLargeText(pictures.signature) : QString();
    if (tooLarge.isEmpty() && pictures.stampId != 0)
        tooLarge = AnswerPictureTooLargeText(pictures.stamp);
    return tooLarge;
}

QImage TSignatureUserList::Picture(const TSignatureUser *item, QString *why) const
{
    // A cached picture is returned as a QImage copy that shares its data, and why is cleared just
    // as after a successful decode.
    if (const QImage *drawn = m_drawn.object(item)) {
        if (why)
            why->clear();
        return *drawn;
    }
    QString reason;
    // No JpegWork is passed, so only the decoder's own bounds apply. This is where a picture that
    // LoadSignatureUsers left unchecked is refused, should it not decode.
    const QImage picture = DecodeJpeg(Base64Decode(item->Base64Text.toLatin1()), &reason, nullptr, SignaturePictureSize);
    if (why)
        *why = reason;
    // Failed decodes are not cached, so every draw of a damaged picture decodes it and logs it
    // again.
    if (picture.isNull()) {
        qWarning().noquote() << QStringLiteral("Signature picture %1 is not drawn: %2").arg(item->Guid, reason);
        return picture;
    }
    // The cost is in kilobytes, at least 1, against the cache's 8 * 1024. For example, a 720 x 240
    // picture at 4 bytes a pixel is 691 200 bytes, a cost of 675, so about twelve such pictures
    // stay cached.
    m_drawn.insert(item, new QImage(picture), qMax<int>(1, int(picture.sizeInBytes() / 1024)));
    return picture;
}

std::unique_ptr<TSignatureUserList> LoadSignatureUsers(const QString &fileName, QStringList *skipped)
{
    auto list = std::make_unique<TSignatureUserList>();
    QDomDocument doc = loadDocument(fileName);
    // A file without a signatures element gives a null element here, and so an empty list.
    const QDomElement signatures = doc.documentElement().firstChildElement(QStringLiteral("signatures"));
    std::vector<std::unique_ptr<TSignatureUser>> items;
    for (QDomElement e = signatures.firstChildElement(QStringLiteral("signature")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("signature"))) {
        auto item = std::make_unique<TSignatureUser>();
        item->Use = ParseXmlBool(e.attribute(QStringLiteral("use")));
        item->Guid = e.attribute(QStringLiteral("guid"));
        item->Base64Text = e.text();
        items.push_back(std::move(item));
    }
    doc.clear(); // let go before the pictures are checked: only their texts are kept
    // The pictures in use first: those are what is drawn and sent, and the one the user must be
    // told of when it is refused.
    std::vector<bool> refused(items.size(), false);
    qint64 work = 0;
    // Two passes, pictures in use first, so that the shared budget goes to them before the rest.
    for (const bool inUse : {true, false}) {
        for (size_t i = 0; i < items.size(); ++i) {
            TSignatureUser &item = *items[i];
            // The budget is tested before each check, so one check may pass it. For example, at 7
            // 900 000 blocks a picture of 1 100 000 is still checked in full; every picture after
            // it is kept unchecked, with Checked false.
            if (item.Use != inUse || work >= FileCheckBlocks)
                continue;
            JpegWork done;
            const QString why = CheckIncomingPicture(Base64Decode(item.Base64Text.toLatin1()), &done);
            work += done.blocks;
            item.Checked = why.isEmpty();
            if (why.isEmpty())
                continue;
            refused[i] = true;
            const QString line = QStringLiteral("%1: picture %2 skipped: %3").arg(fileName, item.Guid, why);
            qWarning().noquote() << line;
            if (skipped)
                *skipped << line;
            // The refused picture stays in the file; only the list leaves it out, recording its
            // guid, its mark and the reason.
            list->Refused.append({item.Guid, item.Use, why});
        }
    }
    if (work >= FileCheckBlocks)
        qWarning().noquote() << QStringLiteral("%1: the pictures past the work of checking them are checked when drawn").arg(fileName);
    // Items enter the list in file order, whatever order they were checked in.
    for (size_t i = 0; i < items.size(); ++i)
        if (!refused[i])
            list->Add(std::move(items[i]));
    return list;
}

void AddSignaturePicture(const QByteArray &jpeg, bool use, const QString &signatureFileName)
{
    const QString content = QString::fromLatin1(Base64Encode(jpeg));
    // The estimate is the current file size plus the base64 text, leaving out the element's
    // markup, and a missing file counts as 0. For example, 30 MB plus a 3 MB text gives 33 MB,
    // which is refused before the file is touched.
    const qint64 grown = QFileInfo(signatureFileName).size() + content.size();
    if (grown > SignatureFileMaxBytes)
        throw CertError(QString::fromUtf8("Myndin kann ikki leggjast afturat: fílan við myndunum yrði %1 MB, og hon kann í "
                                          "mesta lagi vera %2 MB. Strika eina mynd fyrst.")
                            .arg(QString::number(double(grown) / (1024 * 1024), 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')))
                            .arg(SignatureFileMaxBytes / (1024 * 1024)));
    // The file is loaded, the element appended and the file saved whole; the new picture gets a
    // fresh guid from NewGuid.
    QDomDocument doc = loadDocument(signatureFileName);
    QDomElement e = doc.createElement(QStringLiteral("signature"));
    SetXmlAttribute(e, QStringLiteral("guid"), TSEQ::NewGuid());
    SetXmlAttribute(e, QStringLiteral("use"), XmlBool(use));
    setCData(e, content);
    signaturesOf(doc).appendChild(e);
    saveDocument(doc, signatureFileName);
}

void AddSignatureUser(const QString &jpegFileName, bool use, const QString &signatureFileName)
{
    const QByteArray jpeg = ReadWholeFile(jpegFileName);
    // The picture is checked before anything is written, so a refused picture raises its reason
    // and leaves the file unchanged.
    if (const QString why = CheckIncomingPicture(jpeg); !why.isEmpty())
        throw CertError(why);
    AddSignaturePicture(jpeg, use, signatureFileName);
}

void SetSignatureUserActive(const QString &guid, bool use, const QString &signatureFileName)
{
    QDomDocument doc = loadDocument(signatureFileName);
    QDomElement e = findByGuid(signaturesOf(doc), guid);
    // An unknown guid changes nothing, yet the file is still saved.
    if (!e.isNull())
        SetXmlAttribute(e, QStringLiteral("use"), XmlBool(use));
    saveDocument(doc, signatureFileName);
}

bool DeleteSignatureUser(const TSignatureUser *item, const QString &signatureFileName)
{
    QDomDocument doc = loadDocument(signatureFileName);
    QDomElement e = findByGuid(signaturesOf(doc), item->Guid);
    if (e.isNull()) {
        // When the picture is not found, the user is told and the file is not saved.
        ShowInfoDialog(QString::fromUtf8("Undirskrift við ID: ") + item->Guid +
                       QString::fromUtf8(" er ikki funnin í datafílu. Onki bleiv strika."));
        return false;
    }
    // Only the first element with the guid is removed.
    e.parentNode().removeChild(e);
    saveDocument(doc, signatureFileName);
    return true;
}

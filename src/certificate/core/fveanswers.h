#pragma once
// The inspection's answers for a period, read answer by answer as they come, never as a tree.
//
// The answer to DownloadLedgrinValidation holds every request of the period, each confirmation
// with its signature and stamp scanned (some 100 KB an answer in base64): a busy period runs to
// hundreds of megabytes, which neither the SOAP envelope read whole nor a tree of the document
// could hold. So the downloaded envelope is read from its file: its frame by the XML reader, the
// answer document inside it (one escaped text) by our own decoding of that text, fed piece by
// piece to a second reader that yields one response at a time. Only what the caller wants of a
// response is kept, each text within a bound set from what a real answer holds.
//
// What the engine pays is bounded before it pays: each piece passes a lexical guard first, which
// refuses a tag longer than any real one (the reader compares each attribute of a tag with every
// earlier one), a long comment or instruction, and nesting deeper than a real
// answer; and it breaks a long text with an empty comment, so the reader, which holds a text
// until its end, never holds more than a piece of it.
#include "CertTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <functional>
#include <memory>

class QIODevice;

namespace inspectionanswers {
// Texts of an answer that are stored with a certificate: a name, an address or a document number
// is a line; a rejection message a few sentences, a long one a letter of some thousand words.
constexpr int MaxLineChars = 1000;
constexpr int MaxMessageChars = 16000;
// The attributes of a picture stored in signature.xml beside it ("jpg", "Convert.FromBase64String").
constexpr int MaxPictureAttributeChars = 100;
// A start or end tag of a real answer is some hundred characters.
constexpr int MaxTagChars = 8192;
// Elements inside one another: a real answer is four deep.
constexpr int MaxDepth = 16;
// The envelope around the answer text: a few hundred bytes before it and after it.
constexpr qint64 MaxFrameBytes = 64 * 1024;
// The base64 text of a picture kept for its check: the decoder's own bound on the picture's
// bytes, as base64 in lines, and some slack.
qint64 maxPictureChars();
// A comment, processing instruction or document type: none in a real answer, and the reader
// holds each whole.
qint64 maxSpecialChars();
} // namespace inspectionanswers

// One picture element of a confirmation (signatureimage or stamp), as the answer gives it.
struct AnswerPictureText
{
    bool present = false;
    QString id, extension, encoding;
    QByteArray base64;
    bool tooLong = false; // its text passed maxPictureChars(): not kept
};

// One response as the apply needs it; a missing element reads as an empty text.
struct InspectionResponse
{
    QString requestId, status, regtime;
    QString documentNo;
    QString name, address, phone, email, signedBy, signature, signedDate;
    AnswerPictureText signatureImage, stamp;
    QString rejectedBy, rejectMessage;
    // Texts cut to their bound: the element's name and its whole length.
    QList<QPair<QString, qint64>> cut;
};

// The text for the user when the answer could not be read: refused (a bound passed, a document
// type) though it may be well-formed, or not XML.
QString InspectionAnswerNotReadText(bool refused, const QString &message, qint64 line);

class InspectionAnswerReader
{
public:
    // The answer document itself.
    explicit InspectionAnswerReader(const QString &document);
    // The SOAP envelope of the answer, as downloaded: a fault in it raises ESoapError (Fault).
    explicit InspectionAnswerReader(QIODevice *envelope, const QString &where = {});
    ~InspectionAnswerReader();
    InspectionAnswerReader(const InspectionAnswerReader &) = delete;
    InspectionAnswerReader &operator=(const InspectionAnswerReader &) = delete;

    // The next response: the root's first child named "response" and every element after it,
    // whatever its name. Only a response whose request id `wanted` takes is read beyond its
    // attributes; the others are passed over. False at the end of the document. Raises CertError
    // with InspectionAnswerNotReadText for an answer that cannot be read (past a bound, a document
    // type, not XML); the responses given before stay given.
    bool next(InspectionResponse *response, const std::function<bool(const QString &requestId)> &wanted);

    class Source;
    class Guard;

private:
    QXmlStreamReader::TokenType token();
    bool nextChild();
    void skipElement();
    QString text(int maxChars, const char *name, InspectionResponse *r);
    void readPicture(AnswerPictureText *picture);
    void readAuthority(InspectionResponse *r);
    [[noreturn]] void fail();
    [[noreturn]] void refuse(const QString &why);

    std::unique_ptr<Source> m_source;
    std::unique_ptr<Guard> m_guard;
    QXmlStreamReader m_xml;
    int m_depth = 0;
    bool m_inRoot = false;
    bool m_begun = false;
    bool m_ended = false;
};

#include "signaturestore.h"

#include "CertXml.h"
#include "orderedxml.h"

#include "shared/MimeEncodeDecode.h"
#include "shared/Pelmor_conversions.h"
#include "shared/safefile.h"
#include "shared/xmlguard.h"

#include <QDomDocument>
#include <QFile>
#include <QXmlStreamReader>

#include <cctype>
#include <cstring>

using storedfile::fileError;

namespace {

// The pictures stand at this depth below the root (data/signatures/signature).
constexpr int PictureLevel = 2;

const QLatin1String Signatures("signatures");
const QLatin1String Signature("signature");

bool storedId(QStringView text, int *id)
{
    bool ok = false;
    *id = text.trimmed().toInt(&ok);
    return ok;
}

struct Cut
{
    QByteArray head, tail;
    std::vector<SignatureStore::Piece> pieces;
};

// Cuts the document into the part up to and with the "signatures" start tag, each picture element
// with what stands between them, and the rest, by the reader's offsets (the text is Latin-1, so an
// offset in characters is one in bytes). The pieces refer to the bytes of the document, which the
// store keeps: a history of pictures is held once, not copied. The first "signatures" child of the
// root holds the pictures; a root without one gets an empty one at its end, as the template has it.
Cut cut(const QByteArray &bytes, const QString &path)
{
    QXmlStreamReader r(bytes);
    auto view = [&](qint64 begin, qint64 end) {
        return QByteArray::fromRawData(bytes.constData() + begin, qsizetype(end - begin));
    };
    // Where the tag just read begins: the reader stands right after its ">", and a tag holds no
    // other "<" (attribute values may not).
    auto tagStart = [&] { return qint64(bytes.lastIndexOf('<', r.characterOffset() - 1)); };
    auto unreadable = [&] {
        return fileError(path, QString::fromUtf8("fílan er ikki lesilig XML (linja %1, teknur %2: %3)")
                                   .arg(QString::number(r.lineNumber()), QString::number(r.columnNumber()), xmlguard::readerErrorText(r)));
    };
    if (!r.readNextStartElement())
        throw r.hasError() ? unreadable() : fileError(path, QString::fromUtf8("fílan er ikki lesilig XML (einki rótelement)"));
    const QByteArray rootName = r.name().toLatin1();
    Cut c;
    bool found = false;
    while (r.readNextStartElement()) {
        if (found || r.name() != Signatures) {
            r.skipCurrentElement();
            continue;
        }
        found = true;
        const qint64 tagEnd = r.characterOffset();
        if (bytes.mid(tagEnd - 2, 2) == "/>") { // <signatures/>
            c.head = bytes.left(tagEnd - 2) + '>';
            c.tail = "</signatures>" + bytes.mid(tagEnd);
            r.skipCurrentElement();
            continue;
        }
        c.head = bytes.left(tagEnd);
        qint64 cursor = tagEnd;
        auto gapUntil = [&](qint64 end) {
            if (end > cursor)
                c.pieces.push_back({view(cursor, end), 0, false});
        };
        while (r.readNextStartElement()) {
            if (r.name() != Signature) {
                r.skipCurrentElement(); // stays in the gap before the next picture
                continue;
            }
            const qint64 begin = tagStart();
            gapUntil(begin);
            int id = 0;
            const bool hasId = storedId(r.attributes().value(QLatin1String("id")), &id);
            r.skipCurrentElement();
            if (r.hasError())
                break;
            cursor = r.characterOffset();
            // A picture whose id is not a number stays in the file but is never found.
            c.pieces.push_back({view(begin, cursor), id, hasId});
        }
        if (r.hasError())
            break;
        const qint64 end = tagStart(); // </signatures>
        gapUntil(end);
        c.tail = bytes.mid(end);
    }
    if (!r.hasError() && !found) {
        // At the end of the root: "</data>", or "<data/>" whose end took no text.
        const qint64 end = r.characterOffset();
        if (bytes.mid(end - 2, 2) == "/>") {
            c.head = bytes.left(end - 2) + "><signatures>";
            c.tail = "</signatures></" + rootName + '>' + bytes.mid(end);
        } else {
            const qint64 endTag = tagStart();
            c.head = bytes.left(endTag) + "<signatures>";
            c.tail = "</signatures>" + bytes.mid(endTag);
        }
    }
    while (!r.hasError() && !r.atEnd())
        r.readNext(); // what follows the root must be well formed too
    if (r.hasError())
        throw unreadable();
    return c;
}

// The pictures of a file of the shape the store writes, taken by a plain scan of the bytes: the
// XML reader costs about as much as the whole history is long, and this is the first fetch after
// every start. Only what is plainly well formed is taken this way; anything else (comments, other
// elements, entities, unusual attributes) is left to the reader, and so is the judgement of a
// damaged file. The part outside the pictures is checked by the reader, the pictures themselves
// here: "<signature", attributes name="value" each once, then nothing, or a CDATA section, up to
// "</signature>".
bool quickCut(const QByteArray &bytes, const QString &path, Cut *out)
{
    const qsizetype open = bytes.indexOf("<signatures>");
    if (open < 0)
        return false;
    const char *const data = bytes.constData();
    const qsizetype size = bytes.size();
    const qsizetype bodyStart = open + qsizetype(sizeof("<signatures>") - 1);
    auto startsAt = [&](qsizetype at, const char *text) {
        const qsizetype n = qsizetype(std::strlen(text));
        return at + n <= size && std::memcmp(data + at, text, size_t(n)) == 0;
    };
    auto isSpace = [](char ch) { return ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t'; };
    // A character XML allows (the text is Latin-1: every byte from 0x20 up is one).
    auto isChar = [](char ch) { return uchar(ch) >= 0x20 || ch == '\n' || ch == '\r' || ch == '\t'; };

    Cut c;
    auto view = [&](qsizetype begin, qsizetype end) { return QByteArray::fromRawData(data + begin, end - begin); };
    qsizetype at = bodyStart;
    for (;;) {
        const qsizetype gap = at;
        while (at < size && isSpace(data[at]))
            ++at;
        if (at > gap)
            c.pieces.push_back({view(gap, at), 0, false});
        if (startsAt(at, "</signatures>"))
            break;
        if (!startsAt(at, "<signature "))
            return false;
        const qsizetype begin = at;
        at += qsizetype(sizeof("<signature ") - 1);
        // The attributes, each name="value" once; a value holds no "<", "&" or quote.
        QList<QByteArrayView> names;
        int id = 0;
        bool hasId = false;
        bool empty = false;
        for (;;) {
            while (at < size && isSpace(data[at]))
                ++at;
            if (startsAt(at, "/>") || startsAt(at, ">")) {
                empty = data[at] == '/';
                at += empty ? 2 : 1;
                break;
            }
            const qsizetype nameStart = at;
            while (at < size && (std::isalnum(uchar(data[at])) || data[at] == '_' || data[at] == '-' || data[at] == '.'))
                ++at;
            if (at == nameStart || !std::isalpha(uchar(data[nameStart])) || !startsAt(at, "=\""))
                return false;
            const QByteArrayView name(data + nameStart, at - nameStart);
            if (names.contains(name))
                return false;
            names << name;
            at += 2;
            const qsizetype valueStart = at;
            while (at < size && data[at] != '"' && data[at] != '<' && data[at] != '&' && isChar(data[at]))
                ++at;
            if (at >= size || data[at] != '"')
                return false;
            if (name == "id")
                hasId = storedId(QString::fromLatin1(data + valueStart, at - valueStart), &id);
            ++at;
            if (at < size && !isSpace(data[at]) && data[at] != '>' && data[at] != '/')
                return false;
        }
        if (!empty) {
            if (startsAt(at, "<![CDATA[")) {
                at += qsizetype(sizeof("<![CDATA[") - 1);
                const qsizetype end = bytes.indexOf("]]>", at);
                if (end < 0)
                    return false;
                for (; at < end; ++at)
                    if (!isChar(data[at]))
                        return false;
                at += 3;
            }
            if (!startsAt(at, "</signature>"))
                return false;
            at += qsizetype(sizeof("</signature>") - 1);
        }
        c.pieces.push_back({view(begin, at), id, hasId});
    }
    // The rest without the pictures must be read by the reader as a document whose first
    // "signatures" of the root starts where the scan started.
    const QByteArray rest = bytes.left(bodyStart) + bytes.mid(at);
    Cut outside;
    try {
        outside = cut(rest, path);
    } catch (const CertError &) {
        return false;
    }
    if (outside.head.size() != bodyStart || !outside.pieces.empty())
        return false;
    c.head = bytes.left(bodyStart);
    c.tail = bytes.mid(at);
    *out = std::move(c);
    return true;
}

} // namespace

SignatureStore::SignatureStore(const QString &path) : m_path(path) {}

void SignatureStore::load()
{
    FileStamp stamp;
    const QByteArray bytes = storedfile::read(m_path, &stamp);
    QByteArray file = storedfile::asLatin1Document(bytes, m_path);
    if (const QString why = xmlguard::refusal(file, xmlguard::documents::StreamedFile); !why.isEmpty())
        throw fileError(m_path, why);
    Cut c;
    if (!quickCut(file, m_path, &c))
        c = cut(file, m_path);
    m_head = std::move(c.head);
    m_tail = std::move(c.tail);
    m_pieces = std::move(c.pieces);
    m_index.clear();
    for (size_t i = 0; i < m_pieces.size(); ++i)
        if (m_pieces[i].picture && !m_index.contains(m_pieces[i].id))
            m_index.insert(m_pieces[i].id, i);
    m_savedPieces = m_pieces;
    m_savedIndex = m_index;
    m_file = std::move(file); // after the pieces of the file it replaces are gone
    markSaved();
    m_stamp = stamp;
    m_loaded = true;
}

void SignatureStore::ensureCurrent()
{
    // Inside a batch the memory holds pictures not yet saved: they are ours to save.
    if (m_loaded && (inBatch() || m_stamp.unchangedOnDisk(m_path)))
        return;
    load();
}

void SignatureStore::save()
{
    QByteArray out = storedfile::join(m_head, m_pieces, m_tail);
    QString why;
    if (!safefile::save(m_path, out, &why)) {
        // The file still holds what was saved last; so does the memory again.
        m_pieces = m_savedPieces;
        m_index = m_savedIndex;
        markSaved();
        throw CertError(why);
    }
    m_savedPieces = m_pieces;
    m_savedIndex = m_index;
    markSaved();
    m_stamp = FileStamp::of(m_path);
    m_stamp.content = std::move(out);
}

void SignatureStore::append(const QByteArray &bytes, int id)
{
    const QByteArray lead = "\n" + QByteArray(PictureLevel * 2, ' ');
    // Before the layout that closes the list, so the closing tag keeps its line.
    auto at = m_pieces.end();
    if (!m_pieces.empty() && !m_pieces.back().picture && m_pieces.back().bytes.trimmed().isEmpty())
        --at;
    else
        at = m_pieces.insert(at, Piece {"\n" + QByteArray((PictureLevel - 1) * 2, ' '), 0, false});
    at = m_pieces.insert(at, Piece {bytes, id, true});
    const size_t index = size_t(at - m_pieces.begin());
    m_pieces.insert(at, Piece {lead, 0, false});
    m_index.insert(id, index + 1);
}

void SignatureStore::StoreSignature(const QDomElement &pictureNode)
{
    const int id = StrToInt(pictureNode.attribute(QStringLiteral("id")));
    // The picture is what the text decodes to, every character outside the alphabet skipped as
    // the codec does; what is stored is that picture encoded again, so no text from outside
    // ("]]>" or anything else) reaches the file.
    const QString content = QString::fromLatin1(Base64Encode(Base64Decode(pictureNode.text().toLatin1())));
    ensureCurrent();
    if (m_index.contains(id))
        return;
    QDomDocument doc;
    QDomElement e = doc.createElement(Signature);
    doc.appendChild(e);
    for (const char *name : {"id", "extension", "encoding"})
        SetXmlAttribute(e, QString::fromLatin1(name), pictureNode.attribute(QString::fromLatin1(name)));
    e.appendChild(doc.createCDATASection(content));
    append(orderedxml::element(e, PictureLevel), id);
    changed();
}

QString SignatureStore::GetSignatureData(int id)
{
    ensureCurrent();
    const auto found = m_index.constFind(id);
    if (found == m_index.constEnd())
        return {};
    QXmlStreamReader r(QString::fromLatin1(m_pieces[*found].bytes));
    r.readNextStartElement();
    const QString text = r.readElementText(QXmlStreamReader::IncludeChildElements);
    if (r.hasError())
        throw CertError(QString::fromUtf8("%1: myndin %2 kann ikki lesast: %3").arg(m_path, QString::number(id), xmlguard::readerErrorText(r)));
    return text;
}

int SignatureStore::Count()
{
    ensureCurrent();
    return int(std::count_if(m_pieces.begin(), m_pieces.end(), [](const Piece &p) { return p.picture; }));
}

void StoreSignature(const QDomElement &pictureNode, const QString &fileName)
{
    SignatureStore(fileName).StoreSignature(pictureNode);
}

QString GetSignatureData(int id, const QString &fileName)
{
    return SignatureStore(fileName).GetSignatureData(id);
}

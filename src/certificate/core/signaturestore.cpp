#include "signaturestore.h"

#include "CertXml.h"
#include "orderedxml.h"

#include "shared/Pelmor_conversions.h"
#include "shared/safefile.h"
#include "shared/xmlguard.h"

#include <QDomDocument>
#include <QFile>
#include <QXmlStreamReader>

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
        return fileError(path, QStringLiteral("the file is not readable XML (line %1, column %2: %3)")
                                   .arg(r.lineNumber()).arg(r.columnNumber()).arg(r.errorString()));
    };
    if (!r.readNextStartElement())
        throw r.hasError() ? unreadable() : fileError(path, QStringLiteral("the file is not readable XML (no root element)"));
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

} // namespace

SignatureStore::SignatureStore(const QString &path) : m_path(path) {}

void SignatureStore::load()
{
    if (!QFile::exists(m_path))
        throw CertError(m_path + QStringLiteral(" not found"));
    FileStamp stamp = FileStamp::of(m_path);
    QByteArray bytes;
    QString why;
    if (!safefile::load(m_path, &bytes, &why))
        throw fileError(m_path, why);
    if (xmlguard::declaresDocType(bytes))
        throw fileError(m_path, xmlguard::docTypeRefusedText());
    stamp.content = bytes;
    QByteArray file = storedfile::asLatin1Document(bytes, m_path);
    Cut c = cut(file, m_path);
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
    m_dirty = false;
    m_stamp = stamp;
    m_loaded = true;
}

void SignatureStore::ensureCurrent()
{
    // Inside a batch the memory holds pictures not yet saved: they are ours to save.
    if (m_loaded && (m_batchDepth > 0 || m_stamp.unchangedOnDisk(m_path)))
        return;
    load();
}

void SignatureStore::beginBatch()
{
    ensureCurrent();
    ++m_batchDepth;
}

void SignatureStore::endBatch()
{
    if (--m_batchDepth == 0 && m_dirty)
        save();
}

void SignatureStore::changed()
{
    m_dirty = true;
    if (m_batchDepth == 0)
        save();
}

void SignatureStore::save()
{
    qsizetype total = m_head.size() + m_tail.size();
    for (const Piece &p : m_pieces)
        total += p.bytes.size();
    QByteArray out;
    out.reserve(total);
    out.append(m_head);
    for (const Piece &p : m_pieces)
        out.append(p.bytes);
    out.append(m_tail);
    QString why;
    if (!safefile::save(m_path, out, &why)) {
        // The file still holds what was saved last; so does the memory again.
        m_pieces = m_savedPieces;
        m_index = m_savedIndex;
        m_dirty = false;
        throw CertError(why);
    }
    m_savedPieces = m_pieces;
    m_savedIndex = m_index;
    m_dirty = false;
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
    const QString content = pictureNode.text();
    // Checked before anything is stored: text from outside must be base64 and must not be able to
    // end its CDATA section early.
    if (content.contains(QLatin1String("]]>")) || !certxml::IsBase64Text(content))
        throw CertError(QStringLiteral("Picture %1 from the inspection is not base64 and was not stored").arg(id));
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
        throw CertError(QStringLiteral("%1: the picture %2 does not parse: %3").arg(m_path).arg(id).arg(r.errorString()));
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

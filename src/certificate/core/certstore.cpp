#include "certstore.h"

#include "CertXml.h"
#include "certelement.h"
#include "orderedxml.h"
#include "storedfile.h"

#include "shared/latin1xml.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/safefile.h"
#include "shared/xmlguard.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace certxml;
using storedfile::fileError;

// A piece of the certificates element: one certificate element, or what stands between them.
struct CertStore::Piece
{
    QByteArray bytes;
    QString id;     // of a certificate
    QString number; // of a certificate, as written
    bool certificate = false;
};

namespace {

const QString NotFoundUpdate = QString::fromUtf8(" er ikki funnin í datafílu. Onki bleiv dagført.");
const QString NotFoundDelete = QString::fromUtf8(" er ikki funnin í datafílu. Onki bleiv strika.");
const QString CertificatePrefix = QString::fromUtf8("Veiðuváttan við ID: ");
// The stored certificates stand at this depth below the root (data/certificates/certificate).
constexpr int CertificateLevel = 2;

struct Sliced
{
    QByteArray head, tail;
    std::vector<CertStore::Piece> pieces;
};

// Cuts the document into the part before the certificates, each certificate element with what
// stands between them, and the rest, by the reader's offsets (the text is Latin-1, so an offset
// in characters is one in bytes). The first "certificates" child of the root holds them; a root
// without one gets an empty one at its end, as the writers of the file have always made it.
Sliced slice(const QByteArray &bytes, const QString &path, CertificateReader *reader)
{
    const QString text = QString::fromLatin1(bytes);
    QXmlStreamReader r(text);
    Sliced s;
    qint64 before = 0; // the offset before the token just read
    auto next = [&] {
        before = r.characterOffset();
        return r.readNext();
    };
    // Where the tag just read begins. The reader's offset stands right after a tag's ">", but a
    // text token takes the "<" that follows it along, so the start is found from the end: a tag
    // holds no other "<" (attribute values may not).
    auto tagStart = [&] { return qint64(text.lastIndexOf(QLatin1Char('<'), r.characterOffset() - 1)); };
    int depth = 0;
    bool found = false, rootSeen = false;
    QString rootName;

    auto readCertificates = [&] {
        const qint64 tagEnd = r.characterOffset();
        if (bytes.mid(tagEnd - 2, 2) == "/>") { // <certificates/>
            s.head = bytes.left(tagEnd - 2) + '>';
            s.tail = "</certificates>" + bytes.mid(tagEnd);
            next(); // its end element
            return;
        }
        s.head = bytes.left(tagEnd);
        qint64 cursor = tagEnd;
        auto gapUntil = [&](qint64 end) {
            if (end > cursor)
                s.pieces.push_back({bytes.mid(cursor, end - cursor), {}, {}, false});
        };
        while (!r.atEnd()) {
            const QXmlStreamReader::TokenType t = next();
            if (t == QXmlStreamReader::StartElement) {
                if (r.name() != QLatin1String("certificate")) {
                    r.skipCurrentElement();
                    continue;
                }
                const qint64 begin = tagStart();
                gapUntil(begin);
                const QXmlStreamAttributes a = r.attributes();
                CertStore::Piece piece {{}, a.value(QLatin1String("id")).toString(),
                                        a.value(QLatin1String("number")).toString(), true};
                if (reader)
                    reader->read(r);
                else
                    r.skipCurrentElement();
                if (r.hasError())
                    return;
                cursor = r.characterOffset();
                piece.bytes = bytes.mid(begin, cursor - begin);
                if (!piece.bytes.startsWith("<certificate") || !piece.bytes.endsWith('>'))
                    throw CertError(QString::fromUtf8("%1: veiðuváttanin á plássi %2 kundi ikki lesast").arg(path, QString::number(begin)));
                s.pieces.push_back(std::move(piece));
            } else if (t == QXmlStreamReader::EndElement) {
                const qint64 end = tagStart();
                gapUntil(end);
                s.tail = bytes.mid(end);
                return;
            } else if (t == QXmlStreamReader::Invalid) {
                return;
            }
        }
    };

    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = next();
        if (t == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1) {
                rootSeen = true;
                rootName = r.name().toString();
            } else if (!found && depth == 2 && r.name() == QLatin1String("certificates")) {
                found = true;
                readCertificates();
                --depth;
            } else {
                r.skipCurrentElement();
                --depth;
            }
        } else if (t == QXmlStreamReader::EndElement) {
            if (depth == 1 && !found) {
                const qint64 end = r.characterOffset();
                if (end == before) { // <data/>: its end element took no text
                    s.head = bytes.left(end - 2) + "><certificates>";
                    s.tail = "</certificates></" + rootName.toLatin1() + '>' + bytes.mid(end);
                } else {
                    const qint64 endTag = tagStart();
                    s.head = bytes.left(endTag) + "<certificates>";
                    s.tail = "</certificates>" + bytes.mid(endTag);
                }
                found = true;
            }
            --depth;
        }
    }
    if (r.hasError())
        throw fileError(path, QString::fromUtf8("fílan er ikki lesilig XML (linja %1, teknur %2: %3)")
                                  .arg(QString::number(r.lineNumber()), QString::number(r.columnNumber()), xmlguard::readerErrorText(r)));
    if (!rootSeen)
        throw fileError(path, QString::fromUtf8("fílan er ikki lesilig XML (einki rótelement)"));
    return s;
}

// The certificate element of a piece, in a document of its own.
CertificateNode parsePiece(const QByteArray &bytes)
{
    CertificateNode node;
    QString message;
    if (!xmlguard::setContent(node.document, QString::fromLatin1(bytes), &message))
        throw CertError(QString::fromUtf8("Ein goymd veiðuváttan kann ikki lesast: %1").arg(message));
    node.element = node.document.documentElement();
    return node;
}

// Replaces the file atomically, the replaced file staying as the backup (safefile).
void saveKeepingBackup(const QString &path, const QByteArray &bytes)
{
    QString why;
    if (!safefile::save(path, bytes, &why))
        throw CertError(why);
}

} // namespace

QString CertificateNode::xmlText() const
{
    return QString::fromLatin1(orderedxml::element(element));
}

CertStore::CertStore(const QString &path) : m_path(path) {}
CertStore::~CertStore() = default;

void CertStore::CreateDataFile()
{
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
                                        "<data>\n"
                                        "  <version>1</version>\n"
                                        "  <certificates/>\n"
                                        "</data>\n");
    saveDocument(parseText(text), m_path);
    m_loaded = false;
}

void CertStore::load(CertificateReader *reader)
{
    FileStamp stamp;
    const QByteArray bytes = storedfile::read(m_path, &stamp);
    const QByteArray document = storedfile::asLatin1Document(bytes, m_path);
    // Entities of a document type would be expanded by the reader: a few kilobytes can grow to
    // gigabytes. Our files never carry one; a file that does is damaged.
    if (const QString why = xmlguard::refusal(document, xmlguard::documents::StreamedFile); !why.isEmpty())
        throw fileError(m_path, why);
    Sliced s = slice(document, m_path, reader);
    m_head = std::move(s.head);
    m_tail = std::move(s.tail);
    m_pieces = std::move(s.pieces);
    m_savedHead = m_head;
    m_savedTail = m_tail;
    m_savedPieces = m_pieces;
    markSaved();
    m_stamp = stamp;
    m_loaded = true;
}

void CertStore::ensureCurrent()
{
    // Inside a batch the memory holds changes not yet saved: they are ours to save, whatever
    // happened on disk since the batch began.
    if (m_loaded && (inBatch() || unchangedOnDisk()))
        return;
    load(nullptr);
}

bool CertStore::unchangedOnDisk()
{
    return m_stamp.unchangedOnDisk(m_path);
}

void CertStore::save()
{
    const QByteArray out = storedfile::join(m_head, m_pieces, m_tail);
    try {
        saveKeepingBackup(m_path, out);
    } catch (...) {
        // The file still holds what was saved last; so does the memory again.
        m_head = m_savedHead;
        m_tail = m_savedTail;
        m_pieces = m_savedPieces;
        markSaved();
        throw;
    }
    m_savedHead = m_head;
    m_savedTail = m_tail;
    m_savedPieces = m_pieces;
    markSaved();
    m_stamp = FileStamp::of(m_path);
    m_stamp.content = out;
}

int CertStore::find(const QString &id, int occurrence) const
{
    int seen = 0;
    for (size_t i = 0; i < m_pieces.size(); ++i)
        if (m_pieces[i].certificate && m_pieces[i].id == id && seen++ == occurrence)
            return int(i);
    return -1;
}

void CertStore::insertCertificate(const QByteArray &bytes, const QString &id, const QString &number)
{
    const QByteArray lead = "\n" + QByteArray(CertificateLevel * 2, ' ');
    // Before the layout that closes the list, so the closing tag keeps its line.
    auto at = m_pieces.end();
    if (!m_pieces.empty() && !m_pieces.back().certificate && m_pieces.back().bytes.trimmed().isEmpty())
        --at;
    else
        at = m_pieces.insert(at, Piece {"\n" + QByteArray((CertificateLevel - 1) * 2, ' '), {}, {}, false});
    at = m_pieces.insert(at, Piece {bytes, id, number, true});
    m_pieces.insert(at, Piece {lead, {}, {}, false});
}

void CertStore::AddCertificate(const TGenericSertificate *certificate)
{
    ensureCurrent();
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("certificate"));
    doc.appendChild(element);
    WriteCertificateElement(element, certificate); // a failure here changes nothing
    insertCertificate(orderedxml::element(element, CertificateLevel), certificate->Id,
                      QString::number(certificate->Number));
    changed();
}

void CertStore::AppendCertificateElement(const QDomElement &element)
{
    if (element.tagName() != QLatin1String("certificate"))
        throw CertError(QStringLiteral("Only a certificate element can be stored, not %1").arg(element.tagName()));
    ensureCurrent();
    QDomDocument doc;
    doc.appendChild(doc.importNode(element, true));
    const QDomElement copy = doc.documentElement();
    insertCertificate(orderedxml::element(copy, CertificateLevel), copy.attribute(QStringLiteral("id")),
                      copy.attribute(QStringLiteral("number")));
    changed();
}

bool CertStore::UpdateCertificate(const TGenericSertificate *certificate)
{
    ensureCurrent();
    const int index = find(certificate->Id, certificate->Occurrence);
    if (index < 0) {
        ShowInfoDialog(CertificatePrefix + certificate->Id + NotFoundUpdate);
        return false;
    }
    CertificateNode node = parsePiece(m_pieces[size_t(index)].bytes);
    WriteCertificateElement(node.element, certificate);
    Piece &piece = m_pieces[size_t(index)];
    piece.bytes = orderedxml::element(node.element, CertificateLevel);
    piece.number = QString::number(certificate->Number);
    changed();
    return true;
}

bool CertStore::DeleteCertificate(const TGenericSertificate *certificate)
{
    ensureCurrent();
    const int index = find(certificate->Id, certificate->Occurrence);
    if (index < 0) {
        ShowInfoDialog(CertificatePrefix + certificate->Id + NotFoundDelete);
        return false;
    }
    auto at = m_pieces.begin() + index;
    // Its line goes with it.
    if (index > 0 && !(at - 1)->certificate && (at - 1)->bytes.trimmed().isEmpty())
        at = m_pieces.erase(at - 1);
    m_pieces.erase(at);
    changed();
    return true;
}

CertificateNode CertStore::FindCertificateNode(const QString &id, int occurrence)
{
    ensureCurrent();
    const int index = find(id, occurrence);
    if (index < 0)
        return {};
    return parsePiece(m_pieces[size_t(index)].bytes);
}

std::unique_ptr<TGenericSertificateList> CertStore::LoadCertificates()
{
    CertificateReader reader;
    if (!m_loaded || (!inBatch() && !unchangedOnDisk())) {
        load(&reader); // one reading of the file gives both
    } else {
        for (const Piece &p : m_pieces) {
            if (!p.certificate)
                continue;
            QXmlStreamReader r(QString::fromLatin1(p.bytes));
            r.readNextStartElement();
            reader.read(r);
        }
    }
    try {
        return reader.take();
    } catch (const EAppError &e) {
        // A value that does not read is a damaged file like one that does not parse.
        throw fileError(m_path, e.message());
    }
}

int CertStore::HighestCertificateNumber()
{
    ensureCurrent();
    int highest = 0;
    for (const Piece &p : m_pieces) {
        bool ok = false;
        const int n = p.number.trimmed().toInt(&ok);
        if (p.certificate && ok && n > highest)
            highest = n;
    }
    return highest;
}

int CertStore::Count()
{
    ensureCurrent();
    return int(std::count_if(m_pieces.begin(), m_pieces.end(), [](const Piece &p) { return p.certificate; }));
}

void CertStore::RestoreFromBackup()
{
    storedfile::restoreFromBackup(m_path);
    m_loaded = false;
}

std::unique_ptr<TGenericSertificateList> LoadCertificates(const QString &fileName)
{
    return CertStore(fileName).LoadCertificates();
}

int HighestCertificateNumber(const QString &fileName)
{
    return CertStore(fileName).HighestCertificateNumber();
}

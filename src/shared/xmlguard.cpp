#include "xmlguard.h"

#include <QDomDocument>
#include <QStringDecoder>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <algorithm>
#include <optional>

namespace xmlguard {

namespace {

template <typename Ch>
bool isSpace(Ch c)
{
    return c == Ch(' ') || c == Ch('\t') || c == Ch('\r') || c == Ch('\n');
}

// One pass over the markup of a document. It never fails on what is not well-formed: it counts on
// as a lenient reader would, so that no malformed piece hides what follows it from the count.
template <typename Ch>
class Scan
{
public:
    Scan(const Ch *begin, const Ch *end, const Bounds &bounds) : m_begin(begin), m_p(begin), m_end(end), m_bounds(bounds) {}

    // False when refused: reason() and at() say why and where. With prologOnly the pass ends
    // at the root element's name, having looked only for a document type.
    bool run(bool prologOnly);
    const QString &reason() const { return m_reason; }
    bool docType() const { return m_docType; }
    void position(int *line, int *column) const;

private:
    bool refuse(const Ch *at, const QString &why)
    {
        m_at = at;
        m_reason = why;
        return false;
    }
    bool addNode(const Ch *at)
    {
        if (++m_nodes > m_bounds.maxNodes)
            return refuse(at, QString::fromUtf8("skjalið er ov stórt: meira enn %1 element, eginleikar og tekstir")
                                  .arg(m_bounds.maxNodes));
        return true;
    }
    bool startsWith(const char *text) const
    {
        const Ch *q = m_p;
        for (; *text; ++text, ++q)
            if (q == m_end || *q != Ch(*text))
                return false;
        return true;
    }
    // Moves past the first occurrence of text, or to the end.
    void skipPast(const char *text)
    {
        const Ch *first = m_p;
        while (first < m_end) {
            first = std::find(first, m_end, Ch(text[0]));
            m_p = first;
            if (startsWith(text)) {
                m_p += qsizetype(qstrlen(text));
                return;
            }
            if (first < m_end)
                ++first;
        }
        m_p = m_end;
    }
    void skipSpace()
    {
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
    }
    bool startTag(const Ch *lt);

    const Ch *m_begin;
    const Ch *m_p;
    const Ch *m_end;
    const Bounds &m_bounds;
    int m_depth = 0;
    qint64 m_nodes = 0;
    const Ch *m_at = nullptr;
    QString m_reason;
    bool m_docType = false;
};

template <typename Ch>
bool Scan<Ch>::run(bool prologOnly)
{
    while (m_p < m_end) {
        const Ch *lt = std::find(m_p, m_end, Ch('<'));
        if (lt != m_p && !addNode(m_p))
            return false;
        if (lt == m_end)
            break;
        m_p = lt + 1;
        if (m_p == m_end)
            break;
        if (*m_p == Ch('/')) {
            if (m_depth > 0)
                --m_depth;
            skipPast(">");
        } else if (*m_p == Ch('?')) {
            if (!addNode(lt))
                return false;
            skipPast("?>");
        } else if (startsWith("!--")) {
            if (!addNode(lt))
                return false;
            skipPast("-->");
        } else if (startsWith("![CDATA[")) {
            if (!addNode(lt))
                return false;
            skipPast("]]>");
        } else if (*m_p == Ch('!')) {
            // <!DOCTYPE, <!ENTITY and the like: declarations no document of ours holds.
            m_docType = true;
            return refuse(lt, docTypeRefusedText());
        } else if (prologOnly) {
            return true;
        } else if (!startTag(lt)) {
            return false;
        }
    }
    return true;
}

// A start tag: the element and each attribute are nodes; an element that is not empty goes one
// level deeper until its end tag.
template <typename Ch>
bool Scan<Ch>::startTag(const Ch *lt)
{
    if (!addNode(lt))
        return false;
    if (m_depth + 1 > m_bounds.maxDepth)
        return refuse(lt, QString::fromUtf8("skjalið liggur ov djúpt: meira enn %1 element hvørt inni í øðrum")
                              .arg(m_bounds.maxDepth));
    while (m_p < m_end && !isSpace(*m_p) && *m_p != Ch('>') && *m_p != Ch('/'))
        ++m_p;
    int attributes = 0;
    bool empty = false;
    while (true) {
        skipSpace();
        if (m_p == m_end)
            break;
        if (*m_p == Ch('>')) {
            ++m_p;
            break;
        }
        if (*m_p == Ch('/')) {
            ++m_p;
            if (m_p < m_end && *m_p == Ch('>')) {
                ++m_p;
                empty = true;
                break;
            }
            continue;
        }
        const Ch *name = m_p;
        if (++attributes > m_bounds.maxAttributes)
            return refuse(name, QString::fromUtf8("eitt element hevur meira enn %1 eginleikar").arg(m_bounds.maxAttributes));
        if (!addNode(name))
            return false;
        while (m_p < m_end && !isSpace(*m_p) && *m_p != Ch('=') && *m_p != Ch('>') && *m_p != Ch('/'))
            ++m_p;
        skipSpace();
        if (m_p < m_end && *m_p == Ch('=')) {
            ++m_p;
            skipSpace();
            if (m_p < m_end && (*m_p == Ch('"') || *m_p == Ch('\''))) {
                m_p = std::find(m_p + 1, m_end, *m_p);
                if (m_p < m_end)
                    ++m_p;
            } else {
                while (m_p < m_end && !isSpace(*m_p) && *m_p != Ch('>'))
                    ++m_p;
            }
        }
    }
    if (!empty)
        ++m_depth;
    return true;
}

template <typename Ch>
void Scan<Ch>::position(int *line, int *column) const
{
    if (!line && !column)
        return;
    const Ch *at = m_at ? m_at : m_begin;
    int l = 1;
    const Ch *lineStart = m_begin;
    for (const Ch *q = m_begin; q < at; ++q)
        if (*q == Ch('\n')) {
            ++l;
            lineStart = q + 1;
        }
    if (line)
        *line = l;
    if (column)
        *column = int(at - lineStart) + 1;
}

// The encoding named in the XML declaration, or nothing.
QByteArray declaredEncoding(const QByteArray &bytes)
{
    QByteArray head = bytes.left(512);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    if (!head.startsWith("<?xml"))
        return {};
    head.truncate(std::max<qsizetype>(0, head.indexOf("?>")));
    const qsizetype key = head.indexOf("encoding");
    if (key < 0)
        return {};
    qsizetype p = head.indexOf('=', key);
    if (p < 0)
        return {};
    ++p;
    while (p < head.size() && isSpace(head.at(p)))
        ++p;
    if (p >= head.size() || (head.at(p) != '"' && head.at(p) != '\''))
        return {};
    const qsizetype close = head.indexOf(head.at(p), p + 1);
    return close < 0 ? QByteArray() : head.mid(p + 1, close - p - 1).trimmed();
}

// The document as the parser will read it, when its bytes do not spell the markup as ASCII does:
// UTF-16 or UTF-32 (by byte order mark or by the zeros around the first "<"), or a declared
// encoding other than the ASCII-compatible ones our documents use (an EBCDIC page or UTF-7 would
// otherwise hide every tag from the count).
std::optional<QString> decodedForScan(const QByteArray &bytes)
{
    if (const auto detected = QStringConverter::encodingForData(bytes, u'<');
        detected && *detected != QStringConverter::Utf8)
        return QStringDecoder(*detected).decode(bytes);
    const QByteArray declared = declaredEncoding(bytes).toLower();
    if (declared.isEmpty() || declared == "utf-8" || declared == "iso-8859-1" || declared == "us-ascii"
        || declared == "windows-1252" || declared == "latin1")
        return std::nullopt;
    QStringDecoder decoder(declared.constData());
    if (!decoder.isValid())
        return std::nullopt; // the parser refuses an encoding it does not know
    return QString(decoder.decode(bytes));
}

template <typename Ch>
QString runScan(const Ch *begin, const Ch *end, const Bounds &bounds, int *line, int *column)
{
    Scan<Ch> scan(begin, end, bounds);
    if (scan.run(false))
        return {};
    scan.position(line, column);
    return scan.reason();
}

QString scanText(const QString &text, const Bounds &bounds, int *line, int *column)
{
    return runScan(reinterpret_cast<const char16_t *>(text.constData()),
                   reinterpret_cast<const char16_t *>(text.constData()) + text.size(), bounds, line, column);
}

template <typename Ch>
bool prologDeclaresDocType(const Ch *begin, const Ch *end)
{
    Scan<Ch> scan(begin, end, DefaultBounds);
    return !scan.run(true) && scan.docType();
}

template <typename Text>
bool guardedSetContent(QDomDocument &doc, const Text &text, const Bounds &bounds, QString *message, int *line,
                       int *column)
{
    int l = 0, c = 0;
    const QString why = refusal(text, bounds, &l, &c);
    if (!why.isEmpty()) {
        if (message)
            *message = why;
        if (line)
            *line = l;
        if (column)
            *column = c;
        doc.clear();
        return false;
    }
    return doc.setContent(text, message, line, column);
}

template <typename Text>
bool guardedSetContent(QDomDocument &doc, const Text &text, const Bounds &bounds, Failure *failure)
{
    Failure f;
    f.message = refusal(text, bounds, &f.line, &f.column);
    f.refused = !f.message.isEmpty();
    if (f.refused)
        doc.clear();
    else if (doc.setContent(text, &f.message, &f.line, &f.column))
        return true;
    if (failure)
        *failure = f;
    return false;
}

} // namespace

QString docTypeRefusedText()
{
    return QString::fromUtf8("DTD-yvirlýsingar eru ikki loyvdar");
}

bool declaresDocType(const QByteArray &bytes)
{
    if (const auto text = decodedForScan(bytes))
        return declaresDocType(*text);
    return prologDeclaresDocType(bytes.constData(), bytes.constData() + bytes.size());
}

bool declaresDocType(const QString &text)
{
    const auto *begin = reinterpret_cast<const char16_t *>(text.constData());
    return prologDeclaresDocType(begin, begin + text.size());
}

QString refusal(const QByteArray &bytes, const Bounds &bounds, int *line, int *column)
{
    if (const auto text = decodedForScan(bytes))
        return scanText(*text, bounds, line, column);
    return runScan(bytes.constData(), bytes.constData() + bytes.size(), bounds, line, column);
}

QString refusal(const QString &text, const Bounds &bounds, int *line, int *column)
{
    return scanText(text, bounds, line, column);
}

bool setContent(QDomDocument &doc, const QByteArray &bytes, const Bounds &bounds, QString *message, int *line,
                int *column)
{
    return guardedSetContent(doc, bytes, bounds, message, line, column);
}

bool setContent(QDomDocument &doc, const QString &text, const Bounds &bounds, QString *message, int *line,
                int *column)
{
    return guardedSetContent(doc, text, bounds, message, line, column);
}

bool setContent(QDomDocument &doc, const QString &text, const Bounds &bounds, Failure *failure)
{
    return guardedSetContent(doc, text, bounds, failure);
}

bool setContent(QDomDocument &doc, const QByteArray &bytes, const Bounds &bounds, Failure *failure)
{
    return guardedSetContent(doc, bytes, bounds, failure);
}

bool setContent(QDomDocument &doc, const QByteArray &bytes, QString *message, int *line, int *column)
{
    return guardedSetContent(doc, bytes, DefaultBounds, message, line, column);
}

bool setContent(QDomDocument &doc, const QString &text, QString *message, int *line, int *column)
{
    return guardedSetContent(doc, text, DefaultBounds, message, line, column);
}

BoundedReader::BoundedReader(const QString &text, const Bounds &bounds) : m_xml(text), m_bounds(bounds) {}

BoundedReader::BoundedReader(const QByteArray &bytes, const Bounds &bounds) : m_xml(bytes), m_bounds(bounds) {}

void BoundedReader::count()
{
    const auto refuse = [this](const QString &why) {
        m_refused = true;
        m_xml.raiseError(why);
    };
    switch (m_xml.tokenType()) {
    case QXmlStreamReader::DTD:
        refuse(docTypeRefusedText());
        return;
    case QXmlStreamReader::StartElement: {
        const qsizetype attributes = m_xml.attributes().size();
        if (++m_depth > m_bounds.maxDepth)
            refuse(QString::fromUtf8("skjalið liggur ov djúpt: meira enn %1 element hvørt inni í øðrum").arg(m_bounds.maxDepth));
        else if (attributes > m_bounds.maxAttributes)
            refuse(QString::fromUtf8("eitt element hevur meira enn %1 eginleikar").arg(m_bounds.maxAttributes));
        else
            m_nodes += 1 + attributes;
        break;
    }
    case QXmlStreamReader::EndElement:
        --m_depth;
        return;
    case QXmlStreamReader::Characters:
        if (!m_xml.isWhitespace() || m_xml.isCDATA())
            ++m_nodes;
        break;
    case QXmlStreamReader::Comment:
    case QXmlStreamReader::ProcessingInstruction:
    case QXmlStreamReader::EntityReference:
        ++m_nodes;
        break;
    default:
        return;
    }
    if (!m_refused && m_nodes > m_bounds.maxNodes)
        refuse(QString::fromUtf8("skjalið er ov stórt: meira enn %1 element, eginleikar og tekstir").arg(m_bounds.maxNodes));
}

QXmlStreamReader::TokenType BoundedReader::next()
{
    if (m_xml.atEnd())
        return m_xml.tokenType();
    m_xml.readNext();
    count();
    return m_xml.tokenType();
}

bool BoundedReader::nextChild()
{
    while (!m_xml.atEnd()) {
        switch (next()) {
        case QXmlStreamReader::StartElement: return true;
        case QXmlStreamReader::EndElement:
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::Invalid: return false;
        default: break;
        }
    }
    return false;
}

void BoundedReader::skipElement()
{
    elementText(false);
}

QString BoundedReader::elementText()
{
    return elementText(true);
}

QString BoundedReader::elementText(bool keep)
{
    QString text;
    for (int depth = 1; depth > 0 && !m_xml.atEnd();) {
        const auto token = next();
        if (token == QXmlStreamReader::StartElement)
            ++depth;
        else if (token == QXmlStreamReader::EndElement)
            --depth;
        else if (keep && token == QXmlStreamReader::Characters && (!m_xml.isWhitespace() || m_xml.isCDATA()))
            text += m_xml.text();
    }
    return text;
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace xmlguard

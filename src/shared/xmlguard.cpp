/*
 * A bounded pass over XML that runs before the text reaches QDomDocument or a QXmlStreamReader. A
 * lenient Scan walks the markup once and counts elements, attributes, texts, comments, processing
 * instructions and CDATA sections against Bounds: nodes, nesting depth and attributes per element.
 * It refuses any other "<!" declaration. Bytes in UTF-16/32, or in a declared encoding that does
 * not spell tags as ASCII does, are decoded first, so the scan sees the tags the parser will see.
 * The setContent overloads run this pass and call the DOM parser only when it passes, and they put
 * the parser's English messages in the program's words. BoundedReader checks its whole input when
 * it is built and then counts again token by token as it reads.
 */
#include "xmlguard.h"

#include <QDebug>
#include <QDomDocument>
#include <QStringDecoder>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <algorithm>
#include <optional>

namespace xmlguard {

namespace {

// Only XML's four blank characters count, not other Unicode spaces; the template lets one test
// serve both raw bytes and UTF-16 units.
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
    // The scan only borrows the range and the bounds, so both must outlive it; m_begin stays fixed
    // so that position() can count lines from it.
    Scan(const Ch *begin, const Ch *end, const Bounds &bounds) : m_begin(begin), m_p(begin), m_end(end), m_bounds(bounds) {}

    // False when refused: reason() and at() say why and where. With prologOnly the pass ends
    // at the root element's name, having looked only for a document type.
    bool run(bool prologOnly);
    const QString &reason() const { return m_reason; }
    bool docType() const { return m_docType; }
    void position(int *line, int *column) const;

private:
    // Records where and why, and returns false, so that callers can end with "return refuse(...)".
    bool refuse(const Ch *at, const QString &why)
    {
        m_at = at;
        m_reason = why;
        return false;
    }
    // The refusal comes when the count goes past the bound, so exactly maxNodes nodes pass: with
    // maxNodes 3, the fourth node makes m_nodes 4 and is refused at its own start.
    bool addNode(const Ch *at)
    {
        if (++m_nodes > m_bounds.maxNodes)
            return refuse(at, QString::fromUtf8("skjalið er ov stórt: meira enn %1 element, eginleikar og tekstir")
                                  .arg(m_bounds.maxNodes));
        return true;
    }
    // Compares from m_p without moving it and stops at m_end; the ASCII text is widened one
    // character at a time.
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
        // Jumps with std::find to each place the first character occurs and tests the whole text
        // there, else steps one past it and searches again; an unclosed comment or instruction
        // ends the pass at m_end instead of failing it.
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
    // m_at stays null unless a refusal sets it; position() then reports the start of the document.
    int m_depth = 0;
    qint64 m_nodes = 0;
    const Ch *m_at = nullptr;
    QString m_reason;
    bool m_docType = false;
};

template <typename Ch>
bool Scan<Ch>::run(bool prologOnly)
{
    // Each run of characters before a "<" is one text node, even the blanks between two tags.
    while (m_p < m_end) {
        const Ch *lt = std::find(m_p, m_end, Ch('<'));
        if (lt != m_p && !addNode(m_p))
            return false;
        if (lt == m_end)
            break;
        m_p = lt + 1;
        // A lone "<" at the very end adds no node and ends the pass.
        if (m_p == m_end)
            break;
        // An end tag is not counted and only lowers the depth, never below zero; its name is not
        // matched against the open element.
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
            // The first such declaration ends the pass, so m_docType being set always means a
            // refusal.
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
    // The element counts as a node before its depth is checked; with maxDepth 2, <a><b> reach
    // depth 2 and a third nested start tag gives 3 > 2 and is refused.
    if (!addNode(lt))
        return false;
    if (m_depth + 1 > m_bounds.maxDepth)
        return refuse(lt, QString::fromUtf8("skjalið liggur ov djúpt: meira enn %1 element hvørt inni í øðrum")
                              .arg(m_bounds.maxDepth));
    // Passes over the element name, which ends at a blank, ">" or "/".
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
        // A "/" that is not followed by ">" is stepped over and the loop goes on, so a stray slash
        // is never taken for an attribute.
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
        // The per-element bound is checked before the node count, and the refusal points at the
        // attribute's name.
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
            // A quoted value runs to its matching quote, so a ">" inside it does not end the tag;
            // an unclosed quote runs to the end of the input.
            if (m_p < m_end && (*m_p == Ch('"') || *m_p == Ch('\''))) {
                m_p = std::find(m_p + 1, m_end, *m_p);
                if (m_p < m_end)
                    ++m_p;
            } else {
                // An unquoted value ends only at a blank or ">", so a "/" belongs to it here,
                // unlike in a name.
                while (m_p < m_end && !isSpace(*m_p) && *m_p != Ch('>'))
                    ++m_p;
            }
        }
    }
    // A self-closing tag leaves the depth as it was; a tag cut off by the end of the input still
    // counts as open.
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
    // Only the first 512 bytes are read, after an optional UTF-8 byte order mark. When no "?>"
    // occurs in them, indexOf gives -1, the head is cut to nothing, and no encoding is found.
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
    // The value must be quoted; what lies between the quotes is returned trimmed.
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
    // encodingForData goes by a byte order mark or by the zeros around "<"; UTF-8 found this way
    // falls through to the declared encoding.
    if (const auto detected = QStringConverter::encodingForData(bytes, u'<');
        detected && *detected != QStringConverter::Utf8)
        return QStringDecoder(*detected).decode(bytes);
    const QByteArray declared = declaredEncoding(bytes).toLower();
    // The names are compared in lower case; these encodings keep every tag byte as ASCII, so the
    // raw bytes are scanned as they stand.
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
    // QChar holds a single UTF-16 unit, so the text's buffer is scanned as char16_t units.
    return runScan(reinterpret_cast<const char16_t *>(text.constData()),
                   reinterpret_cast<const char16_t *>(text.constData()) + text.size(), bounds, line, column);
}

template <typename Ch>
bool prologDeclaresDocType(const Ch *begin, const Ch *end)
{
    // True only when the pass stopped at a declaration; a prolog refused for its size under
    // DefaultBounds gives false.
    Scan<Ch> scan(begin, end, DefaultBounds);
    return !scan.run(true) && scan.docType();
}

// The parser's English words about a document that is not well-formed: the program's log, never
// a box.
void logParserWords(const QString &parserMessage, int line, int column)
{
    qWarning().noquote() << QStringLiteral("XML not read (line %1, column %2): %3").arg(line).arg(column).arg(parserMessage);
}

// The pass comes first, so a refused document never reaches the parser. On refusal the document is
// cleared and the outputs carry the pass's place; on a parse failure they carry the parser's place
// and the mapped message. Each output pointer may be null.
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
    QString parserMessage;
    if (doc.setContent(text, &parserMessage, &l, &c))
        return true;
    logParserWords(parserMessage, l, c);
    if (message)
        *message = parserMessageText(parserMessage);
    if (line)
        *line = l;
    if (column)
        *column = c;
    return false;
}

// refused tells a refusal by the pass from a parse failure, and parserMessage keeps the parser's
// raw words only in the second case; *failure is written only when false is returned.
template <typename Text>
bool guardedSetContent(QDomDocument &doc, const Text &text, const Bounds &bounds, Failure *failure)
{
    Failure f;
    f.message = refusal(text, bounds, &f.line, &f.column);
    f.refused = !f.message.isEmpty();
    if (f.refused) {
        doc.clear();
    } else if (doc.setContent(text, &f.parserMessage, &f.line, &f.column)) {
        return true;
    } else {
        logParserWords(f.parserMessage, f.line, f.column);
        f.message = parserMessageText(f.parserMessage);
    }
    if (failure)
        *failure = f;
    return false;
}

} // namespace

QString docTypeRefusedText()
{
    return QString::fromUtf8("DTD-yvirlýsingar eru ikki loyvdar");
}

// Matched by prefix in table order, and the first match wins; an empty message has a text of its
// own.
QString parserMessageText(const QString &parserMessage)
{
    // The parser's messages are fixed English texts (Qt's own); a few faults a damaged file or a
    // broken answer really shows are named, the rest said as what they are.
    static const struct
    {
        const char *starts;
        const char *said;
    } known[] = {
        {"Premature end of document", "skjalið endar ov tíðliga"},
        {"Opening and ending tag mismatch", "byrjanar- og endamerkið á einum elementi eru ikki eins"},
        {"Extra content at end of document", "aftan á rótarelementið stendur meira"},
        {"Start tag expected", "skjalið byrjar ikki við einum elementi"},
        {"Attribute '", "ein eginleiki stendur tvær ferðir á sama elementi"},
        {"Entity '", "ókend tilvísing eftir &"},
        {"Invalid XML character", "tekn, sum ikki eru loyvd í XML"},
        {"Encountered incorrectly encoded content", "tekn, sum ikki eru rætt kodað"},
    };
    if (parserMessage.isEmpty())
        return QString::fromUtf8("skjalið er tómt");
    for (const auto &k : known)
        if (parserMessage.startsWith(QLatin1String(k.starts)))
            return QString::fromUtf8(k.said);
    return QString::fromUtf8("skjalið er ikki rætt skrivað XML");
}

QString readerErrorText(const QXmlStreamReader &reader)
{
    switch (reader.error()) {
    case QXmlStreamReader::NoError: return {};
    // BoundedReader raises its refusals as custom errors, so the reader's string is already the
    // program's text.
    case QXmlStreamReader::CustomError: return reader.errorString(); // raised by us, in our words
    case QXmlStreamReader::UnexpectedElementError: return QString::fromUtf8("eitt element stendur, har ið einki var væntað");
    // Routed through the same table as the DOM parser's messages, so both readers report this
    // fault in the same words.
    case QXmlStreamReader::PrematureEndOfDocumentError: return parserMessageText(QStringLiteral("Premature end of document"));
    case QXmlStreamReader::NotWellFormedError: break;
    }
    return parserMessageText(reader.errorString());
}

bool declaresDocType(const QByteArray &bytes)
{
    // A decoded document is checked as text; anything else is checked as its raw bytes.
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
    // The same choice as declaresDocType: decoded text when the bytes do not spell tags as ASCII
    // does, raw bytes otherwise.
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

// The reader is built on the text first, so that a refusal by the pass can be raised on it before
// anything is read.
BoundedReader::BoundedReader(const QString &text, const Bounds &bounds) : m_xml(text), m_bounds(bounds)
{
    int line = 0, column = 0;
    const QString why = refusal(text, bounds, &line, &column);
    countAhead(why, line, column);
}

BoundedReader::BoundedReader(const QByteArray &bytes, const Bounds &bounds) : m_xml(bytes), m_bounds(bounds)
{
    int line = 0, column = 0;
    const QString why = refusal(bytes, bounds, &line, &column);
    countAhead(why, line, column);
}

// A document the pass refused is never handed to the parser: the reader is at its end with the
// reason, where the pass found it.
void BoundedReader::countAhead(const QString &why, int line, int column)
{
    if (why.isEmpty())
        return;
    refuse(why);
    m_line = std::max(line, 1);
    m_column = std::max(column, 1);
}

void BoundedReader::refuse(const QString &why)
{
    // After raiseError the reader reports a custom error and stands at its end, so next() reads
    // nothing more.
    m_refused = true;
    m_xml.raiseError(why);
}

// Counts again while parsing, by tokens. A DTD token is refused. Depth rises even for an element
// that is refused. An element counts with its attributes, and blank-only text counts only as
// CDATA, unlike the pass, which counts every text run.
void BoundedReader::count()
{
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
        // An end element only lowers the depth and skips the node check below.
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
    // Checked only when nothing was refused yet, so an earlier depth or attribute message is not
    // overwritten.
    if (!m_refused && m_nodes > m_bounds.maxNodes)
        refuse(QString::fromUtf8("skjalið er ov stórt: meira enn %1 element, eginleikar og tekstir").arg(m_bounds.maxNodes));
}

QXmlStreamReader::TokenType BoundedReader::next()
{
    // At the end, or after a refusal, the last token is returned again without reading.
    if (m_xml.atEnd())
        return m_xml.tokenType();
    m_xml.readNext();
    count();
    return m_xml.tokenType();
}

// Moves to the next start element under the current one, passing over text, comments and
// instructions; false at the parent's end, the document's end or an error.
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
    // To be called just after a StartElement, which counts as depth 1; it returns on the matching
    // end tag. Nested texts are joined: <a>x<b>y</b>z</a> gives "xyz", and blank-only runs are
    // dropped unless they are CDATA.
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
    // On glibc, hands freed heap memory back to the system; on other platforms this does nothing.
    malloc_trim(0);
#endif
}

} // namespace xmlguard

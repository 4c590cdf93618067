/*
 * Reads the inspection's answer document as a stream of response elements. InspectionAnswerReader
 * pulls pieces from a Source, either a string in memory or the text of the return element inside a
 * downloaded SOAP envelope. It passes each piece through a Guard, which counts lines, refuses
 * over-long tags, comments and processing instructions, and breaks long text runs, and then feeds
 * the result to a QXmlStreamReader. next() finds the root, skips children until the first
 * response, and fills an InspectionResponse for each response the caller wants, cutting text
 * fields to fixed limits and recording each cut. Errors in the answer raise CertError, and errors
 * in the envelope raise ESoapError.
 */
#include "fveanswers.h"

#include "JpegDecoder.h"

#include "platform/soapclient.h"
#include "platform/soapxml.h"
#include "shared/xmlguard.h"

#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>

namespace inspectionanswers {

// Integer arithmetic with MaxBytes taken as 3,000,000 as an example: /3*4 gives 4,000,000 base64
// characters, *78/76 adds the two break characters per 76 for 4,105,263, and 4096 more gives
// 4,109,359.
qint64 maxPictureChars()
{
    // base64 makes four characters of three bytes, in lines of 76 with a line break after each.
    return jpegbounds::MaxBytes / 3 * 4 * 78 / 76 + 4096;
}

// Upper bound on the length of a comment, a processing instruction or a declaration, checked by
// Guard in its Special state.
qint64 maxSpecialChars()
{
    return 64 * 1024;
}

} // namespace inspectionanswers

using namespace inspectionanswers;

namespace {

// What the reader is given at a time: the reader holds an unfinished text until its end, and the
// guard breaks a text longer than this.
constexpr qsizetype PieceChars = 64 * 1024;
// A run of text or CDATA reaching this many characters without markup gets a break inserted by
// Guard.
constexpr qint64 BreakChars = 256 * 1024;

// Always raises the "refused" wording of InspectionAnswerNotReadText, carrying the guard's or
// reader's line.
[[noreturn]] void refused(const QString &why, qint64 line)
{
    throw CertError(InspectionAnswerNotReadText(true, why, line));
}

} // namespace

// refused selects the wording for input rejected by this reader's limits; otherwise the wording is
// for input that failed to parse as XML.
QString InspectionAnswerNotReadText(bool refused, const QString &message, qint64 line)
{
    return QString::fromUtf8(refused ? "Svarið frá FVE verður ikki lisið: %1 (linja %2)"
                                     : "Svarið frá FVE er ikki XML: %1 (linja %2)")
        .arg(message, QString::number(line));
}

// ---- what the reader is fed

class InspectionAnswerReader::Source
{
public:
    virtual ~Source() = default;
    // The next piece of the answer document; false when there is no more.
    virtual bool more(QString *piece) = 0;
};

// Everything the reader reads passes here first: each character is looked at once, in a state of
// the markup it stands in, and nothing is built.
class InspectionAnswerReader::Guard
{
public:
    // Returns the input with breaks inserted. In text an empty comment goes in, and in CDATA the
    // section is closed and reopened, so the reader reports one long text as several Characters
    // tokens. State carries over between calls, so a tag or section split across pieces is still
    // tracked.
    QString pass(const QString &in)
    {
        QString out;
        qsizetype from = 0;
        // Copies the input from `from` through i, then the mark, and restarts the run. With from =
        // 0 and i = 262143, 262144 characters are copied before the mark.
        const auto breakAfter = [&](qsizetype i, QLatin1String mark) {
            out.append(QStringView(in).mid(from, i + 1 - from));
            out.append(mark);
            from = i + 1;
            m_run = 0;
        };
        for (qsizetype i = 0; i < in.size(); ++i) {
            const QChar c = in.at(i);
            // Lines are counted for every character, inside markup too, so the line given in
            // refusals matches the input.
            if (c == QLatin1Char('\n'))
                ++m_line;
            if (!c.isSpace())
                m_anything = true;
            // m_run counts characters since the last change of state. On '<' it restarts at 1
            // because the '<' belongs to the tag whose length is bounded.
            ++m_run;
            switch (m_state) {
            // No break goes between '&' and ';', which would split a reference such as "&amp;",
            // nor after a high surrogate, which would split a pair; the break waits for the next
            // allowed character.
            case Text:
                if (c == QLatin1Char('<')) {
                    m_state = Open;
                    m_run = 1;
                } else if (c == QLatin1Char('&')) {
                    m_inReference = true;
                } else if (c == QLatin1Char(';')) {
                    m_inReference = false;
                } else if (m_run >= BreakChars && !m_inReference && !c.isHighSurrogate()) {
                    breakAfter(i, QLatin1String("<!---->"));
                }
                break;
            // The first character after '<' decides the state: '!' may begin CDATA or a comment,
            // '?' a processing instruction, and anything else (a name or '/') a tag.
            case Open:
                m_mark.clear();
                if (c == QLatin1Char('!')) {
                    m_state = Bang;
                    m_mark = c;
                } else {
                    m_state = c == QLatin1Char('?') ? Special : Tag;
                }
                break;
            // Collects characters after "<" until they spell "![CDATA[" or "!--", or can no longer
            // become either. "!D", as in a DOCTYPE, goes to Special at once.
            case Bang:
                m_mark += c;
                if (m_mark == QLatin1String("![CDATA[")) {
                    m_state = Cdata;
                    m_run = 0;
                } else if (m_mark == QLatin1String("!--")) {
                    m_state = Special;
                } else if (!QLatin1String("![CDATA[").startsWith(m_mark) && !QLatin1String("!--").startsWith(m_mark)) {
                    m_state = Special;
                }
                break;
            // Quoted attribute values get their own state, so a '>' inside a value does not end
            // the tag.
            case Tag:
                if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                    m_state = Quote;
                    m_quote = c;
                } else if (c == QLatin1Char('>')) {
                    m_state = Text;
                    m_run = 0;
                }
                break;
            case Quote:
                if (c == m_quote)
                    m_state = Tag;
                break;
            case Cdata:
                // The section ends only on "]]>", seen through m_last across piece boundaries. No
                // break follows a ']', since a break there could split a closing "]]>" so the
                // reader would not see the section end where the guard does.
                if (c == QLatin1Char('>') && m_last[0] == QLatin1Char(']') && m_last[1] == QLatin1Char(']')) {
                    m_state = Text;
                    m_run = 0;
                } else if (m_run >= BreakChars && c != QLatin1Char(']') && !c.isHighSurrogate()) {
                    breakAfter(i, QLatin1String("]]><![CDATA["));
                }
                break;
            // Comments, processing instructions and declarations stay here until a '>' and are
            // refused beyond maxSpecialChars.
            case Special:
                if (c == QLatin1Char('>')) {
                    m_state = Text;
                    m_run = 0;
                } else if (m_run > maxSpecialChars()) {
                    refused(QString::fromUtf8("ein viðmerking ella eitt boð er longri enn %1 teknir").arg(maxSpecialChars()),
                            m_line);
                }
                break;
            }
            // Tags, counted from their '<' including quoted values, are refused beyond
            // MaxTagChars.
            if ((m_state == Tag || m_state == Quote) && m_run > MaxTagChars)
                refused(QString::fromUtf8("eitt merki er longri enn %1 teknir").arg(MaxTagChars), m_line);
            // The last two characters carry over between calls to pass, so a "]]>" split between
            // pieces is still recognised.
            m_last[0] = m_last[1];
            m_last[1] = c;
        }
        // Appends what follows the last break, or the whole input when nothing was broken.
        out.append(QStringView(in).mid(from));
        return out;
    }
    // Whether anything but white space has passed.
    bool anything() const { return m_anything; }

private:
    enum State { Text, Open, Bang, Tag, Quote, Cdata, Special };
    State m_state = Text;
    qint64 m_run = 0;
    qint64 m_line = 1;
    QChar m_quote;
    QString m_mark;
    QChar m_last[2]; // the two characters before this one
    bool m_inReference = false;
    // Lets token() treat input of white space only as an empty document rather than as an error.
    bool m_anything = false;
};

namespace {

// Serves a document held in memory in pieces of at most PieceChars characters, one character more
// when a surrogate pair would otherwise be split.
class StringSource : public InspectionAnswerReader::Source
{
public:
    explicit StringSource(const QString &text) : m_text(text) {}
    bool more(QString *piece) override
    {
        if (m_at >= m_text.size())
            return false;
        qsizetype n = std::min(PieceChars, m_text.size() - m_at);
        // A pair of surrogates stays together: the reader takes the piece as UTF-8.
        if (m_at + n < m_text.size() && m_text.at(m_at + n - 1).isHighSurrogate())
            ++n;
        *piece = m_text.mid(m_at, n);
        m_at += n;
        return true;
    }

private:
    const QString m_text;
    qsizetype m_at = 0;
};

// The answer document inside the downloaded SOAP envelope. The frame before it (to the start of
// the return element) and after it is read by the XML reader, within MaxFrameBytes each; the text
// between is decoded here (UTF-8, the five named references, character references, CDATA
// sections) as it is read from the file, so it is never held whole.
class EnvelopeSource : public InspectionAnswerReader::Source
{
public:
    // Reads the frame when constructed, so envelope errors, SOAP faults included, are raised while
    // the reader is being built. When frame() reports the return element, the bytes left over in
    // head become the start of the text buffer.
    EnvelopeSource(QIODevice *device, const QString &where) : m_device(device), m_where(where)
    {
        const QByteArray head = m_device->read(MaxFrameBytes);
        // A UTF-16 byte-order mark or any NUL byte means the input is not UTF-8.
        if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF") || head.contains('\0'))
            malformed(QString::fromUtf8("svarið er ikki í UTF-8"));
        if (const QString why = xmlguard::refusal(head, SoapClient::EnvelopeBounds); !why.isEmpty())
            malformed(why);
        // The frame is given to the reader up to each ">" in turn, so that when it reports the
        // return element's start, nothing after its tag has been given to it.
        qsizetype at = 0;
        while (at < head.size()) {
            qsizetype end = head.indexOf('>', at);
            end = end < 0 ? head.size() : end + 1;
            m_outer.addData(head.mid(at, end - at));
            at = end;
            if (frame()) {
                m_buffer = head.mid(at);
                return;
            }
        }
        // A full head without the return element means the frame is longer than MaxFrameBytes.
        // Otherwise the reader's own error is reported, unless it only ran out of input.
        if (head.size() >= MaxFrameBytes)
            malformed(QString::fromUtf8("svarið byrjar ikki innan %1 bytes").arg(MaxFrameBytes));
        malformed(m_outer.hasError() && m_outer.error() != QXmlStreamReader::PrematureEndOfDocumentError
                      ? m_outer.errorString()
                      : QString::fromUtf8("svarið hevur einki úrslit"));
    }

    // Decodes text from the buffer into piece until PieceChars characters are collected or the
    // text ends at a '<' that is not CDATA. Returns false only when nothing was decoded.
    bool more(QString *piece) override
    {
        piece->clear();
        while (!m_done && piece->size() < PieceChars) {
            const char *d = m_buffer.constData();
            const qsizetype n = m_buffer.size();
            if (m_cdata) {
                // When no "]]>" is found, the last two bytes stay in the buffer, because they may
                // begin a "]]>" cut by the read. The stateful decoder holds a partial UTF-8
                // sequence until its next call.
                const qsizetype end = m_buffer.indexOf("]]>", m_at);
                if (end < 0) {
                    const qsizetype upto = std::max(m_at, n - 2);
                    piece->append(m_utf8(QByteArrayView(d + m_at, upto - m_at)));
                    m_at = upto;
                    needMore();
                    continue;
                }
                piece->append(m_utf8(QByteArrayView(d + m_at, end - m_at)));
                m_at = end + 3;
                m_cdata = false;
                continue;
            }
            qsizetype i = m_at;
            // Plain text runs to the next '&' or '<' and is decoded as it stands.
            while (i < n && d[i] != '&' && d[i] != '<')
                ++i;
            if (i > m_at) {
                piece->append(m_utf8(QByteArrayView(d + m_at, i - m_at)));
                m_at = i;
                continue;
            }
            // The buffer is used up without reaching markup, so more bytes are read.
            if (i == n) {
                needMore();
                continue;
            }
            if (d[i] == '&') {
                const qsizetype semicolon = m_buffer.indexOf(';', i);
                // A reference longer than 12 bytes from '&' to ';' is refused. When 12 or fewer
                // bytes remain and input may still follow, more is read first, since the ';' may
                // not have arrived. "&amp;" has its ';' 4 bytes after the '&'.
                if (semicolon < 0 || semicolon - i > 12) {
                    if (n - i <= 12 && !m_end) {
                        needMore();
                        continue;
                    }
                    malformed(QString::fromUtf8("ein óskilligur tilvísingur í tekstinum"));
                }
                piece->append(reference(QByteArrayView(d + i + 1, semicolon - i - 1)));
                m_at = semicolon + 1;
                continue;
            }
            static const QByteArray cdataOpen("<![CDATA[");
            // A '<' near the end of the buffer that could still begin "<![CDATA[" waits for more
            // bytes before it is judged.
            if (n - i < cdataOpen.size() && !m_end && cdataOpen.startsWith(m_buffer.mid(i))) {
                needMore();
                continue;
            }
            if (m_buffer.mid(i, cdataOpen.size()) == cdataOpen) {
                m_cdata = true;
                m_at = i + cdataOpen.size();
                continue;
            }
            // Any other '<' ends the text; the rest of the envelope is checked by finish().
            m_at = i;
            finish();
        }
        return !piece->isEmpty();
    }

private:
    [[noreturn]] void malformed(const QString &why) const
    {
        throw ESoapError(ESoapError::Malformed, QString::fromUtf8("óskilligt svar frá %1: %2").arg(m_where, why));
    }

    // Reads the frame's tokens given so far; true once the return element has started.
    bool frame()
    {
        // Returns false when the tokens given so far run out (PrematureEndOfDocument), so the
        // constructor can feed the next part of the frame.
        for (;;) {
            const QXmlStreamReader::TokenType t = m_outer.readNext();
            switch (t) {
            case QXmlStreamReader::Invalid:
                if (m_outer.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                    return false;
                malformed(m_outer.errorString());
            // An encoding declaration, when present, must be UTF-8, because the text is decoded
            // here as UTF-8.
            case QXmlStreamReader::StartDocument: {
                const QString encoding = m_outer.documentEncoding().toString();
                if (!encoding.isEmpty() && encoding.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) != 0)
                    malformed(QString::fromUtf8("svarið er í %1, ikki í UTF-8").arg(encoding));
                break;
            }
            case QXmlStreamReader::DTD:
                malformed(xmlguard::docTypeRefusedText());
            // Depth 1 must be the SOAP Envelope and depth 2 decides whether this is the Body. Only
            // the first element at depth 3 in the Body counts as the result or a Fault, and the
            // first element at depth 4 of a non-fault result is the return element.
            case QXmlStreamReader::StartElement:
                ++m_depth;
                if (m_depth == 1 && (m_outer.namespaceUri() != soapxml::envelopeNs || m_outer.name() != QLatin1String("Envelope")))
                    malformed(QString::fromUtf8("eingin SOAP envelope við body"));
                if (m_depth == 2)
                    m_inBody = m_outer.namespaceUri() == soapxml::envelopeNs && m_outer.name() == QLatin1String("Body");
                if (m_depth == 3 && m_inBody) {
                    if (m_seenResult)
                        break;
                    m_seenResult = true;
                    m_fault = m_outer.namespaceUri() == soapxml::envelopeNs && m_outer.name() == QLatin1String("Fault");
                }
                if (m_depth == 4 && m_inBody && m_fault)
                    m_faultPart = m_outer.name().toString();
                if (m_depth == 4 && m_inBody && !m_fault)
                    return true;
                break;
            case QXmlStreamReader::Characters:
                if (m_fault && m_depth == 4) {
                    if (m_faultPart == QLatin1String("faultcode"))
                        m_faultCode += m_outer.text();
                    else if (m_faultPart == QLatin1String("faultstring"))
                        m_faultText += m_outer.text();
                }
                break;
            case QXmlStreamReader::EndElement:
                --m_depth;
                // When the Fault closes, its faultstring is raised, or else its faultcode, or else
                // a fixed text, with the code attached.
                if (m_depth == 2 && m_inBody && m_fault) {
                    const QString code = m_faultCode.trimmed();
                    QString text = m_faultText.trimmed();
                    if (text.isEmpty())
                        text = code.isEmpty() ? QString::fromUtf8("SOAP fault uttan boð") : code;
                    throw ESoapError(ESoapError::Fault, text, 0, code);
                }
                // The result element closed without a child, so there is no return element to
                // read.
                if (m_depth == 2 && m_inBody)
                    malformed(QString::fromUtf8("svarið hevur einki úrslit"));
                break;
            default:
                break;
            }
        }
    }

    // Drops the bytes already consumed and reads up to 1 MiB. The first empty read marks the end,
    // and a later call after the end is raised as a truncated text.
    void needMore()
    {
        if (m_end)
            malformed(QString::fromUtf8("svarið endar inni í tekstinum"));
        m_buffer.remove(0, m_at);
        m_at = 0;
        const QByteArray more = m_device->read(1024 * 1024);
        if (more.isEmpty())
            m_end = true;
        m_buffer += more;
    }

    // Decodes the five named references and decimal or hexadecimal character references. Codes
    // outside the XML character ranges are refused: "#x41" gives 'A', while "#0" or "#xD800" are
    // refused.
    QString reference(QByteArrayView name) const
    {
        if (name == "lt")
            return QStringLiteral("<");
        if (name == "gt")
            return QStringLiteral(">");
        if (name == "amp")
            return QStringLiteral("&");
        if (name == "quot")
            return QStringLiteral("\"");
        if (name == "apos")
            return QStringLiteral("'");
        bool ok = false;
        uint code = 0;
        if (name.startsWith("#x"))
            code = name.toByteArray().mid(2).toUInt(&ok, 16);
        else if (name.startsWith("#"))
            code = name.toByteArray().mid(1).toUInt(&ok, 10);
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                             (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
        if (!ok || !allowed)
            malformed(QString::fromUtf8("ein óskilligur tilvísingur í tekstinum: &%1;").arg(QString::fromLatin1(name)));
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }

    // The text has ended at a "<": what follows must close the return element and the envelope.
    void finish()
    {
        // Fails on invalid or unfinished UTF-8 in the text. The tail is read to MaxFrameBytes + 1
        // bytes, so one extra byte shows that it is too long.
        m_done = true;
        if (m_utf8.hasError())
            malformed(QString::fromUtf8("svarið er ikki í UTF-8"));
        QByteArray tail = m_buffer.mid(m_at);
        m_buffer.clear();
        tail += m_device->read(MaxFrameBytes + 1 - tail.size());
        if (tail.size() > MaxFrameBytes)
            malformed(QString::fromUtf8("aftaná úrslitið koma meira enn %1 bytes").arg(MaxFrameBytes));
        // A fresh Guard applies the tag and comment limits to the tail. Its output is discarded,
        // because only its refusals matter here.
        InspectionAnswerReader::Guard().pass(QString::fromLatin1(tail));
        m_outer.addData(tail);
        bool closed = false;
        for (;;) {
            const QXmlStreamReader::TokenType t = m_outer.readNext();
            if (t == QXmlStreamReader::Invalid) {
                // Running out of input is accepted once every opened element has closed.
                if (m_outer.error() == QXmlStreamReader::PrematureEndOfDocumentError && m_depth == 0)
                    return;
                malformed(m_outer.errorString());
            }
            if (t == QXmlStreamReader::EndDocument)
                return;
            // A start tag before any end tag means the return element holds elements rather than
            // text alone.
            if (t == QXmlStreamReader::StartElement) {
                if (!closed)
                    malformed(QString::fromUtf8("úrslitið er ikki ein tekstur"));
                ++m_depth;
            }
            if (t == QXmlStreamReader::EndElement) {
                closed = true;
                --m_depth;
            }
        }
    }

    QIODevice *m_device;
    QString m_where;
    QXmlStreamReader m_outer;
    int m_depth = 0;
    bool m_inBody = false, m_seenResult = false, m_fault = false;
    QString m_faultPart, m_faultCode, m_faultText;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    bool m_end = false, m_done = false, m_cdata = false;
    QStringDecoder m_utf8{QStringDecoder::Utf8};
};

} // namespace

// ---- the reader

InspectionAnswerReader::InspectionAnswerReader(const QString &document)
    : m_source(std::make_unique<StringSource>(document)), m_guard(std::make_unique<Guard>())
{
}

InspectionAnswerReader::InspectionAnswerReader(QIODevice *envelope, const QString &where)
    : m_source(std::make_unique<EnvelopeSource>(envelope, where)), m_guard(std::make_unique<Guard>())
{
}

InspectionAnswerReader::~InspectionAnswerReader() = default;

// Raises the "not XML" wording with the reader's own error and line.
void InspectionAnswerReader::fail()
{
    throw CertError(InspectionAnswerNotReadText(false, m_xml.errorString(), m_xml.lineNumber()));
}

void InspectionAnswerReader::refuse(const QString &why)
{
    refused(why, m_xml.lineNumber());
}

// Every token passes through here. On PrematureEndOfDocument the next piece is guarded and fed in;
// a DTD is refused and nesting beyond MaxDepth is refused. m_depth, kept here, drives skipElement,
// text and readPicture.
QXmlStreamReader::TokenType InspectionAnswerReader::token()
{
    for (;;) {
        const QXmlStreamReader::TokenType t = m_xml.readNext();
        if (t == QXmlStreamReader::Invalid) {
            if (m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                fail();
            QString piece;
            if (m_source->more(&piece)) {
                m_xml.addData(m_guard->pass(piece));
                continue;
            }
            // The input has ended: whole when its root has closed, or when it held nothing.
            if ((m_inRoot && m_depth == 0) || !m_guard->anything())
                return QXmlStreamReader::EndDocument;
            fail();
        }
        if (t == QXmlStreamReader::DTD)
            refuse(xmlguard::docTypeRefusedText());
        if (t == QXmlStreamReader::StartElement && ++m_depth > MaxDepth)
            refuse(QString::fromUtf8("skjalið liggur ov djúpt: meira enn %1 element hvørt inni í øðrum").arg(MaxDepth));
        if (t == QXmlStreamReader::EndElement)
            --m_depth;
        return t;
    }
}

// True at the start of a child of the current element. False at its end tag (consumed) or at the
// end of the document; text, comments and other tokens between them are passed over.
bool InspectionAnswerReader::nextChild()
{
    for (;;) {
        switch (token()) {
        case QXmlStreamReader::StartElement:
            return true;
        case QXmlStreamReader::EndElement:
        case QXmlStreamReader::EndDocument:
            return false;
        default:
            break;
        }
    }
}

// Called just after a StartElement, which token() has already counted in m_depth, and reads until
// that element's end. An end of document inside the element fails.
void InspectionAnswerReader::skipElement()
{
    const int depth = m_depth;
    while (m_depth >= depth)
        if (token() == QXmlStreamReader::EndDocument)
            fail();
}

// Collects the non-white-space text of the current element and its descendants, keeping at most
// maxChars characters but counting the whole length. With maxChars 10 and a text of 25 characters,
// 10 are kept and (name, 25) is added to r->cut when r is given.
QString InspectionAnswerReader::text(int maxChars, const char *name, InspectionResponse *r)
{
    QString kept;
    qint64 length = 0;
    const int depth = m_depth;
    while (m_depth >= depth) {
        const QXmlStreamReader::TokenType t = token();
        if (t == QXmlStreamReader::EndDocument)
            fail();
        if (t != QXmlStreamReader::Characters || m_xml.isWhitespace())
            continue;
        const QStringView piece = m_xml.text();
        length += piece.size();
        if (kept.size() < maxChars)
            kept.append(piece.left(maxChars - kept.size()));
    }
    if (length > maxChars) {
        // A pair of surrogates is not cut in two.
        if (!kept.isEmpty() && kept.back().isHighSurrogate())
            kept.chop(1);
        if (r)
            r->cut.append({QString::fromLatin1(name), length});
    }
    return kept;
}

// Only the first picture element of each kind is read, and later ones are skipped. Attributes are
// cut to MaxPictureAttributeChars. Once the base64 would pass maxPictureChars, tooLong is set and
// the data is dropped, though the element is still read to its end.
void InspectionAnswerReader::readPicture(AnswerPictureText *p)
{
    if (p->present) {
        skipElement();
        return;
    }
    p->present = true;
    const QXmlStreamAttributes a = m_xml.attributes();
    p->id = a.value(QLatin1String("id")).left(MaxPictureAttributeChars).toString();
    p->extension = a.value(QLatin1String("extension")).left(MaxPictureAttributeChars).toString();
    p->encoding = a.value(QLatin1String("encoding")).left(MaxPictureAttributeChars).toString();
    const int depth = m_depth;
    while (m_depth >= depth) {
        const QXmlStreamReader::TokenType t = token();
        if (t == QXmlStreamReader::EndDocument)
            fail();
        if (t != QXmlStreamReader::Characters || m_xml.isWhitespace() || p->tooLong)
            continue;
        const QStringView piece = m_xml.text();
        if (p->base64.size() + piece.size() > maxPictureChars()) {
            p->tooLong = true;
            p->base64 = QByteArray();
            continue;
        }
        p->base64 += piece.toLatin1();
    }
}

// Each known field is taken from its first element only; repeated and unknown elements are
// skipped.
void InspectionAnswerReader::readAuthority(InspectionResponse *r)
{
    struct Field
    {
        const char *name;
        QString *text;
        bool seen = false;
    };
    Field fields[] = {{"name", &r->name},         {"address", &r->address}, {"phone", &r->phone},
                      {"email", &r->email},       {"signedby", &r->signedBy}, {"signature", &r->signature},
                      {"signeddate", &r->signedDate}};
    while (nextChild()) {
        const QStringView name = m_xml.name();
        if (name == QLatin1String("signatureimage")) {
            readPicture(&r->signatureImage);
            continue;
        }
        if (name == QLatin1String("stamp")) {
            readPicture(&r->stamp);
            continue;
        }
        Field *field = std::find_if(std::begin(fields), std::end(fields),
                                    [&](const Field &f) { return name == QLatin1String(f.name); });
        if (field == std::end(fields) || field->seen) {
            skipElement();
            continue;
        }
        field->seen = true;
        *field->text = text(MaxLineChars, field->name, r);
    }
}

// The first call reads up to the root element. An empty document ends at once. Each later call
// fills r from the next wanted response and returns true, or returns false when the root has
// ended.
bool InspectionAnswerReader::next(InspectionResponse *r, const std::function<bool(const QString &)> &wanted)
{
    if (m_ended)
        return false;
    if (!m_inRoot) {
        for (;;) {
            const QXmlStreamReader::TokenType t = token();
            if (t == QXmlStreamReader::StartElement)
                break;
            if (t == QXmlStreamReader::EndDocument) {
                m_ended = true;
                return false;
            }
        }
        m_inRoot = true;
    }
    for (;;) {
        if (!nextChild()) {
            // The root has ended; what follows it must be well-formed too.
            while (token() != QXmlStreamReader::EndDocument) {
            }
            m_ended = true;
            return false;
        }
        // Names are checked only before the first response; after it every child of the root is
        // read as a response.
        if (!m_begun && m_xml.name() != QLatin1String("response")) {
            skipElement();
            continue;
        }
        m_begun = true;
        *r = InspectionResponse();
        const QXmlStreamAttributes a = m_xml.attributes();
        r->requestId = a.value(QLatin1String("requestid")).toString();
        if (!wanted(r->requestId)) {
            skipElement();
            continue;
        }
        r->status = a.value(QLatin1String("status")).left(MaxLineChars).toString();
        r->regtime = a.value(QLatin1String("regtime")).left(MaxLineChars).toString();
        // Each kind of child is taken once; repeats and unknown children are skipped.
        bool documentNo = false, authority = false, rejectedBy = false, rejectMessage = false;
        while (nextChild()) {
            const QStringView name = m_xml.name();
            if (name == QLatin1String("documentno") && !documentNo) {
                documentNo = true;
                r->documentNo = text(MaxLineChars, "documentno", r);
            } else if (name == QLatin1String("authority") && !authority) {
                authority = true;
                readAuthority(r);
            } else if (name == QLatin1String("rejectedby") && !rejectedBy) {
                rejectedBy = true;
                r->rejectedBy = text(MaxLineChars, "rejectedby", r);
            } else if (name == QLatin1String("rejectmessage") && !rejectMessage) {
                rejectMessage = true;
                r->rejectMessage = text(MaxMessageChars, "rejectmessage", r);
            } else {
                skipElement();
            }
        }
        return true;
    }
}

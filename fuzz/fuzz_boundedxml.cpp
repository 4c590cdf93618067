// Reads arbitrary bytes with the bounded XML reader under small bounds, beside a plain parser with
// no bounds at all. What the plain parser reads before its first error decides what the guard must
// do: a tag of more attributes than the bound, elements deeper than it, more nodes than it or a
// document type must be refused by the pass that runs before the parser reads a character; and a
// document the pass admits must then read, token by token, exactly as the plain parser reads it,
// without the reader's own count finding what the pass did not. The tree's way in
// (xmlguard::setContent) is run on the same bytes, as the text and as bytes.
#include "shared/xmlguard.h"

#include <QDomDocument>
#include <QList>
#include <QString>
#include <QXmlStreamReader>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr xmlguard::Bounds Tight{4, 40, 3};

struct Token
{
    QXmlStreamReader::TokenType type;
    QString name;
    QString text;
    qsizetype attributes;
    bool operator==(const Token &o) const
    {
        return type == o.type && name == o.name && text == o.text && attributes == o.attributes;
    }
};

Token tokenOf(const QXmlStreamReader &r)
{
    return {r.tokenType(), r.name().toString(), r.text().toString(), r.attributes().size()};
}

// What the plain parser reads up to its first error, and whether any of it passes a bound.
struct Reading
{
    QList<Token> tokens;
    bool pastBound = false;
};

template <typename Input>
Reading plainReading(const Input &input)
{
    Reading out;
    QXmlStreamReader r(input);
    int depth = 0;
    qint64 nodes = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.hasError())
            break;
        out.tokens.append(tokenOf(r));
        switch (r.tokenType()) {
        case QXmlStreamReader::DTD: out.pastBound = true; break;
        case QXmlStreamReader::StartElement:
            nodes += 1 + r.attributes().size();
            if (++depth > Tight.maxDepth || r.attributes().size() > Tight.maxAttributes)
                out.pastBound = true;
            break;
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::Characters:
            if (!r.isWhitespace() || r.isCDATA())
                ++nodes;
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference: ++nodes; break;
        default: break;
        }
        if (nodes > Tight.maxNodes)
            out.pastBound = true;
    }
    return out;
}

template <typename Input>
void compare(const Input &input)
{
    const Reading plain = plainReading(input);
    xmlguard::BoundedReader reader(input, Tight);
    const bool refusedAhead = reader.refused();
    if (plain.pastBound && !refusedAhead)
        std::abort(); // the parser was let read what the bounds refuse
    if (refusedAhead) {
        // Nothing was read; the reason is ours, with a place.
        if (reader.xml().characterOffset() != 0 || reader.reason().isEmpty() || reader.lineNumber() < 1
            || reader.columnNumber() < 1)
            std::abort();
        return;
    }
    QList<Token> bounded;
    while (!reader.xml().atEnd()) {
        reader.next();
        if (reader.hasError())
            break;
        bounded.append(tokenOf(reader.xml()));
    }
    // What the pass admitted the reader's own count admits too, and it reads as the plain parser.
    if (reader.refused() || bounded != plain.tokens)
        std::abort();
    if (reader.hasError() && reader.reason().isEmpty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The parser's words that the tree's way in logs would flood the fuzzer's output.
    static const bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    compare(bytes);
    compare(text);

    QDomDocument doc;
    xmlguard::Failure failure;
    if (!xmlguard::setContent(doc, bytes, Tight, &failure) && failure.message.isEmpty())
        std::abort();
    if (!xmlguard::setContent(doc, text, Tight, &failure) && failure.message.isEmpty())
        std::abort();
    return 0;
}

/*
 * Turns a DOM tree into Latin-1 XML bytes with a fixed layout: serialize() writes the declaration
 * and then each top-level node, and element() writes one element at a given indentation level.
 * appendNode() dispatches on the node's kind, and appendElement() recurses back into it for the
 * children, so the layout flag chosen at one element governs everything below it. Attributes of
 * listed elements are written in a set order, and text is escaped by appendEscaped(). Characters
 * the Latin-1 writer drops vanish, and those above U+00FF become decimal character references.
 */
#include "orderedxml.h"

#include "shared/latin1xml.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>

#include <algorithm>
#include <array>
#include <vector>

namespace orderedxml {

namespace {

// One element's name and its attributes in the order they are written.
struct AttributeOrder
{
    const char *element;
    std::vector<const char *> names;
};

// The order in which each element's attributes are written. An element that holds both kinds of
// a shared name list (a picture of the exporter, one of the inspection) never occurs; each kind
// keeps its own order within the list.
const std::array<AttributeOrder, 8> &orders()
{
    // Each element name occurs once, so the lookup in appendElement finds at most one list.
    static const std::array<AttributeOrder, 8> table = {{
        {"certificate", {"id", "type", "status", "number", "regdate", "sentdate", "confirmdate", "rejectdate", "systembuild"}},
        // The request sent to the inspection is the certificate element under another name.
        {"certrequest", {"id", "type", "status", "number", "regdate", "sentdate", "confirmdate", "rejectdate", "systembuild"}},
        {"seq", {"name", "value"}},
        {"signature", {"guid", "use", "id", "extension", "encoding"}},
        {"signatureimage", {"id", "extension", "encoding"}},
        {"stamp", {"id", "extension", "encoding"}},
        {"add", {"id", "addr"}},
        {"req", {"buildno", "log", "certcount", "opencount", "waitcount", "rejectcount", "confcount", "computername",
                 "username", "ip", "kavrinid", "kavrinname", "datafilesize", "os"}},
    }};
    return table;
}

// Gives the attribute's index in the list, or 1000 when the element or the attribute is not
// listed, so unlisted attributes sort after every listed one.
int rankOf(const std::vector<const char *> *known, const QString &name)
{
    if (known)
        for (size_t i = 0; i < known->size(); ++i)
            if (name == QLatin1String((*known)[i]))
                return int(i);
    return 1000;
}

// What XML cannot hold is decided in one place, the Latin-1 writer's rule.
bool allowed(uint code)
{
    return !latin1xml::isDroppedChar(char32_t(code));
}

void appendReference(QByteArray &out, uint code)
{
    out.append("&#");
    out.append(QByteArray::number(code));
    out.append(';');
}

// A new line and two spaces per level: level 3 gives six spaces.
void indent(QByteArray &out, int level)
{
    out.append('\n');
    out.append(QByteArray(level * 2, ' '));
}

// A CDATA section stays one as far as Latin-1 allows; "]]>" in the content and characters beyond
// Latin-1 (which a CDATA section cannot escape) close it and continue outside. Line ends stay as
// they are: the base64 lines of a picture keep their CR LF in the file.
void appendCData(QByteArray &out, QStringView text)
{
    bool open = false;
    auto openSection = [&] {
        if (!open)
            out.append("<![CDATA[");
        open = true;
    };
    auto closeSection = [&] {
        if (open)
            out.append("]]>");
        open = false;
    };
    // For the text a]]>b this writes <![CDATA[a]]]]>&gt;<![CDATA[b]]>: the two brackets stay
    // inside the first section, which closes before the >, and a new section opens for b.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        uint code = c.unicode();
        // A valid surrogate pair is joined into one code point and both units are consumed.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        }
        if (!allowed(code))
            continue;
        // For U+20AC this closes any open section and writes &#8364;, since a reference means
        // nothing inside CDATA.
        if (code > 0xFF) {
            closeSection();
            appendReference(out, code);
            continue;
        }
        if (code == '>' && i >= 2 && text.at(i - 1) == QLatin1Char(']') && text.at(i - 2) == QLatin1Char(']') && open) {
            closeSection();
            out.append("&gt;");
            continue;
        }
        openSection();
        out.append(char(code));
    }
    // An empty text still gives <![CDATA[]]>, so the node stays a CDATA section.
    if (text.isEmpty())
        openSection();
    closeSection();
}

// Only text, CDATA and entity references: such an element is written on one line.
bool textOnly(const QDomNode &node)
{
    for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling())
        if (!c.isText() && !c.isCDATASection() && !c.isEntityReference())
            return false;
    return true;
}

// Text that is more than layout: then the children are written as they stand, without line
// breaks or indentation of ours, which would change it.
bool mixed(const QDomNode &node)
{
    for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling())
        if (c.isText() && !c.isCDATASection() && !c.nodeValue().trimmed().isEmpty())
            return true;
    return false;
}

void appendNode(QByteArray &out, const QDomNode &node, int level, bool layout);

void appendElement(QByteArray &out, const QDomElement &e, int level, bool layout)
{
    const QString name = e.tagName();
    out.append('<');
    appendEscaped(out, name, false);

    const std::vector<const char *> *known = nullptr;
    for (const AttributeOrder &o : orders())
        if (name == QLatin1String(o.element))
            known = &o.names;
    const QDomNamedNodeMap map = e.attributes();
    std::vector<std::pair<int, QDomAttr>> attributes;
    attributes.reserve(size_t(map.count()));
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr a = map.item(i).toAttr();
        attributes.emplace_back(rankOf(known, a.name()), a);
    }
    // Listed attributes go by their rank. Ties, which only unlisted attributes can have, go by
    // name: a certificate with foo, number and id is written id, number, foo.
    std::sort(attributes.begin(), attributes.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second.name() < b.second.name();
    });
    for (const auto &[rank, a] : attributes) {
        out.append(' ');
        appendEscaped(out, a.name(), false);
        out.append("=\"");
        appendEscaped(out, a.value(), true);
        out.append('"');
    }

    // An element with no children at all closes itself, as <b/>.
    if (!e.hasChildNodes()) {
        out.append("/>");
        return;
    }
    out.append('>');
    // Children are written as they stand when there is only text, when the caller asked for no
    // layout, or when real text sits among the elements; mixed content also turns layout off below
    // it.
    if (textOnly(e) || !layout || mixed(e)) {
        const bool inner = layout && !mixed(e);
        for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling())
            appendNode(out, c, level + 1, inner);
    } else {
        // Element content: blank text nodes are dropped, and each other child goes on its own line
        // one level deeper, with the end tag on a line at this level. For <a><b/> <c>x</c></a> at
        // level 0 this gives <a>, then <b/> and <c>x</c> each indented two spaces, then </a>.
        for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling()) {
            if (c.isText() && !c.isCDATASection()) // layout whitespace: ours replaces it
                continue;
            indent(out, level + 1);
            appendNode(out, c, level + 1, true);
        }
        indent(out, level);
    }
    out.append("</");
    appendEscaped(out, name, false);
    out.append('>');
}

void appendNode(QByteArray &out, const QDomNode &node, int level, bool layout)
{
    if (node.isCDATASection()) {
        appendCData(out, node.nodeValue());
    } else if (node.isText()) {
        appendEscaped(out, node.nodeValue(), false);
    } else if (node.isElement()) {
        appendElement(out, node.toElement(), level, layout);
    } else if (node.isComment()) {
        // Comments, instructions and entity names do not pass through appendEscaped(); their text
        // goes through latin1xml::encode as it stands.
        out.append("<!--");
        out.append(latin1xml::encode(node.nodeValue()));
        out.append("-->");
    } else if (node.isProcessingInstruction()) {
        const QDomProcessingInstruction pi = node.toProcessingInstruction();
        out.append("<?");
        out.append(latin1xml::encode(pi.target()));
        if (!pi.data().isEmpty()) {
            out.append(' ');
            out.append(latin1xml::encode(pi.data()));
        }
        out.append("?>");
    } else if (node.isEntityReference()) {
        out.append('&');
        out.append(latin1xml::encode(node.nodeName()));
        out.append(';');
    }
}

} // namespace

void appendEscaped(QByteArray &out, QStringView text, bool attribute)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        // The common case first: printable ASCII that needs nothing.
        if (u >= 0x20 && u < 0x7F && u != '&' && u != '<' && u != '>' && u != '"') {
            out.append(char(u));
            continue;
        }
        uint code = u;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        }
        if (!allowed(code))
            continue;
        switch (code) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append(attribute ? "&quot;" : "\""); break;
        // A carriage return is always written as a reference, since a parser would otherwise
        // normalize it to a line feed.
        case '\r': out.append("&#13;"); break;
        // In an attribute, a parser would turn a raw line feed or tab into a space, so these
        // become references; in text they stay as they are.
        case '\n':
            if (attribute)
                out.append("&#10;");
            else
                out.append('\n');
            break;
        case '\t':
            if (attribute)
                out.append("&#9;");
            else
                out.append('\t');
            break;
        // Code points 0x80 to 0xFF go out as single Latin-1 bytes; anything above, for example
        // U+1F600 from a surrogate pair, is written as &#128512;.
        default:
            if (code > 0xFF)
                appendReference(out, code);
            else
                out.append(char(code));
        }
    }
}

QByteArray element(const QDomElement &e, int level)
{
    QByteArray out;
    out.reserve(4096);
    appendElement(out, e, level, true);
    return out;
}

QByteArray serialize(const QDomDocument &doc)
{
    // The declaration comes first, so any xml instruction in the document is skipped below.
    QByteArray out(latin1xml::Declaration);
    out.append('\n');
    for (QDomNode n = doc.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isProcessingInstruction() && n.toProcessingInstruction().target() == QLatin1String("xml"))
            continue; // ours is written above
        // A document type and loose text between top-level nodes are not written.
        if (n.isDocumentType() || (n.isText() && !n.isCDATASection()))
            continue;
        appendNode(out, n, 0, true);
        out.append('\n');
    }
    return out;
}

} // namespace orderedxml

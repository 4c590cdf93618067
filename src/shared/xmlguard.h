#pragma once
// XML that reaches us from a file, the auction server or a web service is measured before it is
// parsed.
//
// It may carry a document type declaration, and with it entities: one short entity referenced a
// few thousand times expands to gigabytes inside the parser and freezes the program. None of our
// documents needs a DTD, so every reader refuses a document that declares one.
//
// A few bytes can also make the parse itself cost without end: elements nested 100,000 deep make
// the tree's parse quadratic (minutes at full load) and its recursive copy and write run out of
// stack; 16 MB of small elements become gigabytes as a tree; thousands of attributes on one element
// cost the reader a comparison of each with each. So before any parser sees a document, a pass that
// reads each character once and builds nothing counts its depth, its nodes and the attributes of
// each element, and the document is refused past bounds set from what such a document really
// holds. The pass reads the bytes in the encoding the parser will read them in, so a document in
// UTF-16 or a declared encoding that spells the markup otherwise is measured all the same.
#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

class QDomDocument;

namespace xmlguard {

struct Bounds
{
    int maxDepth;      // elements inside one another
    qint64 maxNodes;   // elements, attributes, texts, comments: what a tree of the document holds
    int maxAttributes; // on one element
};

// For a document that names no bounds of its own (our own files). They nest fewer than ten deep
// and hold a few tens of thousands of nodes at the most; a tree of 200,000 nodes takes some tens
// of megabytes in their shapes and a fraction of a second to build, and at most some 250 MB in the
// dearest shape (TreeBytesPerNode). Answers from outside are held to bounds of their own.
inline constexpr Bounds DefaultBounds{64, 200000, 256};

// Bounds of the documents from outside that are read in more than one place, each far above what a
// real one holds and low enough that its parse costs a small multiple of a real one. (The market
// service's answers have theirs, per method, with its interface.)
namespace documents {
// The inspection's answers for a period, read as a tree: an answer is some twenty nodes (its
// pictures are one text each) and a period holds a few hundred sent certificates. 60,000 nodes are
// 3,000 answers and cost a tree at most some 75 MB (TreeBytesPerNode).
inline constexpr Bounds InspectionAnswers{16, 60000, 64};
// The auction server's price response (opcode 216) of one day, read by BoundedReader: a round is
// some ten nodes and each bidder's client in it seven; a day of 500 rounds with 50 bidders each is
// under 200,000.
inline constexpr Bounds PriceResponse{16, 400000, 64};
} // namespace documents

// The reason given for a refused document, in the parsers' own voice.
QString docTypeRefusedText();

// True when the prolog declares a document type. Only the prolog is read (up to the root element's
// name), and declared entities are never expanded.
bool declaresDocType(const QByteArray &bytes);
bool declaresDocType(const QString &text);

// Why the document may not be parsed: a document type it declares, or the first bound it passes,
// as a text for the user; empty when it is within its bounds. *line and *column (from 1) say where
// the refusal was found. Well-formedness is not checked here: the parse that follows reports that
// with its own position.
QString refusal(const QByteArray &bytes, const Bounds &bounds = DefaultBounds, int *line = nullptr,
                int *column = nullptr);
QString refusal(const QString &text, const Bounds &bounds = DefaultBounds, int *line = nullptr, int *column = nullptr);

// QDomDocument::setContent after refusal(): a refused document gives false with the reason in
// *message and its position in *line and *column, and leaves the document empty.
bool setContent(QDomDocument &doc, const QByteArray &bytes, const Bounds &bounds, QString *message = nullptr,
                int *line = nullptr, int *column = nullptr);
bool setContent(QDomDocument &doc, const QString &text, const Bounds &bounds, QString *message = nullptr,
                int *line = nullptr, int *column = nullptr);
// Why a document was not read, for a message that says what it is: refused (past a bound or for
// its document type, though it may be well-formed) or not well-formed.
struct Failure
{
    bool refused = false;
    QString message;
    int line = 0;
    int column = 0;
};
bool setContent(QDomDocument &doc, const QString &text, const Bounds &bounds, Failure *failure);
bool setContent(QDomDocument &doc, const QByteArray &bytes, const Bounds &bounds, Failure *failure);
// The same within DefaultBounds.
bool setContent(QDomDocument &doc, const QByteArray &bytes, QString *message = nullptr, int *line = nullptr,
                int *column = nullptr);
bool setContent(QDomDocument &doc, const QString &text, QString *message = nullptr, int *line = nullptr,
                int *column = nullptr);

// What a document costs as a tree (QDomDocument), measured on Qt 6.4: an element some 280
// bytes, a text some 210, the first attribute of an element some 2,200 (its attribute map) and each
// further one some 450, besides the characters. The dearest node is thus an element with one
// attribute: some 1,250 bytes a node. A reader that builds a tree keeps its nodes under what its
// memory allows at that price; an answer that must hold more is read by BoundedReader into records
// of our own instead.
inline constexpr qint64 TreeBytesPerNode = 1250;

// A document read token by token within bounds, for answers too large for a tree: it refuses a
// document type, and counts depth, nodes and each element's attributes as it reads (as refusal()
// does, but in the reader's own reading of the document, so no spelling reads otherwise), stopping
// with the reason at the first bound passed. Nothing is built but what the caller takes.
class BoundedReader
{
public:
    BoundedReader(const QString &text, const Bounds &bounds);
    BoundedReader(const QByteArray &bytes, const Bounds &bounds);

    // The next token, counted; at an error or a refusal the reader is at its end.
    QXmlStreamReader::TokenType next();
    // The next child element of the current element: true at its start, false at the current
    // element's end, the document's end or an error.
    bool nextChild();
    // Reads past the end of the current element, counting what it holds.
    void skipElement();
    // The text of the current element and of all inside it, as a tree gives it (text that is only
    // white space between markup left out); the reader is at the element's end afterwards.
    QString elementText();

    QXmlStreamReader &xml() { return m_xml; }
    const QXmlStreamReader &xml() const { return m_xml; }
    bool hasError() const { return m_xml.hasError(); }
    // True when the document was stopped for a bound or its document type, not for its form.
    bool refused() const { return m_refused; }
    QString errorString() const { return m_xml.errorString(); }

private:
    void count();
    QString elementText(bool keep);
    QXmlStreamReader m_xml;
    Bounds m_bounds;
    int m_depth = 0;
    qint64 m_nodes = 0;
    bool m_refused = false;
};

// Gives the memory that a large reading freed back to the system. The C library keeps freed small
// blocks for later use, and a tree of a million nodes leaves hundreds of megabytes of them held by
// a program that will not need them again.
void releaseFreedMemory();

// Declared before a large reading's tree or buffers, it gives their memory back when they go.
class ReleaseFreedMemoryAtEnd
{
public:
    ReleaseFreedMemoryAtEnd() = default;
    ReleaseFreedMemoryAtEnd(const ReleaseFreedMemoryAtEnd &) = delete;
    ReleaseFreedMemoryAtEnd &operator=(const ReleaseFreedMemoryAtEnd &) = delete;
    ~ReleaseFreedMemoryAtEnd() { releaseFreedMemory(); }
};

} // namespace xmlguard

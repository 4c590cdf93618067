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

#include <limits>

class QDomDocument;

namespace xmlguard {

struct Bounds
{
    int maxDepth;      // elements inside one another
    qint64 maxNodes;   // elements, attributes, texts, comments: what a tree of the document holds
    int maxAttributes; // on one element
};

// For a document that names no bounds of its own (our own files, read as a tree): the nodes are
// held to what a tree may take at TreeBytesPerNode within the memory a reading may use. Answers
// from outside are held to bounds of their own.
inline constexpr Bounds DefaultBounds{64, 200000, 256};

// Bounds of the documents from outside that are read in more than one place, each far above what a
// real one holds and low enough that its parse costs a small multiple of a real one. (The market
// service's answers have theirs, per method, with its interface.)
namespace documents {
// The inspection's answers for a period, read as a tree: an answer is some twenty nodes (its
// pictures are one text each) and a period holds a few hundred sent certificates. 60,000 nodes are
// 3,000 answers and cost a tree at most some 75 MB (TreeBytesPerNode).
inline constexpr Bounds InspectionAnswers{16, 60000, 64};
// The auction server's price response (opcode 216) of one day, read by BoundedReader. The
// longest day the market runs (2,000 rounds of 50 joins each, written as the server writes it,
// one line a join) must pass: bench_answers and tst_answerreading read that day and count it.
inline constexpr Bounds PriceResponse{16, 1200000, 64};
// Our own files that are read token by token and never held as a tree (the certificates, the
// signature pictures): what they build is bounded by the file's size, so their nodes are not
// counted; the attributes of an element and the depth are, before the reader pays for them.
inline constexpr Bounds StreamedFile{64, std::numeric_limits<qint64>::max(), 256};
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
    QString message; // in the user's words
    int line = 0;
    int column = 0;
    // The parser's own words (English) for a document that is not well-formed, for the log only;
    // empty for a refusal.
    QString parserMessage;
};
bool setContent(QDomDocument &doc, const QString &text, const Bounds &bounds, Failure *failure);
bool setContent(QDomDocument &doc, const QByteArray &bytes, const Bounds &bounds, Failure *failure);
// Why a reader stopped, in the user's words: our own reason for a refusal or an error raised by
// us, the kind of fault for a document that is not well-formed (the parser's English words,
// errorString(), belong in the log).
QString readerErrorText(const QXmlStreamReader &reader);
// The same for a parser's message that came without its kind (QDomDocument's).
QString parserMessageText(const QString &parserMessage);
// The same within DefaultBounds.
bool setContent(QDomDocument &doc, const QByteArray &bytes, QString *message = nullptr, int *line = nullptr,
                int *column = nullptr);
bool setContent(QDomDocument &doc, const QString &text, QString *message = nullptr, int *line = nullptr,
                int *column = nullptr);

// What a node of a tree (QDomDocument) costs at the most, in its dearest shape (an element with
// one attribute, whose attribute map is the dearest part), as the memory tests of each reading
// measure it. A reader that builds a tree keeps its nodes under what its memory allows at that
// price; an answer that must hold more is read by BoundedReader into records of our own instead.
inline constexpr qint64 TreeBytesPerNode = 1250;

// A document read token by token within bounds, for answers too large for a tree. Before the
// reader sees a character, the same one pass that refusal() makes counts the whole document: the
// parser compares each attribute of a tag with every earlier one before it hands the tag on, so a
// count after it would come after the cost. The reader then counts depth, nodes and each
// element's attributes again as it reads (in its own reading of the document, so no spelling that
// the pass reads otherwise goes uncounted), stopping with the reason at the first bound passed.
// Nothing is built but what the caller takes.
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
    // The reader's error: for a document that is not well-formed, the parser's own words
    // (English, for the log); reason() says it to the user.
    QString errorString() const { return m_xml.errorString(); }

    // Stops the reading for a bound of the caller's own: refused() with why as the reason.
    void refuse(const QString &why);
    // Why the reading stopped, in the user's words (readerErrorText()); empty while it reads on.
    QString reason() const { return readerErrorText(m_xml); }
    // Where it stopped (from 1): where the count found a bound passed, else where the reader is.
    qint64 lineNumber() const { return m_line > 0 ? m_line : m_xml.lineNumber(); }
    qint64 columnNumber() const { return m_line > 0 ? m_column : m_xml.columnNumber(); }

private:
    void countAhead(const QString &refusal, int line, int column);
    void count();
    QString elementText(bool keep);
    QXmlStreamReader m_xml;
    Bounds m_bounds;
    int m_depth = 0;
    qint64 m_nodes = 0;
    bool m_refused = false;
    int m_line = 0;
    int m_column = 0;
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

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

class QDomDocument;

namespace xmlguard {

struct Bounds
{
    int maxDepth;      // elements inside one another
    qint64 maxNodes;   // elements, attributes, texts, comments: what a tree of the document holds
    int maxAttributes; // on one element
};

// For a document that names no bounds of its own. Our files and answers nest fewer than ten deep
// and hold a few tens of thousands of nodes at the most (a busy day's purchase log); a tree of
// 200,000 nodes takes some tens of megabytes and a fraction of a second to build.
inline constexpr Bounds DefaultBounds{64, 200000, 256};

// Bounds of the documents from outside that are read in more than one place, each far above what a
// real one holds and low enough that its parse costs a small multiple of a real one. (The market
// service's answers have theirs, per method, with its interface.)
namespace documents {
// The inspection's answers for a period: an answer is some twenty nodes (its pictures are one text
// each) and a period holds a few hundred sent certificates.
inline constexpr Bounds InspectionAnswers{16, 400000, 64};
// The auction server's price response (opcode 216) of one day: a round is some ten nodes and each
// bidder's client in it seven; a day of 500 rounds with 50 bidders each is under 200,000.
inline constexpr Bounds PriceResponse{16, 1000000, 64};
// A day's purchase log: three nodes an item (the element, "str", "evt"); a busy day logs some
// thousands of items.
inline constexpr Bounds PurchaseLog{8, 300000, 16};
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
// The same within DefaultBounds.
bool setContent(QDomDocument &doc, const QByteArray &bytes, QString *message = nullptr, int *line = nullptr,
                int *column = nullptr);
bool setContent(QDomDocument &doc, const QString &text, QString *message = nullptr, int *line = nullptr,
                int *column = nullptr);

} // namespace xmlguard

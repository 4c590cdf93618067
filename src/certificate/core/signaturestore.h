#pragma once
// signature.xml, the signature and stamp pictures the inspection returns with every confirmed
// certificate, kept in memory between operations.
//
// The file keeps every picture ever received, some 6 KB per confirmed certificate: tens of MB
// after a few years. Reading and writing all of it for every picture made each answer cost more
// than the last. So the store reads the file once, keeps each picture element as the bytes it has
// in the file with its id, and reads the file again only when it changed on disk since (as the
// data.xml store does). A new picture is appended in memory; saving joins the pieces and replaces
// the file atomically, the replaced file staying as signature.xml.bak. The answers of one fetch
// run in one Batch and save once.
//
// A file that does not parse, or that declares a DTD, raises DataFileError and is never
// overwritten. What the program does not know in the file stays in it, untouched.
#include "CertTypes.h"
#include "certfiles.h"
#include "storedfile.h"

#include <QByteArray>
#include <QDomElement>
#include <QHash>
#include <QString>

#include <vector>

class SignatureStore : public BatchedStore
{
public:
    explicit SignatureStore(const QString &path);
    SignatureStore(const SignatureStore &) = delete;
    SignatureStore &operator=(const SignatureStore &) = delete;

    QString path() const { return m_path; }

    // Stores a picture node of the inspection's answer unless its id is stored already (ids
    // compare as integers: "7" and "007" are one). An id that is not an integer raises
    // EConvertError and nothing is stored. The picture is what its text decodes to (characters
    // outside the base64 alphabet skipped); its clean encoding is stored.
    void StoreSignature(const QDomElement &pictureNode);
    // The text of the first picture of that id; empty when none is stored.
    QString GetSignatureData(int id);
    // The number of pictures in the file.
    int Count();

    // Batch (BatchedStore): StoreSignature inside one changes the memory only, and the file is
    // read (and checked) before the work runs. A failing save leaves the file and the memory as
    // they were before the batch.

    struct Piece
    {
        QByteArray bytes; // a picture element, or what stands between them
        int id = 0;
        bool picture = false;
    };

private:
    void ensureCurrent() override;
    void save() override;
    void load();
    void append(const QByteArray &bytes, int id);

    QString m_path;
    bool m_loaded = false;
    FileStamp m_stamp;
    // The document as read; the pieces read from it refer to its bytes.
    QByteArray m_file;
    QByteArray m_head, m_tail;
    std::vector<Piece> m_pieces;
    // The first piece of each id.
    QHash<int, size_t> m_index;
    // The pieces as saved last, put back when a save fails (pictures are only ever appended).
    std::vector<Piece> m_savedPieces;
    QHash<int, size_t> m_savedIndex;
};

// Through a store of its own (the file read once for the call), for callers without a context.
void StoreSignature(const QDomElement &pictureNode, const QString &fileName = SignatureFileName());
QString GetSignatureData(int id, const QString &fileName = SignatureFileName());

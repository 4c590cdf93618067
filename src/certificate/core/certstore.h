#pragma once
// data.xml, the file of every certificate, kept in memory between operations.
//
// With ten thousand certificates the file is some 40 MB, and reading and writing all of it for
// every change took seconds; the answers of the inspection are applied one certificate at a time.
// So the store reads the file once, keeps each certificate element as the bytes it has in the
// file, and reads the file again only when it changed on disk since (size, times, file identity,
// and the content while a change could still hide within the file system's time step).
// A change rewrites only the element concerned; saving joins the pieces and replaces the file
// atomically, the replaced file staying as data.xml.bak. Operations that change several
// certificates run in one Batch and save once.
//
// A file that does not parse raises DataFileError and is never overwritten. Elements and
// attributes the program does not know stay in the file, untouched.
#include "CertTypes.h"
#include "storedfile.h"

#include <QDomDocument>
#include <QDomElement>

#include <memory>
#include <vector>

// A stored certificate element together with the document that owns it (a QDomElement alone
// does not keep its document alive).
struct CertificateNode
{
    QDomDocument document;
    QDomElement element;
    bool isNull() const { return element.isNull(); }
    // The element's XML text, the same bytes on every run: the body of the request to the
    // inspection is built from it. Characters above U+00FF stand as "&#N;".
    QString xmlText() const;
};

class CertStore : public BatchedStore
{
public:
    explicit CertStore(const QString &path);
    ~CertStore();
    CertStore(const CertStore &) = delete;
    CertStore &operator=(const CertStore &) = delete;

    QString path() const { return m_path; }

    // Writes the empty file, replacing any file of that name.
    void CreateDataFile();
    // Appends the certificate as the last one and saves.
    void AddCertificate(const TGenericSertificate *certificate);
    // Rewrites the stored element with the same id (and Occurrence) and saves. False (after the information box)
    // when the file does not hold it; nothing is saved then.
    bool UpdateCertificate(const TGenericSertificate *certificate);
    // Removes the stored element with the same id (and Occurrence) and saves; false (after the information box)
    // when the file does not hold it.
    bool DeleteCertificate(const TGenericSertificate *certificate);
    // The stored element of that id (the occurrence-th of them, for a file that repeats an id), in
    // a document of its own; null when the file does not hold it.
    CertificateNode FindCertificateNode(const QString &id, int occurrence = 0);
    // Appends a certificate element made elsewhere (a changed copy of a stored one) and saves.
    void AppendCertificateElement(const QDomElement &element);
    // Every stored certificate as a new list, in file order. Raises DataFileError for a file that
    // does not parse or holds a value that does not read ("INF" for a weight): either way the file
    // is damaged, and its backup can be offered.
    std::unique_ptr<TGenericSertificateList> LoadCertificates();
    // The highest certificate number stored; 0 when there is none.
    int HighestCertificateNumber();
    int Count();
    // Puts the .bak copy in place of the file; the file it replaces stays beside it as
    // "<name>.damaged-<time>". For the start-up question after a DataFileError.
    void RestoreFromBackup();

    // Batch (BatchedStore): the operations above inside one change the document in memory only.
    // A failing save leaves the file and the memory as they were before the batch.

    struct Piece;

private:
    // Reads the file when it is not in memory or changed on disk since it was read or saved.
    void ensureCurrent() override;
    bool unchangedOnDisk();
    void load(class CertificateReader *reader);
    void save() override;
    int find(const QString &id, int occurrence = 0) const;
    void insertCertificate(const QByteArray &bytes, const QString &id, const QString &number);

    QString m_path;
    bool m_loaded = false;
    FileStamp m_stamp;
    QByteArray m_head, m_tail;
    std::vector<Piece> m_pieces;
    // The document as saved last, put back when a save fails.
    QByteArray m_savedHead, m_savedTail;
    std::vector<Piece> m_savedPieces;
};

// Reads every certificate of a data file (a store of its own, read once).
std::unique_ptr<TGenericSertificateList> LoadCertificates(const QString &fileName);
// The highest certificate number in a data file; 0 when it holds none. Raises as LoadCertificates.
int HighestCertificateNumber(const QString &fileName);

#pragma once
// Certificate numbers and identities. Named counters live in seq.xml (padded to a fixed 1001
// bytes); the counter "CERTID" numbers the certificates. Counting is serialised between processes
// by a lock file beside it, and a counter that cannot be trusted never hands out a number.
#include "CertTypes.h"

#include <QDomDocument>

// The counter could not hand out a number. When seq.xml was damaged, it has been moved aside and
// rebuilt from the highest number in data.xml, so asking again gives the next number.
class SeqError : public CertError
{
public:
    using CertError::CertError;
};

class TSEQ
{
public:
    // The counters of the given folder (seq.xml, its lock file, and data.xml to start a lost
    // certificate counter again); without one, the program folder.
    explicit TSEQ(const QString &folder = QString());

    // The next value of the counter (1 the first time). Raises SeqError or CertError instead of
    // handing out a number it cannot vouch for.
    int NextValue(const QString &name);
    int NextCertNumber() { return NextValue(QStringLiteral("CERTID")); }
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
    static QString NewCertificateId();
    static QString NewGuid();
    // Writes the empty counters file, replacing any file of that name.
    void CreateSeqFile();
    // Raises SeqError naming seq.xml or its lock file when something other than a regular file
    // stands there (a folder, a named pipe, a device) or it is past the size cap; for the start,
    // which reads the counters only when a number is needed.
    void CheckFiles() const;

private:
    QString file(const char *name) const;
    int firstFreeCertNumber() const;
    QDomDocument rebuiltCounters() const;

    QString m_folder;
};

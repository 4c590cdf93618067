#include "uSeq.h"

#include "certfiles.h"
#include "certstore.h"
#include "CertXml.h"
#include "DataFolderLock.h"

#include "shared/apppaths.h"
#include "shared/clock.h"
#include "orderedxml.h"
#include "storedfile.h"
#include "shared/safefile.h"
#include "shared/xmlguard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QUuid>

#include <limits>

using namespace certxml;

namespace {

constexpr int TextLimit = 1000;
constexpr int PaddedSize = 1001;
const QString CertCounter = QStringLiteral("CERTID");

QString seqTemplate()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<seqs>\n</seqs>");
}

QDomElement addCounter(QDomDocument &doc, const QString &name, int value)
{
    QDomElement seq = doc.createElement(QStringLiteral("seq"));
    seq.appendChild(doc.createElement(QStringLiteral("description")));
    SetXmlAttribute(seq, QStringLiteral("name"), name);
    SetXmlAttribute(seq, QStringLiteral("value"), QString::number(value));
    doc.documentElement().appendChild(seq);
    return seq;
}

const char *const LockName = "seq.lock";

// The counters file or its lock, when it is no file to read: a folder, a named pipe, a device, or
// far too large. It is left as it is; without it the counters are made again from data.xml. Said
// at the start, and when a number was asked for (counting).
QString unusableText(const QString &path, const QString &reason, bool counting)
{
    const QString refused = counting ? QString::fromUtf8("\nEinki nummar varð givið.") : QString();
    if (path.endsWith(QLatin1String(LockName)))
        return QString::fromUtf8("Lásfílan hjá teljarunum, %1, kann ikki nýtast: %2%3\nFlyt hana úr mappuni og royn "
                                 "aftur.")
            .arg(QDir::toNativeSeparators(path), reason, refused);
    return QString::fromUtf8("Teljarafílan %1 kann ikki nýtast: %2%3\nFlyt hana úr mappuni, so verða teljararnir "
                             "gjørdir av nýggjum eftir veiðuváttanunum.")
        .arg(QDir::toNativeSeparators(path), reason, refused);
}

QString exhaustedText(const QString &path)
{
    return QString::fromUtf8("Teljararnir í %1 eru komnir at hægsta talinum, ið er; einki nummar varð givið, og "
                            "einki varð goymt.")
        .arg(path);
}

QByteArray padded(const QDomDocument &doc, const QByteArray &tail)
{
    QByteArray text = orderedxml::serialize(doc);
    if (text.size() > TextLimit)
        throw SeqError(QStringLiteral("Sequence length is larger than 1000"));
    text.append(QByteArray(PaddedSize - text.size(), ' '));
    return text + tail;
}

} // namespace

TSEQ::TSEQ(const QString &folder) : m_folder(folder.isEmpty() ? AppPaths::programFolder() : folder) {}

QString TSEQ::file(const char *name) const
{
    return certfiles::InFolder(m_folder, name);
}

// Where a lost certificate counter starts again: after the highest number in data.xml, so no
// number is handed out twice.
int TSEQ::firstFreeCertNumber() const
{
    const QString data = file(certfiles::Data);
    const int highest = QFile::exists(data) ? HighestCertificateNumber(data) : 0;
    if (highest == std::numeric_limits<int>::max())
        throw SeqError(exhaustedText(data));
    return highest + 1;
}

// The counters file as it should be when it is missing or lost.
QDomDocument TSEQ::rebuiltCounters() const
{
    QDomDocument doc = parseText(seqTemplate());
    const int first = firstFreeCertNumber();
    if (first > 1)
        addCounter(doc, CertCounter, first);
    return doc;
}

QString TSEQ::NewCertificateId()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

QString TSEQ::NewGuid()
{
    return NewCertificateId();
}

void TSEQ::CheckFiles() const
{
    for (const QString &path : {file(certfiles::Seq), file(LockName)}) {
        // The user's link to where he keeps the counters, with no file there yet, is as good as
        // no file: the counters are made where it leads when the first number is taken.
        if (path == file(certfiles::Seq) && QFileInfo(path).isSymLink() && safefile::nothingBehind(path))
            continue;
        const QString why = safefile::whyNotRegularOrAbsent(path);
        if (!why.isEmpty())
            throw SeqError(unusableText(path, why, false));
    }
}

void TSEQ::CreateSeqFile()
{
    saveDocument(parseText(seqTemplate()), file(certfiles::Seq));
}

int TSEQ::NextValue(const QString &name)
{
    const QString path = file(certfiles::Seq);
    // Lock a file of its own: seq.xml itself is replaced on every save.
    const QString lockPath = file(LockName);
    if (const QString why = PrepareLockFile(lockPath); !why.isEmpty())
        throw SeqError(unusableText(lockPath, why, true));
    QLockFile lock(lockPath);
    lock.setStaleLockTime(30000);
    // An empty lock file left by a killed program names no holder; it is taken over once it is a
    // few seconds old instead of blocking numbers for the whole stale time.
    QElapsedTimer waited;
    waited.start();
    bool locked = false;
    do {
        RemoveDeadLockFile(lockPath);
        locked = lock.tryLock(250);
    } while (!locked && lock.error() == QLockFile::LockFailedError && waited.elapsed() < 5000);
    if (!locked) {
        if (lock.error() == QLockFile::LockFailedError)
            throw CertError(QString::fromUtf8("Teljarafílan %1 er í nýtslu hjá øðrum forriti; royn aftur.").arg(path));
        // The lock file is made, but its few bytes fail on a full disk: that is no fault of the folder.
        const qint64 room = safefile::bytesAvailableAt(lockPath);
        const QString why = safefile::diskFull(room, 0) ? safefile::diskFullText(room)
                                                        : QString::fromUtf8("ikki ber til at skriva í mappuna");
        throw CertError(QString::fromUtf8("Teljarafílan %1 kann ikki læsast: %2.").arg(path, why));
    }

    if (!QFile::exists(path))
        saveBytes(padded(rebuiltCounters(), {}), path);

    const safefile::Loaded loaded = safefile::load(path);
    if (!loaded)
        throw SeqError(unusableText(path, loaded.reason, true));
    const QByteArray &all = loaded.bytes;
    QByteArray head = all.left(TextLimit);
    const qsizetype zero = head.indexOf('\0');
    if (zero >= 0)
        head.truncate(zero);
    const QByteArray tail = all.mid(PaddedSize);

    QDomDocument doc;
    QDomElement counter;
    bool damaged = !xmlguard::setContent(doc, head) || doc.documentElement().isNull();
    if (!damaged) {
        for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("seq")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("seq")))
            if (e.attribute(QStringLiteral("name")) == name) {
                counter = e;
                break;
            }
        if (!counter.isNull()) {
            bool ok = false;
            counter.attribute(QStringLiteral("value")).trimmed().toInt(&ok);
            damaged = !ok;
        }
    }
    if (damaged) {
        // Keep the damaged file for whoever looks into it, and start again from data.xml.
        const QString aside = path + QStringLiteral(".damaged-") +
                              Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
        // Only once it is kept is it made anew: a copy that failed (a full disk) keeps it in place.
        QString why;
        if (!safefile::save(aside, all, &why, false))
            throw SeqError(QString::fromUtf8("Teljarafílan %1 er skadd og kundi ikki goymast til síðis, so hon er ikki "
                                            "gjørd av nýggjum; einki nummar varð givið. %2")
                               .arg(path, why));
        saveBytes(padded(rebuiltCounters(), {}), path);
        throw SeqError(QString::fromUtf8("Teljarafílan %1 var skadd. Hon er goymd sum %2 og gjørd av nýggjum eftir "
                                        "veiðuváttanunum; einki nummar varð givið, vinarliga royn aftur.")
                           .arg(path, aside));
    }

    // A file without the certificate counter (the empty file, or one edited by hand) has lost it
    // just as a missing file has.
    if (counter.isNull())
        counter = addCounter(doc, name, name == CertCounter ? firstFreeCertNumber() : 1);
    const int value = counter.attribute(QStringLiteral("value")).trimmed().toInt();
    // The next value would wrap round to a negative number; the file stays as it is.
    if (value == std::numeric_limits<int>::max())
        throw SeqError(exhaustedText(path));
    SetXmlAttribute(counter, QStringLiteral("value"), QString::number(value + 1));
    saveBytes(padded(doc, tail), path);
    return value;
}

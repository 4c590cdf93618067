/*
 * Keeps the day's bid-response XML file growing without rewriting it. Open either checks an
 * existing file token by token or creates one with an empty root. It then records where the end
 * tag starts, the file's size, its tail bytes and its device and inode. Append builds one resp
 * element and reopens the file by path. It writes the element plus a fresh tail at the recorded
 * end, but only while fstat still shows the same inode and size; otherwise it reads the file again
 * once. BidResponseWriter runs Append on its own thread in queue order and queues one Sync behind
 * each burst of presses.
 */
#include "bidresponselog.h"

#include "shared/Pelmor_conversions.h"
#include "shared/apppaths.h"
#include "shared/cp1252.h"
#include "shared/safefile.h"
#include "shared/xmlguard.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Written at the top of a new file; open accepts an existing file whose declared encoding is empty
// or "utf-8" in any case.
const char *const Declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// EndTag is what open looks for and what Append writes over; Tail adds one newline and is written
// after every element, so after a press the file ends with exactly "</resonses>\n".
const QByteArray EndTag = QByteArrayLiteral("</resonses>");
const QByteArray Tail = EndTag + '\n';
// Append pairs ElementNames[i] with Texts(entry).at(i), so the two must keep the same length and
// order, eight each.
const char *const ElementNames[] = {"ClientID",   "CurrPrice",  "LotinfoRECIDResponse", "Lottext",
                                    "PriceBegin", "lblCaption", "BidStatus",            "inserted"};

bool isXmlChar(char32_t c)
{
    // The characters XML 1.0 lets a document hold; anything else, such as 0x1 or 0xFFFE, becomes a
    // question mark in xmlSafe.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// A text as XML can hold it: a control character from a lot text would make the whole day's file
// unreadable, so it is written as a question mark, as code page 1252 writes what it cannot hold.
QString xmlSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Walks code points rather than UTF-16 units, so a surrogate pair is tested and kept as one
    // character.
    for (const char32_t c : text.toUcs4())
        if (isXmlChar(c))
            out += QString::fromUcs4(&c, 1);
        else
            out += QLatin1Char('?');
    return out;
}

// Works on the UTF-8 bytes and escapes &, < and >. A CR becomes a character reference because an
// XML reader turns a literal CR or CR LF into LF, and the text read back would differ. Quotes are
// left as they are, since the text only stands inside an element.
QByteArray escaped(const QString &text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#xd;"; break;
        default: out += c;
        }
    }
    return out;
}

// The only bytes open allows after the last "</resonses>"; anything else refuses the file.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Writes all of bytes at offset, short writes and interruptions continued; false with errno set.
bool writeAt(int fd, const QByteArray &bytes, qint64 offset)
{
    // pwrite at an explicit offset, so the file position plays no part and each call continues
    // where a short write stopped. A zero return is turned into EIO, so the caller always has an
    // errno for its message.
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}
} // namespace

QString TBidResponseLog::BidStateText(int state)
{
    // 2 is the entry's default, so an entry written before the server answers shows notBidding.
    switch (state) {
    case 0: return QStringLiteral("isBidding");
    case 1: return QStringLiteral("lostConnection");
    case 2: return QStringLiteral("notBidding");
    default: return QStringLiteral("?");
    }
}

QStringList TBidResponseLog::Texts(const BidResponseEntry &e)
{
    // The order of ElementNames. Only the time of day is written, since the file's name already
    // carries the day.
    return {QString::number(e.ClientId),
            XmlNumber2(e.Price),
            QString::number(e.LotId),
            xmlSafe(e.LotText),
            XmlNumber2(e.PriceBegin),
            xmlSafe(e.PriceCaption),
            BidStateText(e.BidState),
            e.At.time().toString(QStringLiteral("hh:mm:ss.zzz"))};
}

qint64 TBidResponseLog::Checksum(const QStringList &texts)
{
    // The texts are summed as code page 1252 bytes, not as the UTF-8 written to the file. Example:
    // "1" and "2" join to "12", bytes 49 and 50, and the bound i + 1 < size sums only 49. One byte
    // or none gives 0.
    const QByteArray bytes = cp1252::encode(texts.join(QString()));
    qint64 sum = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i)
        sum += quint8(bytes.at(i));
    return sum;
}

QString TBidResponseLog::FileFor(const QDate &day)
{
    // An eight-digit day before "cli.xml", under BidResponseLog in the program folder.
    return QDir(AppPaths::programFolder()).filePath(QStringLiteral("BidResponseLog/%1cli.xml").arg(day.toString(QStringLiteral("yyyyMMdd"))));
}

bool TBidResponseLog::open(const QString &path, QString *error)
{
    // Cleared first, so every failure below leaves no file checked and the next Append calls open
    // again.
    m_path.clear();
    // Builds the refusal with the reader's line number; the end-tag check has no line and passes
    // 0.
    auto refuse = [&](int line, const QString &why) {
        if (error)
            *error = QStringLiteral("%1 is not a bid-response log (line %2: %3); it is left as it is")
                         .arg(path, QString::number(line), why);
        return false;
    };
    QByteArray bytes;
    if (!QFileInfo::exists(path)) {
        // A new file is the declaration, an empty root and the tail, so the end-tag search below
        // finds it as it finds any other.
        bytes = QByteArray(Declaration) + "\r\n<resonses>\n" + Tail;
        if (!safefile::save(path, bytes, error, false))
            return false;
    } else {
        // Capped at ReadCap, the same cap Append keeps on writes, so a file this program grew is
        // never too large to load.
        if (!safefile::load(path, &bytes, error, ReadCap))
            return false;
        // Read as a stream: the root must be ours, and nothing but blanks may follow it, since the
        // next press is written where its end tag stands.
        xmlguard::BoundedReader reader(bytes, Bounds);
        bool root = false;
        while (!reader.xml().atEnd()) {
            const QXmlStreamReader::TokenType token = reader.next();
            if (token == QXmlStreamReader::StartDocument) {
                const QStringView encoding = reader.xml().documentEncoding();
                if (!encoding.isEmpty() && encoding.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) != 0)
                    return refuse(int(reader.lineNumber()), QStringLiteral("it is written in %1").arg(encoding));
            } else if (token == QXmlStreamReader::StartElement) {
                // A second root element is refused as well as a foreign one; skipElement passes
                // over the root's content without building a tree.
                if (root || reader.xml().name() != QLatin1String("resonses"))
                    return refuse(int(reader.lineNumber()), QStringLiteral("no root \"resonses\""));
                root = true;
                reader.skipElement();
            } else if (root && token != QXmlStreamReader::EndDocument && token != QXmlStreamReader::Invalid
                       && !(token == QXmlStreamReader::Characters && reader.xml().isWhitespace())) {
                return refuse(int(reader.lineNumber()), QStringLiteral("something follows the root"));
            }
        }
        if (reader.hasError())
            return refuse(int(reader.lineNumber()), reader.errorString());
        if (!root)
            return refuse(int(reader.lineNumber()), QStringLiteral("no root \"resonses\""));
    }
    // The last occurrence in the raw bytes. The stream check allows "</resonses >", which is valid
    // XML, but it does not match here and is refused, since Append writes over these exact bytes.
    const qsizetype end = bytes.lastIndexOf(EndTag);
    if (end < 0 || !std::all_of(bytes.cbegin() + end + EndTag.size(), bytes.cend(), isBlank))
        return refuse(0, QStringLiteral("its end tag is not written as \"</resonses>\""));
    // The stat size must equal the bytes loaded; its device and inode become the identity Append
    // checks before each press.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || st.st_size != bytes.size()) {
        if (error)
            *error = QStringLiteral("%1 changed while it was read").arg(path);
        return false;
    }
    m_end = end;
    m_size = bytes.size();
    // The end tag plus any blanks after it, kept so a failed write can put them back.
    m_tail = bytes.mid(end);
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_path = path;
    return true;
}

bool TBidResponseLog::Append(const BidResponseEntry &entry, QString *error)
{
    // Chosen by the entry's own date, so the first press after midnight differs from m_path and
    // opens the new day's file.
    const QString path = FileFor(entry.At.date());
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create the folder of %1").arg(path);
        return false;
    }

    const QStringList texts = Texts(entry);
    QByteArray resp = "  <resp>\n";
    for (int i = 0; i < texts.size(); ++i)
        resp += QByteArray("    <") + ElementNames[i] + '>' + escaped(texts.at(i)) + "</" + ElementNames[i] + ">\n";
    resp += "    <checksum>" + QByteArray::number(Checksum(texts)) + "</checksum>\n  </resp>\n";
    // The element followed by the end tag again, so the file is whole XML once the write is done.
    const QByteArray bytes = resp + Tail;

    int fd = -1;
    // The file as this run left it; one that another program replaced or changed is read again.
    for (int attempt = 0; fd < 0 && attempt < 2; ++attempt) {
        if (path != m_path && !open(path, error))
            return false;
        // O_NONBLOCK keeps the open from waiting when a FIFO stands at the path with no reader;
        // such an open fails instead.
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (error)
                *error = QStringLiteral("%1 cannot be opened for writing: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            m_path.clear();
            return false;
        }
        struct stat st {};
        // Any difference from what this run recorded clears m_path, so the second attempt reads
        // the file again through open; a second difference gives up.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != m_device || st.st_ino != m_inode
            || st.st_size != m_size) {
            ::close(fd);
            fd = -1;
            m_path.clear();
        }
    }
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("%1 keeps changing under the log; the press is not logged").arg(path);
        return false;
    }
    // Checked on the end offset plus the new bytes, so the file after the write stays within
    // ReadCap.
    if (m_end + bytes.size() > ReadCap) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("%1 holds as much as a day's log may (%2 MB); the press is not logged")
                         .arg(path, QString::number(ReadCap >> 20));
        return false;
    }

    // Overwrites the old tail from m_end onward.
    bool written = writeAt(fd, bytes, m_end);
    // Example: m_end 100 and m_size 120, that is the 12-byte tail plus 8 blanks. A 450-byte write
    // ends at 550 and needs no cut. A write shorter than 20 bytes would leave old bytes behind it,
    // and the cut removes them.
    if (written && m_size > m_end + bytes.size())
        written = ::ftruncate(fd, off_t(m_end + bytes.size())) == 0; // blanks a foreign writer left
    if (!written) {
        // Saved now, since the restoring calls can overwrite errno.
        const int why = errno;
        // The end tag back where it stood: the region was the file's before, so it takes no room.
        const bool restored = writeAt(fd, m_tail, m_end) && ::ftruncate(fd, off_t(m_size)) == 0;
        ::close(fd);
        // When even the restore fails, nothing is known about the file, so the next press reads it
        // again.
        if (!restored)
            m_path.clear();
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, safefile::writeErrorText(QFileDevice::WriteError,
                                                                               QString::fromLocal8Bit(std::strerror(why)), why,
                                                                               safefile::bytesAvailableAt(path), bytes.size()));
        return false;
    }
    ::close(fd);
    // m_end moves past the element only, because the new tail starts there; m_size then matches
    // the file just written.
    m_end += resp.size();
    m_size = m_end + Tail.size();
    m_tail = Tail;
    return true;
}

bool TBidResponseLog::Sync(QString *error)
{
    // No file checked this run means nothing written, so there is nothing to sync.
    if (m_path.isEmpty())
        return true;
    // Opened again by path because Append closes its descriptor after every press.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        m_path.clear(); // gone since: nothing of it to sync, and the next press starts the day anew
        return true;
    }
    const bool synced = fd >= 0 && ::fdatasync(fd) == 0;
    // Read before close, which may change errno.
    const int why = errno;
    if (fd >= 0)
        ::close(fd);
    if (!synced && error)
        *error = QStringLiteral("%1: %2").arg(m_path, safefile::writeErrorText(QFileDevice::WriteError,
                                                                             QString::fromLocal8Bit(std::strerror(why)), why,
                                                                             safefile::bytesAvailableAt(m_path), 0));
    return synced;
}

BidResponseWriter::BidResponseWriter(QObject *parent) : QObject(parent), m_worker(new QObject)
{
    m_thread.setObjectName(QStringLiteral("BidResponseLog"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

BidResponseWriter::~BidResponseWriter()
{
    // Drains every queued press and the pending sync first. The worker is then deleted only after
    // the thread has stopped, when nothing can run on it.
    WaitWritten();
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void BidResponseWriter::Append(const BidResponseEntry &entry)
{
    // entry is captured by value, since the caller's copy may be gone when the worker runs.
    QMetaObject::invokeMethod(m_worker, [this, entry] {
        QString why;
        bool ok = false;
        try {
            ok = m_log.Append(entry, &why);
        } catch (const std::exception &e) {
            why = QString::fromLocal8Bit(e.what());
        }
        if (!ok)
            tell(why);
        // Once after a burst of presses, behind the last of them.
        if (ok && !m_syncQueued) {
            // Presses that come before this sync runs see the flag set and queue nothing more, so
            // a burst shares one fdatasync.
            m_syncQueued = true;
            QMetaObject::invokeMethod(m_worker, [this] { syncIfQueued(); }, Qt::QueuedConnection);
        }
    }, Qt::QueuedConnection);
}

void BidResponseWriter::syncIfQueued()
{
    // The sync queued by Append and the one WaitWritten forces both land here; the flag lets only
    // the first of them call Sync.
    if (!m_syncQueued)
        return;
    m_syncQueued = false;
    QString why;
    if (!m_log.Sync(&why))
        tell(why);
}

void BidResponseWriter::tell(const QString &why)
{
    // Queued to this object's thread, so receivers of failed run on the thread that owns the
    // writer, not on the log's.
    QMetaObject::invokeMethod(this, [this, why] { emit failed(why); }, Qt::QueuedConnection);
}

void BidResponseWriter::WaitWritten()
{
    // A blocking queued call from the log's own thread would wait on itself, so that case is
    // skipped, as is a thread that is not running. The call runs behind every Append already
    // queued, so on return all of them are done.
    if (QThread::currentThread() != &m_thread && m_thread.isRunning())
        QMetaObject::invokeMethod(m_worker, [this] { syncIfQueued(); }, Qt::BlockingQueuedConnection);
}

/*
 * Implements what the in-memory stores share: a FileStamp built from stat(2) tells whether the
 * file on disk is still the one read or saved, a BatchedStore counts nested batches and saves once
 * when the outermost one ends with unsaved changes, and the storedfile functions read, restore and
 * convert the files. read stamps the file before loading it and keeps the bytes in the stamp, and
 * unchangedOnDisk compares against those bytes until the file's time is old enough to be relied on
 * alone. Each failure to use a file is raised through fileError, which names the backup and
 * whether it exists.
 */
#include "storedfile.h"

#include "shared/clock.h"
#include "shared/latin1xml.h"
#include "shared/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <optional>

#include <cerrno>
#include <cstring>

FileStamp FileStamp::of(const QString &path)
{
    FileStamp s;
    struct stat st {};
    // When stat fails (no file, no access), the stamp keeps exists false and zero fields, so it
    // equals only another stamp that failed the same way.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = st.st_mtim;
    s.changed = st.st_ctim;
    return s;
}

bool FileStamp::sameAs(const FileStamp &o) const
{
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
}

bool FileStamp::unchangedOnDisk(const QString &path)
{
    const FileStamp now = of(path);
    if (!now.sameAs(*this))
        return false;
    if (contentChecked)
        return true;
    // A read that fails, or bytes that differ from those read or saved last, count as a change on
    // disk.
    QByteArray bytes;
    if (!safefile::load(path, &bytes) || bytes != content)
        return false;
    // Once the step of the file's time has passed, a later write shows in the time, and the copy
    // of the content is no longer needed.
    timespec clock {};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    // Example: modified at 10.00 s and clock at 10.25 s gives 0.25, over 0.1, so later checks
    // trust the stamp alone; at 10.05 s the content is kept and compared again next time.
    const double since = double(clock.tv_sec - now.modified.tv_sec) + double(clock.tv_nsec - now.modified.tv_nsec) / 1e9;
    contentChecked = since > 0.1;
    if (contentChecked)
        content = QByteArray();
    return true;
}

void BatchedStore::beginBatch()
{
    ensureCurrent();
    ++m_batchDepth;
}

void BatchedStore::endBatch()
{
    // Only the outermost end saves, and only when something changed since markSaved; the depth is
    // already back to zero when a save raises.
    if (--m_batchDepth == 0 && m_dirty)
        save();
}

void BatchedStore::changed()
{
    m_dirty = true;
    // Outside a batch, each change is saved at once.
    if (m_batchDepth == 0)
        save();
}

namespace storedfile {

namespace {

bool isLatin1Name(const QByteArray &name)
{
    // The name is lowered first, so "ISO-8859-1" and "Latin1" both match; an empty name matches
    // none.
    const QByteArray n = name.toLower();
    return n == "iso-8859-1" || n == "iso8859-1" || n == "iso_8859-1" || n == "latin1" || n == "latin-1" ||
           n == "l1" || n == "us-ascii" || n == "ascii";
}

} // namespace

DataFileError fileError(const QString &path, const QString &why)
{
    const QString bak = safefile::backupPath(path);
    return DataFileError(path, why, bak, QFile::exists(bak));
}

QByteArray load(const QString &path)
{
    safefile::Loaded loaded = safefile::load(path);
    if (!loaded)
        throw fileError(path, loaded.reason);
    return std::move(loaded.bytes);
}

void requireRegularOrAbsent(const QString &path)
{
    const QString why = safefile::whyNotRegularOrAbsent(path);
    if (!why.isEmpty())
        throw fileError(path, why);
}

void restoreFromBackup(const QString &path)
{
    // The backup is read first: when it cannot be loaded, nothing at the path is moved.
    const QByteArray bytes = load(safefile::backupPath(path));
    QString inTheWay = path;
    const QFileInfo info(path);
    // A link to a regular file has its target moved aside, so the link itself survives; a link to
    // anything else is moved aside itself.
    if (info.isSymLink()) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            inTheWay.clear(); // a link to nothing: the save writes the file it names
        else if (S_ISREG(st.st_mode))
            inTheWay = info.canonicalFilePath();
    }
    struct stat there {};
    if (!inTheWay.isEmpty() && ::lstat(QFile::encodeName(inTheWay).constData(), &there) == 0) {
        const QString aside =
            inTheWay + QStringLiteral(".damaged-") + Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
        // rename(2) itself: QFile::rename falls back to copying, which would read a named pipe or a
        // device for good.
        if (::rename(QFile::encodeName(inTheWay).constData(), QFile::encodeName(aside).constData()) != 0)
            throw CertError(QString::fromUtf8("Fílan %1 kundi ikki flytast til %2: %3")
                                .arg(QDir::toNativeSeparators(inTheWay), QDir::toNativeSeparators(aside),
                                     QString::fromLocal8Bit(std::strerror(errno))));
    }
    QString why;
    if (!safefile::save(path, bytes, &why, false))
        throw CertError(why);
}

QByteArray read(const QString &path, FileStamp *stamp)
{
    if (!QFile::exists(path))
        throw CertError(path + QStringLiteral(" not found"));
    *stamp = FileStamp::of(path);
    const QByteArray bytes = load(path);
    // The stamp keeps the bytes so that the first unchangedOnDisk can compare the content.
    stamp->content = bytes;
    return bytes;
}

QByteArray asLatin1Document(const QByteArray &bytes, const QString &path)
{
    QByteArray encoding;
    // Only a declaration at the very first byte is looked at; without a closing "?>", the first
    // 200 bytes are searched.
    if (bytes.startsWith("<?xml")) {
        const qsizetype end = bytes.indexOf("?>");
        static const QRegularExpression pattern(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
        const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(bytes.left(end < 0 ? 200 : end)));
        if (m.hasMatch())
            encoding = m.captured(1).toLatin1();
    }
    if (isLatin1Name(encoding))
        return bytes;

    // Without a declared name, the encoding is guessed from a byte order mark and defaults to
    // UTF-8. A name that QStringConverter's list lacks is tried as a named decoder, and one that
    // no decoder knows raises.
    std::optional<QStringConverter::Encoding> known = encoding.isEmpty()
                                                          ? QStringConverter::encodingForData(bytes)
                                                          : QStringConverter::encodingForName(encoding.constData());
    QStringDecoder decoder(known.value_or(QStringConverter::Utf8));
    if (!encoding.isEmpty() && !known)
        decoder = QStringDecoder(encoding.constData());
    if (!decoder.isValid())
        throw fileError(path, QString::fromUtf8("tekstkotan %1 í fíluni er ókend").arg(QString::fromLatin1(encoding)));
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw fileError(path, QString::fromUtf8("fílan er ikki gildur %1 tekstur")
                                  .arg(encoding.isEmpty() ? QStringLiteral("UTF-8") : QString::fromLatin1(encoding)));
    // The byte order mark and the old declaration are dropped so that latin1xml's declaration
    // stands alone at the start.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (text.startsWith(QLatin1String("<?xml"))) {
        const qsizetype end = text.indexOf(QLatin1String("?>"));
        if (end >= 0)
            text.remove(0, end + 2);
    }
    return QByteArray(latin1xml::Declaration) + latin1xml::encode(text);
}

} // namespace storedfile

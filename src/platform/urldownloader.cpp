#include "urldownloader.h"

#include "shared/Pelmor_environment.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QtEndian>
#include <functional>

UrlDownloader::UrlDownloader(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)), m_stallTimer(new QTimer(this))
{
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, [this] {
        fail(&Outcome::stalled, QString::fromUtf8("ongar dátur komu í %1 sekund").arg(m_stallMs / 1000.0));
    });
}

UrlDownloader::~UrlDownloader()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    delete m_file;
}

void UrlDownloader::start(const QUrl &url, const QString &fileName)
{
    m_outcome = Outcome{};
    delete m_file;
    m_file = new QFile(fileName);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_outcome.writeFailed = true;
        m_outcome.errorText = QString::fromUtf8("ikki ber til at skriva %1: %2").arg(fileName, m_file->errorString());
        delete m_file;
        m_file = nullptr;
        emit finished(m_outcome);
        return;
    }
    QNetworkRequest request(url);
    // Redirects of the server are followed, but never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &UrlDownloader::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &UrlDownloader::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (m_reply)
            emit progress(received, total < 0 ? 0 : total);
    });
    connect(m_reply, &QNetworkReply::finished, this, &UrlDownloader::onFinished);
    m_stallTimer->start(m_stallMs);
}

UrlDownloader::Outcome UrlDownloader::run(const QUrl &url, const QString &fileName)
{
    QEventLoop loop;
    Outcome result;
    bool done = false;
    auto c = connect(this, &UrlDownloader::finished, &loop, [&](const Outcome &o) {
        result = o;
        done = true;
        loop.quit();
    });
    start(url, fileName);
    if (!done)
        loop.exec();
    disconnect(c);
    return result;
}

void UrlDownloader::fail(bool Outcome::*flag, const QString &text)
{
    if (!m_reply || m_outcome.*flag)
        return;
    m_outcome.*flag = true;
    m_outcome.errorText = text;
    // abort() finishes the reply at once; onFinished reports the outcome.
    m_reply->abort();
}

void UrlDownloader::onMetaData()
{
    if (!m_reply)
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > m_maxBytes)
        fail(&Outcome::tooLarge, QString::fromUtf8("fílan er ov stór: servarin boðar frá %1 bytes, í mesta lagi %2")
                                     .arg(length.toLongLong())
                                     .arg(m_maxBytes));
}

void UrlDownloader::onReadyRead()
{
    if (!m_reply || m_outcome.tooLarge || m_outcome.stalled)
        return;
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return;
    m_stallTimer->start(m_stallMs);
    if (m_outcome.bytesWritten + data.size() > m_maxBytes) {
        fail(&Outcome::tooLarge, QString::fromUtf8("fílan er ov stór: fleiri enn %1 bytes komu").arg(m_maxBytes));
        return;
    }
    if (m_file && !m_outcome.writeFailed) {
        if (m_file->write(data) != data.size()) {
            m_outcome.writeFailed = true;
            m_outcome.errorText = m_file->errorString();
            m_reply->abort();
        } else {
            m_outcome.bytesWritten += data.size();
        }
    }
}

void UrlDownloader::onFinished()
{
    if (!m_reply)
        return;
    m_stallTimer->stop();
    onReadyRead();
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    m_outcome.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    m_outcome.contentLength = length.isValid() ? length.toLongLong() : -1;
    if (reply->error() != QNetworkReply::NoError) {
        m_outcome.networkError = true;
        if (m_outcome.errorText.isEmpty())
            m_outcome.errorText = reply->errorString();
    }
    if (m_file) {
        if (!m_file->flush())
            m_outcome.writeFailed = true;
        m_file->close();
    }
    reply->deleteLater();
    emit finished(m_outcome);
}

namespace downloadcheck {

namespace {

// The user sees these after "the new version could not be downloaded": what a table or segment
// past the end means to him is only that the file is not whole.
QString notAProgram()
{
    return QString::fromUtf8("tað, ið kom, er ikki eitt forrit");
}

QString notWhole()
{
    return QString::fromUtf8("forritið, ið kom, er ikki heilt");
}

// Little- or big-endian fields of an ELF file of either class, read only inside the file.
class ElfReader
{
public:
    ElfReader(const uchar *data, quint64 size) : m_data(data), m_size(size)
    {
        m_wide = size > 4 && data[4] == 2;
        m_big = size > 5 && data[5] == 2;
    }
    bool inside(quint64 offset, quint64 length) const { return offset <= m_size && length <= m_size - offset; }
    quint64 u16(quint64 at) const { return inside(at, 2) ? (m_big ? qFromBigEndian<quint16>(m_data + at) : qFromLittleEndian<quint16>(m_data + at)) : 0; }
    quint64 u32(quint64 at) const { return inside(at, 4) ? (m_big ? qFromBigEndian<quint32>(m_data + at) : qFromLittleEndian<quint32>(m_data + at)) : 0; }
    quint64 u64(quint64 at) const { return inside(at, 8) ? (m_big ? qFromBigEndian<quint64>(m_data + at) : qFromLittleEndian<quint64>(m_data + at)) : 0; }
    // A word of the file's class: 8 bytes in 64-bit files, 4 in 32-bit ones.
    quint64 word(quint64 at64, quint64 at32) const { return m_wide ? u64(at64) : u32(at32); }
    bool wide() const { return m_wide; }

private:
    const uchar *m_data;
    quint64 m_size;
    bool m_wide;
    bool m_big;
};

// Checks a table of count entries of entrySize bytes at offset, then each entry's data.
QString tableInside(const ElfReader &elf, quint64 offset, quint64 count, quint64 entrySize,
                    quint64 minEntrySize, const std::function<QString(quint64 entry)> &eachEntry)
{
    if (count == 0)
        return {};
    if (entrySize < minEntrySize)
        return notWhole();
    if (count > (quint64(1) << 32) / entrySize || !elf.inside(offset, count * entrySize))
        return notWhole();
    for (quint64 i = 0; i < count; ++i) {
        const QString why = eachEntry(offset + i * entrySize);
        if (!why.isEmpty())
            return why;
    }
    return {};
}

} // namespace

QString elfTablesInside(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const quint64 size = quint64(file.size());
    if (size < 52 || file.peek(4) != QByteArray("\x7f" "ELF", 4))
        return notAProgram();
    const uchar *data = file.map(0, qint64(size));
    if (!data)
        return file.errorString();
    const ElfReader elf(data, size);
    if (elf.wide() && size < 64)
        return notAProgram();
    const quint64 type = elf.u16(16);
    if (type != 2 && type != 3) // executable or position-independent executable
        return notAProgram();
    const quint64 phoff = elf.word(32, 28), shoff = elf.word(40, 32);
    const quint64 phentsize = elf.u16(elf.wide() ? 54 : 42), phnum = elf.u16(elf.wide() ? 56 : 44);
    const quint64 shentsize = elf.u16(elf.wide() ? 58 : 46);
    quint64 shnum = elf.u16(elf.wide() ? 60 : 48);
    if (phnum == 0)
        return notAProgram();
    QString why = tableInside(elf, phoff, phnum, phentsize, elf.wide() ? 56 : 32, [&](quint64 at) {
        const quint64 offset = elf.word(at + 8, at + 4), length = elf.word(at + 32, at + 16);
        return elf.inside(offset, length) ? QString() : notWhole();
    });
    if (!why.isEmpty())
        return why;
    // Past 65279 sections the count stands in the first section's size field.
    if (shnum == 0 && shoff != 0)
        shnum = elf.inside(shoff, shentsize) ? elf.word(shoff + 32, shoff + 20) : 1;
    return tableInside(elf, shoff, shnum, shentsize, elf.wide() ? 64 : 40, [&](quint64 at) {
        const quint64 kind = elf.u32(at + 4);
        const quint64 offset = elf.word(at + 24, at + 16), length = elf.word(at + 32, at + 20);
        const bool holdsData = kind != 0 && kind != 8; // neither unused nor without bytes in the file
        return !holdsData || elf.inside(offset, length) ? QString()
                                                        : notWhole();
    });
}

QString runsWithVersionSwitch(const QString &fileName, const QString &programName, int timeoutMs)
{
    QFile::setPermissions(fileName, QFile::permissions(fileName) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    QProcess process;
    // Should the program open a window anyway, it opens none on the user's screen.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::tempPath());
    // Only standard output carries the version line; what a program says on its error channel
    // (warnings of its libraries) must not stand before it.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(fileName, {QString::fromLatin1(VersionSwitch)});
    if (!process.waitForStarted(timeoutMs))
        return QString::fromUtf8("nýggja forritið byrjar ikki: %1").arg(process.errorString());
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return QString::fromUtf8("nýggja forritið svaraði ikki innan %1 sekund").arg(timeoutMs / 1000);
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromUtf8("nýggja forritið feilaði (kota %1)").arg(process.exitCode());
    const QByteArray printed = process.readAllStandardOutput();
    if (!IsVersionLineOf(printed, programName)) {
        const QString said = QString::fromUtf8(printed).section(QLatin1Char('\n'), 0, 0).trimmed().left(80);
        return said.isEmpty()
                   ? QString::fromUtf8("tað, ið kom, er ikki %1 (tað sigur einki um navn og útgávu)").arg(programName)
                   : QString::fromUtf8("tað, ið kom, er ikki %1, men sigur seg vera \"%2\"").arg(programName, said);
    }
    return {};
}

} // namespace downloadcheck

/*
 * Offers a new version of the running program and either hands its address to the browser or
 * downloads it beside the program as a ".new" file, checks it and swaps it in. download() blocks
 * in UrlDownloader::run until the transfer ends, and m_canClose stays false meanwhile, so reject()
 * refuses to close. cancelDownload() and endWithTheProgram() only set flags and ask the downloader
 * to stop; download() reads those flags after run() returns. checkDownload() decides whether the
 * file is whole, and swapProgram() keeps the old program under a timestamped name before the
 * rename, after which the program exits.
 */
#include "frmupdatesystem.h"

#include "certificate/core/commandline.h"
#include "shared/Pelmor_datetime.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/seams.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStorageInfo>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

namespace {

const QString ErrorCaption = QString::fromUtf8("Feilboð");
const QString NotAWebAddress = QString::fromUtf8("Adressan til nýggju útgávuna er ikki ein netadressa: ");

// True for "localhost" in any letter case or for a loopback IP literal; any other host name gives
// a null QHostAddress and so false. download() lets plain http be fetched only from such hosts.
bool isLoopback(const QUrl &url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

TdfrmUpdateSystem::TdfrmUpdateSystem(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TdfrmUpdateSystem"));
    setWindowTitle(QString::fromUtf8("Dagføring av skipan"));
    // Without a system close button, the window closes through the Close button or Escape;
    // QDialog's close event reaches reject(), so the m_canClose rule covers both.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The running executable: the download lands beside it and later replaces it under this same
    // path.
    ProgramFile = QCoreApplication::applicationFilePath();
    auto *layout = new QVBoxLayout(this);
    m_msg = new QPlainTextEdit(this);
    m_msg->setObjectName(QStringLiteral("memMsg"));
    m_msg->setReadOnly(true);
    QFont bold = m_msg->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    m_msg->setFont(bold);
    m_msg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(m_msg, 1);

    m_progressPanel = new QWidget(this);
    m_progressPanel->setObjectName(QStringLiteral("panProgress"));
    auto *progress = new QHBoxLayout(m_progressPanel);
    m_progressLabel = new QLabel(m_progressPanel);
    m_progressLabel->setObjectName(QStringLiteral("lblProgress"));
    m_percent = new QLabel(m_progressPanel);
    m_percent->setObjectName(QStringLiteral("lblPercent"));
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont percentFont = m_percent->font();
    percentFont.setBold(true);
    m_percent->setFont(percentFont);
    m_bar = new QProgressBar(m_progressPanel);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    progress->addWidget(m_progressLabel);
    progress->addWidget(m_bar, 1);
    progress->addWidget(m_percent);
    m_progressPanel->hide();
    layout->addWidget(m_progressPanel);

    auto *buttons = new QHBoxLayout;
    m_download = new QPushButton(QString::fromUtf8("Downloada nýggju útgávuna"), this);
    m_download->setObjectName(QStringLiteral("btnDLNewVer"));
    auto *close = new QPushButton(QStringLiteral("Lat aftur"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    m_cancel = new QPushButton(QStringLiteral("Angra"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->hide();
    buttons->addStretch();
    buttons->addWidget(m_download);
    buttons->addWidget(m_cancel);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_download, &QPushButton::clicked, this, [this] { download(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancelDownload(); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    resize(520, 320);
}

void TdfrmUpdateSystem::setMessage(const QString &text)
{
    m_msg->setPlainText(text);
}

// Refused while a download runs (m_canClose false). Once closed, ForceUpdate ends the program with
// exit code 0, so it cannot go on without the new version.
void TdfrmUpdateSystem::reject()
{
    if (!m_canClose) {
        ShowErrorDialog(QString::fromUtf8("Vinarliga bíða inntil skipanin er liðug at dagføra seg"), ErrorCaption);
        return;
    }
    QDialog::reject();
    if (ForceUpdate)
        ExitHandler::current().exit(0);
}

void TdfrmUpdateSystem::openInBrowser(const QUrl &url)
{
    DesktopOpener::current().open(url.toString());
    close();
}

// A zero or unknown total is skipped to avoid dividing by it; 512 of 2048 bytes gives 25, and the
// label shows the bar's own clamped value.
void TdfrmUpdateSystem::onProgress(qint64 received, qint64 total)
{
    if (total <= 0)
        return;
    const int percent = int(received * 100 / total);
    m_bar->setValue(percent);
    m_progressLabel->setText(QStringLiteral("Downloaded %1 of %2 bytes").arg(QString::number(received), QString::number(total)));
    m_percent->setText(QStringLiteral("%1%").arg(m_bar->value()));
}

void TdfrmUpdateSystem::cancelDownload()
{
    // checkDownload's trial run and download() read this flag, so a cancel during the check counts
    // as well.
    m_cancelRequested = true;
    if (m_downloader)
        m_downloader->cancel();
}

// When nothing runs the window closes at once; otherwise the cancel makes run() return, and
// download() sees m_programEnding, removes the partial file and closes.
void TdfrmUpdateSystem::endWithTheProgram()
{
    m_programEnding = true;
    if (m_canClose) {
        done(QDialog::Rejected);
        return;
    }
    // download() closes the window once what runs has ended.
    cancelDownload();
}

void TdfrmUpdateSystem::showOffer()
{
    // A full bar beside an error would say the opposite of it.
    m_progressPanel->hide();
    m_bar->setValue(0);
    m_progressLabel->clear();
    m_percent->clear();
    m_cancel->hide();
    m_download->setEnabled(true);
}

void TdfrmUpdateSystem::download()
{
    // REDIRECT hands only http(s) addresses to the browser. DOWNLOAD fetches over https, or over
    // http from a loopback host; any other http address goes to the browser before the scheme
    // check further down.
    const QUrl url(DownloadUrl);
    const QString scheme = url.scheme().toLower();
    if (DownloadType == QLatin1String("REDIRECT")) {
        // Only web addresses go to the browser; a file or program address would run something.
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            ShowErrorDialog(NotAWebAddress + DownloadUrl,
                            ErrorCaption);
            return;
        }
        openInBrowser(url);
        return;
    }
    if (DownloadType != QLatin1String("DOWNLOAD")) {
        ShowErrorDialog(QStringLiteral("unknown download type: ") + DownloadType, ErrorCaption);
        return;
    }
    if (scheme == QLatin1String("http") && !isLoopback(url)) {
        // A program fetched over plain http could be swapped on the way: the user fetches it.
        openInBrowser(url);
        return;
    }
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        ShowErrorDialog(NotAWebAddress + DownloadUrl,
                        ErrorCaption);
        return;
    }

    const QFileInfo program(ProgramFile);
    // For a program "/opt/app/prog" this gives "/opt/app/prog.new" in the same folder, so the
    // later rename stays on one file system.
    const QString newFile = program.absoluteDir().filePath(program.fileName() + QStringLiteral(".new"));
    m_canClose = false;
    m_cancelRequested = false;
    m_download->setEnabled(false);
    m_cancel->show();
    m_progressPanel->show();
    // The downloader lives on this stack frame; m_downloader points at it only while run()
    // executes and is cleared right after, so cancelDownload() never reaches a destroyed object.
    UrlDownloader downloader;
    downloader.setStallMs(StallMs);
    downloader.setMaxBytes(downloadCap(program.absolutePath()));
    downloader.setMinBytesPerSecond(MinBytesPerSecond);
    downloader.setDeadlineGraceMs(DeadlineGraceMs);
    connect(&downloader, &UrlDownloader::progress, this, [this](qint64 r, qint64 t) { onProgress(r, t); });
    m_downloader = &downloader;
    const UrlDownloader::Outcome outcome = downloader.run(url, newFile);
    m_downloader = nullptr;
    // A cancelled transfer is not checked: its file is discarded below anyway.
    const QString problem = outcome.cancelled ? QString() : checkDownload(outcome, newFile);
    // Set before any box or done() below so those paths can close the window.
    m_canClose = true;
    // The program's end wins over every outcome: nothing is swapped and no box is shown.
    if (m_programEnding) {
        QFile::remove(newFile);
        done(QDialog::Rejected);
        return;
    }
    if (outcome.cancelled || m_cancelRequested) {
        // The user ended it: the program stays as it is, and the offer stands.
        QFile::remove(newFile);
        showOffer();
        return;
    }
    if (!problem.isEmpty()) {
        QFile::remove(newFile);
        showOffer();
        ShowErrorDialog(QString::fromUtf8("Nýggja útgávan kundi ikki downloadast: ") + problem, ErrorCaption);
        return;
    }
    m_cancel->hide();
    // swapProgram() shows its own error; the offer stays open for another attempt.
    if (!swapProgram(newFile)) {
        QFile::remove(newFile);
        m_download->setEnabled(true);
        return;
    }
    ShowInfoDialog(QString::fromUtf8("Skipanin er nú dagførd, vinarliga endurstarta"));
    done(QDialog::Accepted);
    ExitHandler::current().exit(0);
}

// The download may use what the disk has free, minus 64 MiB: with 200 MiB free it gets 136 MiB,
// and with under 64 MiB free it gets 0. The result is capped at MaxBytes, which is also the answer
// when the folder's storage cannot be read.
qint64 TdfrmUpdateSystem::downloadCap(const QString &folder) const
{
    // What the disk has left, less room for the data files to be saved again after the swap.
    constexpr qint64 keepFree = 64LL * 1024 * 1024;
    const QStorageInfo storage(folder);
    if (!storage.isValid())
        return MaxBytes;
    return qBound<qint64>(0, storage.bytesAvailable() - keepFree, MaxBytes);
}

// Empty means the file is accepted; otherwise the first problem found in this order is returned:
// write failure, stall, size or time limit, status, length, network error, executable tables,
// digest, trial run.
QString TdfrmUpdateSystem::checkDownload(const UrlDownloader::Outcome &outcome, const QString &file) const
{
    if (outcome.writeFailed)
        return outcome.errorText.isEmpty() ? QString::fromUtf8("fílan kundi ikki skrivast") : outcome.errorText;
    if (outcome.stalled || outcome.tooLarge || outcome.timedOut)
        return outcome.errorText;
    // Status 0 (no response at all) passes here and is caught after the network error check.
    if (outcome.httpStatus != 0 && outcome.httpStatus != 200)
        return QString::fromUtf8("servarin svaraði við støðu %1").arg(outcome.httpStatus);
    // contentLength is negative when the server announced none, and the check is then skipped.
    if (outcome.contentLength >= 0 && outcome.bytesWritten != outcome.contentLength)
        return QString::fromUtf8("bert %1 av %2 bytes komu")
            .arg(QString::number(outcome.bytesWritten), QString::number(outcome.contentLength));
    if (outcome.networkError)
        return outcome.errorText;
    // Reached with status 0 and no network error: nothing usable came back.
    if (outcome.httpStatus != 200)
        return QString::fromUtf8("servarin svaraði ikki");
    // Without an announced length or digest a cut connection looks like a whole file: the
    // program's own tables and a trial run are what prove it whole.
    const QString tables = downloadcheck::elfTablesInside(file);
    if (!tables.isEmpty())
        return tables;
    // The expected digest is compared as trimmed lowercase hex; when none is given, only the
    // tables and the trial run vouch for the file.
    if (!Sha256.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return f.errorString();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&f);
        if (QString::fromLatin1(hash.result().toHex()) != Sha256.trimmed().toLower())
            return QString::fromUtf8("SHA-256 virðið hjá fíluni er ikki tað boðaða");
    }
    // The trial run can take up to VersionCheckMs and stops early when a cancel is requested.
    m_progressLabel->setText(QString::fromUtf8("Kanni nýggja forritið..."));
    return downloadcheck::runsWithVersionSwitch(file, QString::fromLatin1(LedgrinProgramName), VersionCheckMs,
                                                [this] { return m_cancelRequested; });
}

bool TdfrmUpdateSystem::swapProgram(const QString &newFile)
{
    const QFileInfo program(ProgramFile);
    // The timestamp, to the minute, goes before the program's file name in the same folder.
    const QString kept = program.absoluteDir().filePath(
        DateTimeToQDateTime(NowDateTime()).toString(QStringLiteral("yyyyMMddHHmm")) + program.fileName());
    // The old program stays under its timestamped name as a second link to the same file, so the
    // program's own name is never missing: the new file then replaces it in one rename.
    QFile::remove(kept);
    const QByteArray from = QFile::encodeName(program.absoluteFilePath());
    // When a hard link cannot be made, a copy keeps the old program instead; only when both fail
    // does the swap stop with the program untouched.
    if (::link(from.constData(), QFile::encodeName(kept).constData()) != 0 && !QFile::copy(ProgramFile, kept)) {
        ShowErrorDialog(QStringLiteral("Failed to rename programfile"), ErrorCaption);
        return false;
    }
    // rwxr-xr-x, so the new file can run for every user, as the program did.
    const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther;
    // The rename replaces the program's name in one step, so there is never a moment when no
    // program file exists.
    if (!QFile::setPermissions(newFile, mode)
        || RenameFile(QFile::encodeName(newFile).constData(), from.constData()) != 0) {
        // The program stayed in place: its second name from above goes again.
        QFile::remove(kept);
        ShowErrorDialog(QStringLiteral("Failed to rename new file"), ErrorCaption);
        return false;
    }
    return true;
}

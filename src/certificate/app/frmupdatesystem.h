#pragma once
// "Dagføring av skipan": the offer of a new version. DOWNLOAD fetches the new program and puts it
// in place of the running one; REDIRECT opens the address in the browser; a compulsory update ends
// the program when the window closes.
#include "platform/urldownloader.h"

#include <QDialog>
#include <cstdio>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TdfrmUpdateSystem : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmUpdateSystem(QWidget *parent = nullptr);

    QString DownloadUrl;
    bool ForceUpdate = false;
    QString DownloadType;
    QString Sha256;      // hex digest the new program must have; empty when the offer names none
    QString ProgramFile; // the program file to replace; the running program unless set
    // The final rename of the new file over the program (0 on success, as rename(2)); tests make it fail.
    std::function<int(const char *from, const char *to)> RenameFile = [](const char *from, const char *to) {
        return std::rename(from, to);
    };
    // The download fails when no byte comes for StallMs, or when it grows past MaxBytes or past the
    // free space of the program folder (where data.xml must still be saved). The new program must
    // answer its version switch within VersionCheckMs.
    int StallMs = UrlDownloader::DefaultStallMs;
    qint64 MaxBytes = UrlDownloader::DefaultMaxBytes;
    // The whole download must come within the grace plus its announced size at this rate.
    qint64 MinBytesPerSecond = UrlDownloader::DefaultMinBytesPerSecond;
    int DeadlineGraceMs = UrlDownloader::DefaultDeadlineGraceMs;
    int VersionCheckMs = 10000;
    void setMessage(const QString &text);
    bool canClose() const { return m_canClose; }

    void download(); // "Downloada nýggju útgávuna"
    // "Angra": ends the download or the check of the new program; the program stays as it is.
    void cancelDownload();
    void reject() override;
    // The program ends (a signal): a running download or check ends first, so that nothing it
    // started outlives the program, and the window closes without a word.
    void endWithTheProgram();

private:
    // Why the downloaded file cannot be installed; empty when it can.
    qint64 downloadCap(const QString &folder) const;
    QString checkDownload(const UrlDownloader::Outcome &outcome, const QString &file) const;
    bool swapProgram(const QString &newFile);
    void openInBrowser(const QUrl &url);
    void onProgress(qint64 received, qint64 total);
    // Back to the offer, after a download that failed or was cancelled.
    void showOffer();

    bool m_canClose = true;
    bool m_cancelRequested = false;
    bool m_programEnding = false;
    UrlDownloader *m_downloader = nullptr; // while a download runs
    QPlainTextEdit *m_msg;
    QWidget *m_progressPanel;
    QLabel *m_progressLabel;
    QLabel *m_percent;
    QProgressBar *m_bar;
    QPushButton *m_download;
    QPushButton *m_cancel;
};

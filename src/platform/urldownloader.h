#pragma once
// A GET of one address into a file, with progress and an outcome that tells what came: the HTTP
// status, a network error, the bytes written and the announced length. It judges nothing; the
// caller decides what a usable download is.
#include <QObject>
#include <QString>
#include <QUrl>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

class UrlDownloader : public QObject
{
    Q_OBJECT
public:
    struct Outcome
    {
        int httpStatus = 0;
        bool networkError = false;
        QString errorText;
        qint64 bytesWritten = 0;
        qint64 contentLength = -1; // -1 when the server named none
        bool writeFailed = false;
    };

    explicit UrlDownloader(QObject *parent = nullptr);
    ~UrlDownloader() override;

    // Starts the GET; the file is created (replacing one of that name) and filled as data comes.
    void start(const QUrl &url, const QString &fileName);
    // Starts and waits, letting the event loop run, until finished; returns the outcome.
    Outcome run(const QUrl &url, const QString &fileName);
    bool isRunning() const { return m_reply != nullptr; }

signals:
    void progress(qint64 received, qint64 total); // total 0 while unknown
    void finished(const UrlDownloader::Outcome &outcome);

private:
    void onReadyRead();
    void onFinished();

    QNetworkAccessManager *m_manager;
    QNetworkReply *m_reply = nullptr;
    QFile *m_file = nullptr;
    Outcome m_outcome;
};

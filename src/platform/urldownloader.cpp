#include "urldownloader.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

UrlDownloader::UrlDownloader(QObject *parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {}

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
        m_outcome.errorText = QStringLiteral("Cannot write %1: %2").arg(fileName, m_file->errorString());
        delete m_file;
        m_file = nullptr;
        emit finished(m_outcome);
        return;
    }
    QNetworkRequest request(url);
    // Redirects of the server are followed, but never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &UrlDownloader::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64 total) { emit progress(received, total < 0 ? 0 : total); });
    connect(m_reply, &QNetworkReply::finished, this, &UrlDownloader::onFinished);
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

void UrlDownloader::onReadyRead()
{
    const QByteArray data = m_reply->readAll();
    if (m_file && !m_outcome.writeFailed) {
        if (m_file->write(data) != data.size()) {
            m_outcome.writeFailed = true;
            m_outcome.errorText = m_file->errorString();
        } else {
            m_outcome.bytesWritten += data.size();
        }
    }
}

void UrlDownloader::onFinished()
{
    onReadyRead();
    m_outcome.httpStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_outcome.contentLength = length.isValid() ? length.toLongLong() : -1;
    if (m_reply->error() != QNetworkReply::NoError) {
        m_outcome.networkError = true;
        if (m_outcome.errorText.isEmpty())
            m_outcome.errorText = m_reply->errorString();
    }
    if (m_file) {
        if (!m_file->flush())
            m_outcome.writeFailed = true;
        m_file->close();
    }
    m_reply->deleteLater();
    m_reply = nullptr;
    emit finished(m_outcome);
}

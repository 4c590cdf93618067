#pragma once
// The market's download location for new program versions, as a local stand-in: GET
// /download/<name> serves a file given by the test, whole or with a fault on demand.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class QSslCertificate;
class QSslKey;
class QTcpServer;
class QTcpSocket;

class DownloadRoute : public QObject
{
    Q_OBJECT
public:
    enum Mode {
        Whole,     // 200 with Content-Length
        NotFound,  // 404
        Truncated, // Content-Length of the whole, half the body, then the connection closes
        NoLength,  // 200 without Content-Length, the end of the body is the connection's close
        Reset,     // half the body, then the connection is aborted
        Cut,       // no Content-Length, half the body, then the connection closes as if all came
        Stall,     // no Content-Length, half the body, then nothing while the connection stays open
        Endless    // no Content-Length, the body, then filler until the client goes (1 GiB at most)
    };

    explicit DownloadRoute(QObject *parent = nullptr);
    bool listen(quint16 port = 0); // 127.0.0.1 only
    // The same over TLS with this certificate and key (tests make them when they run).
    bool listenTls(const QSslCertificate &certificate, const QSslKey &key, quint16 port = 0);
    // http://127.0.0.1:PORT/download/<name>, https after listenTls
    QString url(const QString &name) const;
    void serve(const QString &name, const QByteArray &body) { m_files.insert(name, body); }
    void setMode(Mode mode) { m_mode = mode; }
    int requestCount() const { return m_requests; }

private:
    void acceptPending();
    void onReadyRead(QTcpSocket *socket);
    void feedEndless(QTcpSocket *socket);

    QTcpServer *m_server;
    QHash<QString, QByteArray> m_files;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QTcpSocket *, qint64> m_endlessSent;
    Mode m_mode = Whole;
    int m_requests = 0;
    bool m_tls = false;
};

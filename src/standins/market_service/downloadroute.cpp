/*
 * Serves files from m_files over HTTP/1.1 on 127.0.0.1. acceptPending wires each new socket,
 * onReadyRead waits for a whole request head and answers it as m_mode says, and feedEndless tops
 * up the Endless stream. Per-socket state in m_buffers and m_endlessSent lives until the socket
 * disconnects. Only the request line is looked at; headers and any body are dropped.
 */
#include "downloadroute.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

DownloadRoute::DownloadRoute(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    // A connection is taken when it is ready: at once over plain TCP, after the handshake over TLS.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &DownloadRoute::acceptPending);
}

void DownloadRoute::acceptPending()
{
    // Takes every connection waiting, not only one; on disconnect the socket's state is dropped
    // and it is deleted later, since its signal is still being delivered.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            m_endlessSent.remove(socket);
            socket->deleteLater();
        });
    }
}

bool DownloadRoute::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

bool DownloadRoute::listenTls(const QSslCertificate &certificate, const QSslKey &key, quint16 port)
{
    auto *server = new QSslServer(this);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(tls);
    // The plain server made by the constructor is deleted and replaced, so url then says https and
    // reports this server's port.
    delete m_server;
    m_server = server;
    m_tls = true;
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &DownloadRoute::acceptPending);
    return m_server->listen(QHostAddress::LocalHost, port);
}

QString DownloadRoute::url(const QString &name) const
{
    return QStringLiteral("%1://127.0.0.1:%2/download/%3")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"), QString::number(m_server->serverPort()), name);
}

void DownloadRoute::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        // A head that grows past 64 KiB without its blank line ends the connection.
        if (buffer.size() > 64 * 1024)
            socket->abort();
        return;
    }
    ++m_requests;
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    buffer.clear();
    const QByteArray path = requestLine.value(1);
    // The name is whatever follows the ten characters of /download/; a path without that prefix is
    // not known anyway.
    const QString name = QString::fromUtf8(path.mid(int(qstrlen("/download/"))));
    const bool known = requestLine.value(0) == "GET" && path.startsWith("/download/") && m_files.contains(name);
    if (!known || m_mode == NotFound) {
        const QByteArray body = "not here";
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
        return;
    }
    const QByteArray body = m_files.value(name);
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
    const bool announced = m_mode == Whole || m_mode == Truncated || m_mode == Reset;
    if (announced)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "\r\n";
    socket->write(head);
    switch (m_mode) {
    case Truncated:
    case Reset:
    case Cut:
    case Stall:
        // Half the body: for a 1000-byte file that is 500 bytes. Reset and Truncated still
        // announce 1000, and Stall leaves the socket open.
        socket->write(body.left(body.size() / 2));
        socket->flush();
        if (m_mode == Reset)
            socket->abort();
        else if (m_mode != Stall)
            socket->disconnectFromHost();
        return;
    case Endless:
        socket->write(body);
        // The body goes first, then filler keeps coming each time written bytes leave the queue.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feedEndless(socket); });
        feedEndless(socket);
        return;
    default:
        socket->write(body);
        socket->disconnectFromHost();
    }
}

void DownloadRoute::feedEndless(QTcpSocket *socket)
{
    constexpr qint64 limit = 1LL << 30;
    constexpr int chunk = 64 * 1024;
    qint64 &sent = m_endlessSent[socket];
    // Keeps at most four chunks, 256 KiB, queued, and closes after 2^30 filler bytes, 16384
    // chunks; the body is not counted.
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunk) {
        if (sent >= limit) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(QByteArray(chunk, 'x'));
        sent += chunk;
    }
}

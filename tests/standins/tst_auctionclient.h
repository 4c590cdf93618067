#pragma once
// A scripted Qlx client for the auction server tests: a plain socket with the codec, keeping
// every packet it receives in order, decompressed the way the real client does it.
#include "support/fixtures.h"
#include "auction/net/qlxpacket.h"

#include <QTcpSocket>
#include <QTimer>

class ScriptedClient : public QObject
{
public:
    struct Packet
    {
        TQlxHeader header;
        QByteArray payload;
    };

    ScriptedClient()
    {
        connect(&socket, &QTcpSocket::readyRead, this, [this] {
            collector.append(socket.readAll());
            QByteArray body;
            while (collector.next(&body)) {
                Packet p;
                if (!QlxParseFrame(body, &p.header, &p.payload))
                    continue;
                rawPayloads.append(p.payload);
                // The negotiation answer and the version record are never compressed.
                if (compression && p.header.Opcode != 1 && p.header.Opcode != 7)
                    p.payload = QlxDecompress(p.payload);
                if (p.header.Opcode == 211)
                    compression = p.header.Count == 1;
                packets.append(p);
            }
        });
    }

    bool connectTo(quint16 port)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return spin([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }

    void negotiate(quint16 version = QlxProtocolVersion)
    {
        TQlxVersion v;
        InitQlxVersion(v);
        v.Version = version;
        socket.write(QlxBuildFrame(MakeHeader(1, 0, 2, 0), v.toBytes()));
    }

    void send(quint16 opcode, quint16 count = 0, qint32 n1 = 0, qint32 n2 = 0, const QByteArray &payload = {})
    {
        socket.write(QlxBuildFrame(MakeHeader(opcode, count, n1, n2), compression ? QlxCompress(payload) : payload));
    }

    // The next packet with the opcode after those already taken; false on time-out.
    bool next(quint16 opcode, Packet *out = nullptr, int timeoutMs = 5000)
    {
        int found = -1;
        const bool ok = spin([&] {
            for (int i = cursor; i < packets.size(); ++i)
                if (packets.at(i).header.Opcode == opcode) {
                    found = i;
                    return true;
                }
            return false;
        }, timeoutMs);
        if (!ok)
            return false;
        if (out)
            *out = packets.at(found);
        cursor = found + 1;
        return true;
    }

    // Sends a request and takes its answer.
    bool ask(quint16 opcode, Packet *out, quint16 count = 0, qint32 n1 = 0, qint32 n2 = 0,
             const QByteArray &payload = {})
    {
        send(opcode, count, n1, n2, payload);
        return next(opcode, out);
    }

    static bool spin(const std::function<bool()> &pred, int timeoutMs)
    {
        return fixtures::waitFor(pred, timeoutMs);
    }

    QTcpSocket socket;
    QlxFrameCollector collector;
    bool compression = true;
    QList<Packet> packets;
    QList<QByteArray> rawPayloads; // as they travelled
    int cursor = 0;
};

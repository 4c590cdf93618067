// Bidmoor's own connection component against the stand-in: the two sides of the wire meet.
#include "standins/auction_server/auctionserver.h"
#include "shared/cp1252.h"
#include "support/fixtures.h"
#include "support/qlxlogin.h"
#include "auction/net/qlxprotocol.h"

#include <QDir>
#include <QtTest>

class AuctionServerConnection : public QObject
{
    Q_OBJECT
private slots:
    void startupThroughTheConnection()
    {
        QString error;
        auto scenario = AuctionScenario::load(fixtures::demoScenarioPath(), &error);
        QVERIFY2(scenario, qPrintable(error));
        // start(0) lets the system choose a free port, which server.port() then reads back for the
        // connection.
        AuctionServer server(*scenario);
        QVERIFY(server.start(0));

        QList<int> events;
        QList<TQlxHeader> headers;
        QList<QByteArray> payloads;
        {
            // The connection sits in an inner scope so it is destroyed before the lists its
            // callbacks capture by reference.
            TQlxConnection connection;
            connection.SetHost(QStringLiteral("127.0.0.1"));
            connection.SetPort(QString::number(server.port()));
            connection.SetClientType(2);
            connection.SetOnEvent([&](TQlxConnection *, int code, const QString &, int) { events << code; });
            connection.SetOnData([&](const TThreadInfo *, const TQlxHeader &h, const QByteArray &d) {
                headers << h;
                payloads << d;
                // The answer to 211 sets compression from its Count (1 on, anything else off), so
                // every later send follows the server's choice.
                if (h.Opcode == 211)
                    connection.SetUseCompression(h.Count == 1);
            });
            // Gives the index of the newest header with this opcode, or -1; headers and payloads
            // grow together, so the same index finds its payload.
            auto lastOf = [&](quint16 opcode) {
                for (qsizetype i = headers.size() - 1; i >= 0; --i)
                    if (headers.at(i).Opcode == opcode)
                        return int(i);
                return -1;
            };
            auto countOf = [&](quint16 opcode) {
                return int(std::count_if(headers.begin(), headers.end(),
                                         [&](const TQlxHeader &h) { return h.Opcode == opcode; }));
            };

            connection.SetActive(true);
            QVERIFY(fixtures::waitFor([&] { return events.contains(10); }));
            QVERIFY(connection.Active());

            connection.SendPacket(MakeHeader(211, 0, 0, 0), {});
            QVERIFY(fixtures::waitFor([&] { return lastOf(211) >= 0; }));
            QVERIFY(connection.UseCompression());
            // The Count of 1234 sent with 202 must come back unchanged in the answer's Count.
            connection.SendPacket(MakeHeader(202, 1234, 0, 0), {});
            QVERIFY(fixtures::waitFor([&] { return lastOf(202) >= 0; }));
            QCOMPARE(headers.at(lastOf(202)).Count, quint16(1234));

            const QByteArray login = loginPayload(QStringLiteral("101"), QStringLiteral("keyp101"));
            connection.SendPacket(MakeHeader(201, 0, 0, 0), login);
            QVERIFY(fixtures::waitFor([&] { return lastOf(347) >= 0; }));
            QCOMPARE(headers.at(lastOf(201)).Count, quint16(1));
            QCOMPARE(payloads.at(lastOf(201)).size(), 252);
            // The 347 answer carries in N1 the id the server gave this client.
            QCOMPARE(headers.at(lastOf(347)).N1, server.clients().first());
            // The server's version record is checked by the connection and never handed on.
            QCOMPARE(countOf(7), 0);

            // A long list travels compressed both ways and arrives whole.
            connection.SendPacket(MakeHeader(102, 0, 4, 0), {});
            QVERIFY(fixtures::waitFor([&] { return lastOf(102) >= 0; }));
            // The list's payload is Count records of 79 bytes each, e.g. a Count of 3 means 237
            // bytes.
            QCOMPARE(payloads.at(lastOf(102)).size(), qsizetype(headers.at(lastOf(102)).Count) * 79);

            // A repeated packet is handed on once.
            server.sendRepeated(server.clients().first(), MakeHeader(208, 0, 0, 0),
                                cp1252::encode(QStringLiteral("Boð")), 9);
            // Packets from the server arrive in order, so once 299 is in, all nine 208 sends are
            // in too, and the count of 208 is final.
            server.sendPacket(server.clients().first(), MakeHeader(299, 0, 0, 0));
            QVERIFY(fixtures::waitFor([&] { return lastOf(299) >= 0; }));
            QCOMPARE(countOf(208), 1);

            // The server ends the client's run by closing the connection.
            server.closeClient(server.clients().first());
            QVERIFY(fixtures::waitFor([&] { return events.contains(11); }));
        }
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(AuctionServerConnection)
#include "tst_auctionserverconnection.moc"

#include "auction/net/qlxthread.h"
#include "auction/net/qlxtypes.h"

#include <QtTest>

namespace {

// A packet named by its opcode and N1; ticks carry their price.
std::unique_ptr<TQPacket> packet(quint16 opcode, qint32 n1, quint16 sendMode = 0)
{
    auto p = std::make_unique<TQPacket>();
    p->Header = MakeHeader(opcode, 0, n1, 0);
    p->Header.SendMode = sendMode;
    p->Data = QByteArray(8, char(n1));
    return p;
}

// "op:n1" of every packet taken, in order.
QStringList drain(TReceiveQueue &q)
{
    QStringList out;
    bool more = true, resume = false;
    while (more) {
        auto p = q.TakeNext(&more, &resume);
        if (p)
            out << QStringLiteral("%1:%2").arg(p->Header.Opcode).arg(p->Header.N1);
    }
    return out;
}

// Builds the queue from "t<n>" (a tick of price n), "r<n>" (a repeatable tick, SendMode 2) and
// "<op>:<n>" (another packet).
void fill(TReceiveQueue &q, const QStringList &arrivals)
{
    for (const QString &a : arrivals) {
        if (a.startsWith(QLatin1Char('t')))
            q.Push(packet(tcSETNewPrice, a.mid(1).toInt()));
        else if (a.startsWith(QLatin1Char('r')))
            q.Push(packet(tcSETNewPrice, a.mid(1).toInt(), 2));
        else
            q.Push(packet(quint16(a.section(QLatin1Char(':'), 0, 0).toInt()), a.section(QLatin1Char(':'), 1).toInt()));
    }
}

} // namespace

class ReceiveQueueTest : public QObject
{
    Q_OBJECT
private slots:
    void ticksCoalesceWithoutOvertaking_data()
    {
        QTest::addColumn<QStringList>("arrivals");
        QTest::addColumn<QStringList>("taken");
        QTest::newRow("a run of ticks leaves the last")
            << QStringList{"t1", "t2", "t3"} << QStringList{"346:3"};
        QTest::newRow("a round result keeps the tick before it")
            << QStringList{"t1", "t2", "348:7", "t3", "t4"} << QStringList{"346:2", "348:7", "346:4"};
        QTest::newRow("a new lot between ticks")
            << QStringList{"342:1", "t5", "342:2", "t6"} << QStringList{"342:1", "346:5", "342:2", "346:6"};
        QTest::newRow("other packets never merge")
            << QStringList{"71:1", "71:2", "72:3"} << QStringList{"71:1", "71:2", "72:3"};
        QTest::newRow("repeatable ticks are left alone")
            << QStringList{"r1", "r2", "t3", "t4", "r5"} << QStringList{"346:1", "346:2", "346:4", "346:5"};
    }
    void ticksCoalesceWithoutOvertaking()
    {
        QFETCH(QStringList, arrivals);
        QFETCH(QStringList, taken);
        TReceiveQueue q;
        fill(q, arrivals);
        QCOMPARE(drain(q), taken);
        QCOMPARE(q.Bytes(), 0);
    }

    void oneWakeUpAtATime()
    {
        TReceiveQueue q;
        QVERIFY(q.Push(packet(71, 1)));   // the first packet asks for a wake-up
        QVERIFY(!q.Push(packet(71, 2)));  // one is already on its way
        QVERIFY(!q.Push(packet(346, 3))); // nor for a tick
        bool more = false, resume = false;
        QVERIFY(q.TakeNext(&more, &resume));
        QVERIFY(more); // the taker posts the next one
        QVERIFY(!q.Push(packet(346, 4)));
        QVERIFY(q.TakeNext(&more, &resume));
        QVERIFY(q.TakeNext(&more, &resume));
        QVERIFY(!more);
        QVERIFY(q.Push(packet(71, 5))); // empty again: the next push wakes

        // A wake-up that finds the connection not dispatching leaves the packets waiting; the
        // next arrival wakes again, and the connection claims a wake-up when it starts.
        q.WakeDropped();
        QVERIFY(q.Push(packet(71, 6)));
        q.WakeDropped();
        QVERIFY(q.ClaimWake());
        QVERIFY(!q.ClaimWake());
        QCOMPARE(drain(q), (QStringList{"71:5", "71:6"}));
        QVERIFY(!q.ClaimWake());
    }

    void fullQueueDropsSupersededTicksThenStopsTheReader()
    {
        TReceiveQueue q;
        q.SetLimits(6, 1 << 20);
        // Ticks that cannot merge: each is followed by another packet.
        fill(q, {"t1", "71:1", "t2", "348:2", "t3", "71:3"});
        int dropped = -1;
        QVERIFY(!q.ReaderMustWait(&dropped)); // two superseded ticks go; room again
        QCOMPARE(dropped, 2);
        QCOMPARE(q.DroppedTicks(), 2);
        QCOMPARE(q.Count(), 4);

        fill(q, {"71:4", "71:5"});
        QVERIFY(q.ReaderMustWait(&dropped)); // nothing left to drop: the reader waits
        QCOMPARE(dropped, 0);
        bool more = false, resume = false;
        QVERIFY(q.TakeNext(&more, &resume));
        QVERIFY(!resume);
        QVERIFY(q.TakeNext(&more, &resume));
        QVERIFY(!resume);
        QVERIFY(q.TakeNext(&more, &resume)); // down to half the cap
        QVERIFY(resume);
        QCOMPARE(drain(q), (QStringList{"71:3", "71:4", "71:5"}));

        // The byte cap counts as well.
        TReceiveQueue bytes;
        bytes.SetLimits(1000, 3 * (TQlxHeader::Size + 8));
        fill(bytes, {"71:1", "71:2"});
        QVERIFY(!bytes.ReaderMustWait(&dropped));
        fill(bytes, {"71:3"});
        QVERIFY(bytes.ReaderMustWait(&dropped));
    }

    void sessionEndDropsSupersededTicksWithoutStoppingTheReader()
    {
        // At the session's end the reader takes what the socket still holds past the cap, yet
        // superseded ticks still give way, and nobody is told to resume a reader that never waited.
        TReceiveQueue q;
        q.SetLimits(4, 1 << 20);
        fill(q, {"t1", "71:1", "t2"});
        QCOMPARE(q.DropSupersededTicks(), 0); // under the cap: every price is kept
        fill(q, {"71:2", "t3", "71:3", "t4"});
        QCOMPARE(q.DropSupersededTicks(), 3);
        QCOMPARE(q.DroppedTicks(), 3);
        bool more = false, resume = false;
        QVERIFY(q.TakeNext(&more, &resume));
        QVERIFY(!resume);
        QCOMPARE(drain(q), (QStringList{"71:2", "71:3", "346:4"}));
    }
};

QTEST_GUILESS_MAIN(ReceiveQueueTest)
#include "tst_receivequeue.moc"

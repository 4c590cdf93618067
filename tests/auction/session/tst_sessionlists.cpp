// The session's lists against a hostile or odd server: download steps with extreme or unknown
// numbers, payloads far beyond a day's lists, the own bidding state, and two sessions in one
// process. No window: a recording host and sender stand in for it.
#include "sessiondoubles.h"

#include "support/fixtures.h"

#include <QSignalSpy>
#include <QtTest>
#include <climits>

namespace {

TQlxHeader header(int opcode, int count = 0, qint32 n1 = 0, qint32 n2 = 0)
{
    return MakeHeader(quint16(opcode), quint16(count), n1, n2);
}

// Just under the connection's frame cap, as a decompressed payload can be.
QByteArray hugePayload()
{
    static const QByteArray payload(16 * 1024 * 1024 - 1, '\x01');
    return payload;
}

// A logged-in buyer whose sale-list download has begun: the sort order came, and the telephone
// list's first answer is awaited.
void logInAndStartDownload(AuctionSession &s, RecordingHost &host, const QByteArray &sorts = {}, int sortCount = 0)
{
    host.login = SessionPrompts::LoginEntry{QStringLiteral("101"), QStringLiteral("pw"), false};
    s.HandleConnected();
    s.HandleServerPacket(header(tcUSECOMPRESSION), {});
    s.HandleServerPacket(header(tcNEGOTIATE, 1), {});
    s.HandleServerPacket(header(tcAUTHENTICATE, 1), userRecord(101, UserRole::Buyer));
    QVERIFY(s.LoginAccepted());
    s.HandleServerPacket(header(tcGetSaleListSortorder, sortCount), sorts);
    QVERIFY(s.saleLists().downloadChain().awaits(tcGETSaleListTLF2, 0));
}

// Answers the telephone list, each step after the header with this payload, and the floor list's
// header: its step 4 is awaited next.
void answerTelephoneList(AuctionSession &s, const QByteArray &payload)
{
    s.HandleServerPacket(header(tcGETSaleListTLF2, 1, 0), saleHeader());
    for (int step : {14, 20, 15, 16, 17})
        s.HandleServerPacket(header(tcGETSaleListTLF2, 0xFFFF, step), payload);
    s.HandleServerPacket(header(tcGETSaleListGOLV2, 1, 0), saleHeader());
    QVERIFY(s.saleLists().downloadChain().awaits(tcGETSaleListGOLV2, 4));
}

} // namespace

class SessionLists : public QObject
{
    Q_OBJECT

private slots:
    void saleStepsWithExtremeOrUnknownNumbers_data()
    {
        QTest::addColumn<int>("opcode");
        QTest::addColumn<qint32>("step");
        QTest::addColumn<qint32>("n2");
        for (int opcode : {tcGETSaleListTLF2, tcGETSaleListGOLV2}) {
            const QString name = opcode == tcGETSaleListTLF2 ? QStringLiteral("telephone") : QStringLiteral("floor");
            QTest::addRow("%s, step INT_MIN", qPrintable(name)) << opcode << qint32(INT_MIN) << qint32(INT_MIN);
            QTest::addRow("%s, step INT_MAX", qPrintable(name)) << opcode << qint32(INT_MAX) << qint32(INT_MAX);
            QTest::addRow("%s, step -1", qPrintable(name)) << opcode << qint32(-1) << qint32(-1);
            QTest::addRow("%s, step 1", qPrintable(name)) << opcode << qint32(1) << qint32(0);
        }
        // A step of the other download.
        QTest::newRow("telephone, a floor step") << tcGETSaleListTLF2 << qint32(4) << qint32(0);
        QTest::newRow("floor, a telephone step") << tcGETSaleListGOLV2 << qint32(14) << qint32(0);
    }
    void saleStepsWithExtremeOrUnknownNumbers()
    {
        QFETCH(int, opcode);
        QFETCH(qint32, step);
        QFETCH(qint32, n2);
        RecordingHost host;
        RecordingSender r;
        RecordedSession s(host, 1);
        s.setSender(r.sender());
        s.HandleServerPacket(header(opcode, 3, step, n2), QByteArray(3 * 79, '\x02'));
        QCOMPARE(r.take(), QStringList{});
        QCOMPARE(s.RetainedBytes(), 0);
        QVERIFY(!s.saleLists().downloaded());
        // No download asked for it: not even looked at.
        QVERIFY(host.logged(QStringLiteral("step %1 (%2 bytes) not asked for").arg(step).arg(3 * 79)));
    }

    // Each known step is read once into its records; the same step sent again is no answer the
    // download waits for, and changes nothing.
    void knownStepsKeepTypedRecords()
    {
        ProgramFolder folder;
        RecordingHost host;
        RecordingSender r;
        RecordedSession s(host, 1);
        s.setSender(r.sender());
        QList<TSaleListSort> sorts(3);
        sorts[2].FishId = 44;
        // The sort order counts once a user is logged in, and starts the download.
        logInAndStartDownload(s, host, writeRecords(sorts), 3);
        QCOMPARE(s.saleLists().saleListSortOrder().size(), 3);
        QCOMPARE(s.saleLists().saleListSortOrder()[2].FishId, 44);
        answerTelephoneList(s, {});
        QList<TParti> partis(2);
        partis[0].PartiId = 7;
        partis[1].PartiId = 8;
        partis[1].PartiText = QStringLiteral("Toskur");
        s.HandleServerPacket(header(tcGETSaleListGOLV2, 2, 4), writeRecords(partis));
        QCOMPARE(s.saleLists().download().floor().partis.size(), 2);
        QCOMPARE(s.saleLists().download().floor().partis[1].PartiText, QStringLiteral("Toskur"));
        const qint64 kept = s.RetainedBytes();
        QVERIFY(kept >= 2 * TParti::Size);
        s.HandleServerPacket(header(tcGETSaleListGOLV2, 1, 4), writeRecords(partis.mid(0, 1)));
        QCOMPARE(s.saleLists().download().floor().partis.size(), 2);
        QCOMPARE(s.RetainedBytes(), kept);
    }

    // Whatever the server sends, what the session keeps of sale lists and received messages stays
    // under its cap; the rest is logged.
    void memoryStaysUnderTheCap()
    {
        ProgramFolder folder;
        RecordingHost host;
        RecordingSender r;
        RecordedSession s(host, 1);
        s.setSender(r.sender());
        // Unknown steps keep nothing.
        for (int i = 0; i < 20; ++i)
            s.HandleServerPacket(header(tcGETSaleListGOLV2, 0xFFFF, 100 + i), hugePayload());
        QCOMPARE(s.RetainedBytes(), 0);
        // Known steps, each as large as a frame allows, cut to what fits (the last one is not
        // answered: the lists are not built from this).
        logInAndStartDownload(s, host);
        answerTelephoneList(s, {});
        for (int step : {4, 5, 6, 7, 9, 10, 13, 20, 11, 12})
            s.HandleServerPacket(header(tcGETSaleListGOLV2, 0xFFFF, step), hugePayload());
        QVERIFY(s.RetainedBytes() <= AuctionSession::RetainedBytesCap);
        QVERIFY(host.logged(QStringLiteral("only the records that fit")));
        // Received messages asked for, up to the cap, which the lists have filled.
        s.SendRequest(tcGetStats, 3, 0, 0);
        for (int i = 0; i < 20; ++i)
            s.HandleServerPacket(header(tcGetStats, 3, 0), hugePayload());
        QVERIFY(s.RetainedBytes() <= AuctionSession::RetainedBytesCap);
        QVERIFY(s.reports().receivedMessages().size() < 20);
        QVERIFY(host.logged(QStringLiteral("received message of %1 bytes not kept").arg(hugePayload().size())));
    }

    void knownStepsAloneStayUnderTheCap()
    {
        ProgramFolder folder;
        RecordingHost host;
        RecordingSender r;
        RecordedSession s(host, 1);
        s.setSender(r.sender());
        logInAndStartDownload(s, host);
        answerTelephoneList(s, {});
        for (int step : {4, 5, 6, 7, 9, 10, 13, 20, 11, 12})
            s.HandleServerPacket(header(tcGETSaleListGOLV2, 0xFFFF, step), hugePayload());
        QVERIFY(s.RetainedBytes() <= AuctionSession::RetainedBytesCap);
        QVERIFY(s.RetainedBytes() > AuctionSession::RetainedBytesCap / 2);
    }

    // Opcode 70: the own state follows a matching list entry, and is announced once the packet
    // has been handled.
    void ownBidStateFollowsTheTelephoneLine()
    {
        ProgramFolder folder;
        RecordingHost host;
        host.login = SessionPrompts::LoginEntry{QStringLiteral("101"), QStringLiteral("pw"), false};
        RecordingSender r;
        RecordedSession s(host, 1);
        s.setSender(r.sender());
        s.HandleConnected();
        s.HandleServerPacket(header(tcUSECOMPRESSION), {});
        s.HandleServerPacket(header(tcNEGOTIATE, 1), {});
        s.HandleServerPacket(header(tcAUTHENTICATE, 1), userRecord(101, UserRole::Buyer));
        QSignalSpy own(&s, &AuctionSession::ownBidStateChanged);
        QSignalSpy lines(&s, &AuctionSession::telephoneLinesChanged);
        s.HandleServerPacket(header(tcSETNEWSTATE_ME, 0, 1, 101), {});
        QCOMPARE(own.size(), 0); // no list yet
        s.HandleServerPacket(header(tcTELEPHONE_LINES, 1), userRecord(101, UserRole::Buyer));
        QCOMPARE(lines.size(), 1);
        s.HandleServerPacket(header(tcSETNEWSTATE_ME, 0, 7, 101), {});
        QCOMPARE(s.User()->BidState, bidStateValue(BidState::Bidding));
        QCOMPARE(s.TelephoneLineUsers()->Items(0).BidState, bidStateValue(BidState::Bidding));
        QCOMPARE(own.size(), 0);
        QVERIFY(own.wait(1000));
        QCOMPARE(own.size(), 1);
        s.HandleServerPacket(header(tcSETNEWSTATE_ME, 0, 0, 4242), {});
        QCoreApplication::processEvents();
        QCOMPARE(own.size(), 1);
        QCOMPARE(s.User()->BidState, bidStateValue(BidState::Bidding));
    }

    // Two sessions in one process share nothing.
    void twoSessionsSideBySide()
    {
        RecordingHost holderHost, buyerHost;
        RecordingSender holderSender, buyerSender;
        RecordedSession holder(holderHost, 1), buyer(buyerHost, 1);
        holder.setSender(holderSender.sender());
        buyer.setSender(buyerSender.sender());
        QCOMPARE(holder.ClientId(), -1);
        holder.HandleServerPacket(header(tcSetClientGuid, 0, 11), {});
        buyer.HandleServerPacket(header(tcSetClientGuid, 0, 12), {});
        QCOMPARE(holder.ClientId(), 11);
        QCOMPARE(buyer.ClientId(), 12);
        QCOMPARE(holder.AuctionData().ClientId, 11);
        buyer.HandleServerPacket(header(tcGetBiddingStates, 2), QByteArray(2 * TAuctionUser::Size, '\0'));
        QCOMPARE(buyer.AuctionStore().AuctionUsers->Count(), 2);
        QVERIFY(!holder.AuctionStore().AuctionUsers);
        buyer.HandleServerPacket(header(tcGetBuyerKeyLock, 1), QByteArray(TBuyerLock::Size, '\0'));
        QVERIFY(buyer.credit().buyerLocks());
        QVERIFY(!holder.credit().buyerLocks());
        QCOMPARE(holderSender.sent, QStringList{});
        QCOMPARE(buyerSender.sent, (QStringList{"337 0 0 0", "337 0 0 0"}));
    }

    // The clock's packets reach the session's own bidding, over the session's own lots; the
    // other session's bidding hears nothing of them.
    void clockPacketsReachTheSessionsBidding()
    {
        RecordingHost host, otherHost;
        RecordedSession s(host, 1);
        RecordedSession other(otherHost, 1);
        TLotInfo lot;
        lot.RecId = 7;
        lot.LotText = QStringLiteral("Toskur");
        lot.PriceBegin = 20;
        s.HandleServerPacket(header(tcActivateNewLot), BytesToStr(lot));
        RecordWriter price(8);
        price.f64(19.5);
        s.HandleServerPacket(header(tcSETNewPrice), price.data());
        QCOMPARE(s.Bidding().LotText(), lot.LotText);
        QVERIFY(s.Bidding().CurrentLot());
        QCOMPARE(s.Bidding().CurrentLot(), s.AuctionStore().Lots->FindById(7));
        QCOMPARE(s.Bidding().ShownPrice(), 19.5);
        QVERIFY(s.Bidding().CounterRunning());
        QVERIFY(!other.Bidding().CurrentLot());
        QVERIFY(!other.AuctionStore().Lots);
        QCOMPARE(other.Bidding().ShownPrice(), 0.0);
    }

    // Answers that no request of this client waits for change nothing and are logged: a part of a
    // sale list outside a download (stored, it would replace the lists shown and the frame over
    // them), and a report's answer (it would open a window for a user who asked for nothing).
    void answersNobodyAskedFor_data()
    {
        QTest::addColumn<int>("opcode");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint32>("n1");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("telephone list, its header") << int(tcGETSaleListTLF2) << 1 << 0 << saleHeader();
        QTest::newRow("telephone list, its purchases") << int(tcGETSaleListTLF2) << 1 << 16 << QByteArray(88, '\x01');
        QTest::newRow("floor list, its partis") << int(tcGETSaleListGOLV2) << 1 << 4 << QByteArray(79, '\x01');
        QTest::newRow("price response") << int(tcGETStateReport) << 0 << 0 << QByteArray("<r><lot recid=\"1\"/></r>");
        QTest::newRow("a received message") << int(tcGetStats) << 3 << 0 << QByteArray("1 line");
        QTest::newRow("end of the received messages") << int(tcGetStats) << 3 << 1 << QByteArray();
    }
    void answersNobodyAskedFor()
    {
        QFETCH(int, opcode);
        QFETCH(int, count);
        QFETCH(qint32, n1);
        QFETCH(QByteArray, payload);
        RecordingHost host;
        RecordingSender r;
        RecordedSession s(host, 1);
        s.setSender(r.sender());
        QSignalSpy stepArrived(&s.saleLists(), &SessionSaleLists::telephoneSaleStepArrived);
        QSignalSpy report(&s.reports(), &SessionReports::stateReportArrived);
        QSignalSpy messages(&s.reports(), &SessionReports::receivedMessagesComplete);
        s.HandleServerPacket(header(opcode, count, n1), payload);
        QCOMPARE(stepArrived.size(), 0);
        QCOMPARE(report.size(), 0);
        QCOMPARE(messages.size(), 0);
        QVERIFY(s.reports().receivedMessages().isEmpty());
        QCOMPARE(s.RetainedBytes(), 0);
        QVERIFY(!s.saleLists().telephoneSale());
        QCOMPARE(r.take(), QStringList{});
        QVERIFY2(host.logged(QStringLiteral("not asked for")) || host.logged(QStringLiteral("did not ask for")),
                 qPrintable(host.log.join('\n')));
    }

    // A report asked for is shown once; a second answer to the same request is not asked for any
    // more. An answer over the report cap is not read: the wait for it ends with nothing shown.
    void reportAnswerAskedForOnce()
    {
        RecordingHost host;
        RecordingSender r;
        RecordedSession s(host, 1);
        s.setSender(r.sender());
        QSignalSpy report(&s.reports(), &SessionReports::stateReportArrived);
        s.SendRequest(tcGETStateReport, 0, 0, 0, QByteArray("<parameter/>"));
        s.HandleServerPacket(header(tcGETStateReport), QByteArray("<r/>"));
        s.HandleServerPacket(header(tcGETStateReport), QByteArray("<r/>"));
        QCOMPARE(report.size(), 1);
        QCOMPARE(report.first().first().toByteArray(), QByteArray("<r/>"));

        s.SendRequest(tcGETStateReport, 0, 0, 0, QByteArray("<parameter/>"));
        s.HandleServerPacket(header(tcGETStateReport), QByteArray(SessionReports::ReportAnswerCap + 1, '<'));
        QCOMPARE(report.size(), 2);
        QVERIFY(report.last().first().toByteArray().isEmpty());
        QVERIFY(host.logged(QStringLiteral("not shown")));

        // The received messages: the lines asked for, then the end that shows them.
        QSignalSpy complete(&s.reports(), &SessionReports::receivedMessagesComplete);
        s.SendRequest(tcGetStats, 3, 0, 0);
        s.HandleServerPacket(header(tcGetStats, 3, 0), QByteArray("1 line"));
        s.HandleServerPacket(header(tcGetStats, 3, 1), {});
        s.HandleServerPacket(header(tcGetStats, 3, 1), {});
        QCOMPARE(s.reports().receivedMessages(), QList<QByteArray>{"1 line"});
        QCOMPARE(complete.size(), 1);
    }
};

QTEST_GUILESS_MAIN(SessionLists)
#include "tst_sessionlists.moc"

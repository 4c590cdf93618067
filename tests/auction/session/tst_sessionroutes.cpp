// The session's one route table: every opcode the client acts on is routed exactly once, to the
// part that owns it, and a packet reaches that handler through the table and nothing else.
#include "sessiondoubles.h"

#include <QtTest>

namespace {

// One row of the hand-written route table: the opcode, the name of the part expected to own it,
// and the handler name that the session's route and its dispatch observer must report, compared as
// Latin-1 text.
struct Expected
{
    int opcode;
    const char *part;
    const char *handler;
};

// Written out rather than taken from the table, so a route moved to the wrong part shows.
const QList<Expected> &expectedRoutes()
{
    // Built once, on the first call, as a function-local static; the rows are grouped by part
    // rather than sorted by opcode, so only their count is compared with the session's own list,
    // whose order noOtherRoutes checks separately.
    static const QList<Expected> routes = {
        {tcBASE_NEGOTIATE, "session", "handleNegotiateAnswer"},
        {tcSETNEWSTATE_ME, "session", "handleTelephoneLineState"},
        {tcGETONLINE_USRS, "session", "handleOnlineUsers"},
        {tcTELEPHONE_LINES, "session", "handleTelephoneLines"},
        {tcPING, "session", "handlePingAnswer"},
        {tcAUTHENTICATE, "session", "handleLoginAnswer"},
        {tcNEGOTIATE, "session", "handleBuildCheck"},
        {tcUPDATE_CLIENT_LIST, "session", "handleLineInUse"},
        {tcClientConnect, "session", "handleClientConnect"},
        {tcGetHelpURL, "session", "handleHelpUrl"},
        {tcBROADCASTShutDownMsg, "session", "handleShutdownBroadcast"},
        {tcBROADCASTServerMsg, "session", "handleServerBroadcast"},
        {tcUSECOMPRESSION, "session", "handleCompressionAnswer"},
        {tcGETTERMS, "session", "handleTerms"},
        {tcGETCreditWarning, "session", "handleCreditWarning"},
        {tcNOTIFYTIMER, "session", "handleNotifyTimer"},
        {tcCHANGELotSTATE, "session", "handleLotStateChanged"},
        {tcMsgToClient, "session", "handleMessageToClient"},
        {tcGetTLFActivePageIndex, "session", "handleActivePageIndex"},
        {tcGetIntervallPrices, "session", "handleIntervalPrices"},
        {tcGetBiddingStates, "session", "handleBiddingStates"},
        {tcInBidmoorProgress, "session", "handleProgressStart"},
        {tcUpdateClientProgress, "session", "handleProgressUpdate"},
        {tcFinClientProgress, "session", "handleProgressFinish"},
        {tcGETSaleListGOLV2, "sale lists", "handleFloorSaleStep"},
        {tcGETSaleListTLF2, "sale lists", "handleTelephoneSaleStep"},
        {tcNEWSaleGOLV, "sale lists", "handleNewFloorSale"},
        {tcUpdateSaleGOLV, "sale lists", "handleFloorPurchase"},
        {tcCancelLanding, "sale lists", "handleCancelLanding"},
        {tcUpdateSaleTLF2, "sale lists", "handleTelephonePurchase"},
        {tcModifySaleTLF, "sale lists", "handleTelephoneSaleModify"},
        {tcGetKeyparaSeljara, "sale lists", "handleBuyerSellerNumbers"},
        {tcGetSaleListSortorder, "sale lists", "handleSaleListSortOrder"},
        {tcGETCreditList, "credit", "handleCreditList"},
        {tcCreditListRefrsh, "credit", "handleCreditListRefresh"},
        {tcStartCreditRefrsh, "credit", "handleStartCreditRefresh"},
        {tcUpdateCredit, "credit", "handleCreditUpdate"},
        {tcAdminCreditList, "credit", "handleAdminCreditList"},
        {tcGetMyCredit, "credit", "handleOwnCredit"},
        {tcGetBuyerKeyLock, "credit", "handleBuyerLocks"},
        {tcLockBuyerKey, "credit", "handleLockBuyerKey"},
        {tcSetClientGuid, "buyer keys", "handleClientGuid"},
        {tcGetBuyerKeys, "buyer keys", "handleBuyerKeys"},
        {tcChkBuyerKey, "buyer keys", "handleKeyCheckAnswer"},
        {tcUpdateBuyerKey, "buyer keys", "handleKeyChangeAnswer"},
        {tcPostBuyerKey, "buyer keys", "handlePostedBuyerKey"},
        {tcDeleteBuyerKey, "buyer keys", "handleDeletedBuyerKey"},
        {tcAdminUpdateBuyerKey, "buyer keys", "handleAdminChangedBuyerKey"},
        {tcInternetBiddingAllowed, "buyer keys", "handleBiddingAllowed"},
        {tcCHANGEPASSWORD, "settings", "handleChangePasswordAnswer"},
        {tcMsgFromCli, "settings", "handleChatLine"},
        {tcUpdateSettingsXML, "settings", "handleServerSetting"},
        {tcGetStats, "reports", "handleStats"},
        {tcGETStateReport, "reports", "handleStateReport"},
        {tcSETNEWSTATE_ME2, "bidding", "handleAuctionUser"},
        {tcWONBid, "bidding", "handleOldRoundResult"},
        {tcUpdateIntervallPrices, "bidding", "handleUpdateIntervallPrice"},
        {tcActivateNewLot, "bidding", "handleNewLot"},
        {tcGetLotInfoList, "bidding", "handleLotInfoList"},
        {tcLotInfoListRefresh, "bidding", "handleLotInfoListRefresh"},
        {tcActivateNewBidRound, "bidding", "handleRoundStarted"},
        {tcSETNewPrice, "bidding", "handleNewPrice"},
        {tcWONBid2, "bidding", "handleRoundResult"},
    };
    // The reference stays valid for the whole run because it points at the static, so each data
    // row and noOtherRoutes read the same list.
    return routes;
}

} // namespace

class SessionRoutesTest : public QObject
{
    Q_OBJECT

private slots:
    // Gives one row per expected route, named "opcode handler", then four rows whose empty part
    // and handler mean the opcode must have no route and must reach no handler.
    void everyOpcodeHasOneRouteToItsPart_data()
    {
        QTest::addColumn<int>("opcode");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("handler");
        for (const Expected &e : expectedRoutes())
            QTest::addRow("%d %s", e.opcode, e.handler) << e.opcode << QString::fromLatin1(e.part)
                                                       << QString::fromLatin1(e.handler);
        // The clock's own echoes and opcodes nobody sends: no part acts on them.
        QTest::newRow("350 pause echo") << int(tcPauseResumePriceCount) << QString() << QString();
        // Opcodes 0 and 65535 in the rows below are the two ends of the quint16 range that
        // MakeHeader takes, so neither bound may fall into some route by accident.
        QTest::newRow("351 reset echo") << int(tcResetRound) << QString() << QString();
        QTest::newRow("unknown 0") << 0 << QString() << QString();
        QTest::newRow("unknown 65535") << 65535 << QString() << QString();
    }
    void everyOpcodeHasOneRouteToItsPart()
    {
        QFETCH(int, opcode);
        QFETCH(QString, part);
        QFETCH(QString, handler);
        // Each row builds a fresh host and session, so routes and dispatch records never carry
        // over from an earlier row.
        RecordingHost host;
        RecordedSession s(host, 1);
        // The sender accepts every packet, so a handler that answers the server during dispatch
        // gets success without any connection behind the session.
        s.setSender([](const TQlxHeader &, const QByteArray &) { return true; });

        // The session's routes are copied and filtered to this opcode: a routed opcode must leave
        // exactly one entry and an unrouted one none, so an opcode routed twice fails here even if
        // both routes name the right part.
        QList<AuctionSession::Route> matching = s.routes();
        matching.removeIf([opcode](const AuctionSession::Route &r) { return r.opcode != opcode; });
        QCOMPARE(matching.size(), part.isEmpty() ? 0 : 1);
        if (!part.isEmpty()) {
            // The route's part and name are plain C strings, so they are wrapped as Latin-1 before
            // being compared with the row's text.
            QCOMPARE(QLatin1String(matching.first().part), part);
            QCOMPARE(QLatin1String(matching.first().name), handler);
        }

        // The packet reaches the handler the table names, once, and no other.
        QList<QPair<int, QString>> seen;
        s.setDispatchObserver([&](int op, const char *name) { seen.append({op, QLatin1String(name)}); });
        // The packet carries an empty payload; the check below expects exactly one dispatch for a
        // routed opcode and none for an unrouted one, so dispatch is judged by the table alone and
        // not by what the payload holds.
        s.HandleServerPacket(MakeHeader(quint16(opcode), 0, 0, 0), QByteArray());
        const QList<QPair<int, QString>> expected =
            part.isEmpty() ? QList<QPair<int, QString>>{} : QList<QPair<int, QString>>{{opcode, handler}};
        QCOMPARE(seen, expected);
    }

    // Nothing is routed that the table above does not name, and the routes come by opcode.
    void noOtherRoutes()
    {
        RecordingHost host;
        RecordedSession s(host, 1);
        const QList<AuctionSession::Route> routes = s.routes();
        // Equal counts, together with the per-opcode rows above finding each expected opcode once,
        // leave no room for a route the table does not name.
        QCOMPARE(routes.size(), expectedRoutes().size());
        // Strictly increasing opcodes mean the list is sorted and that no opcode appears twice, so
        // the check starts at the second entry and compares it with the one before.
        for (qsizetype i = 1; i < routes.size(); ++i)
            QVERIFY(routes[i - 1].opcode < routes[i].opcode);
    }

    // A part that adds an opcode already routed is refused; the first route stays in force.
    void aSecondRouteForAnOpcodeIsRefused()
    {
        SessionRoutes routes;
        QStringList ran;
        QVERIFY(routes.add(7, "first", "a", [&](const TQlxHeader &, const QByteArray &) { ran << QStringLiteral("first"); }));
        // The second add for opcode 7 returns false and must leave the first handler in place, not
        // replace it.
        QVERIFY(!routes.add(7, "second", "b", [&](const TQlxHeader &, const QByteArray &) { ran << QStringLiteral("second"); }));
        QCOMPARE(routes.all().size(), 1);
        const SessionRoutes::Route *route = routes.find(7);
        QVERIFY(route);
        // Calling the stored handler and finding only "first" recorded shows which lambda the
        // table kept after the refused add.
        route->handler(MakeHeader(7, 0, 0, 0), QByteArray());
        QCOMPARE(ran, QStringList{QStringLiteral("first")});
        // find returns a null pointer for an opcode that was never added.
        QVERIFY(!routes.find(8));
    }
};

// Runs the tests under a QCoreApplication, so no GUI is needed; the session and its routes only
// need the core event loop.
QTEST_GUILESS_MAIN(SessionRoutesTest)
#include "tst_sessionroutes.moc"

/*
 * Tests SaleListChain, which fetches a sale list as a strict sequence of requests: the sort order,
 * then the telephone download's steps, then the floor download's steps. The Server helper plays
 * the far end: it answers whatever awaiting() reports and tallies the captions, finishes and
 * restarts each Outcome carries. Only a step-0 answer says whether a sale exists, and a missing
 * sale ends that download after its first step. The cases check the request order, early endings,
 * a single restart when a new sale list is announced mid-chain, that unasked answers are ignored,
 * and the wait-step table behind the progress bar.
 */
#include "auction/session/salelistchain.h"

#include "auction/net/qlxtypes.h"

#include <QtTest>

namespace {

constexpr int T = tcGETSaleListTLF2;
constexpr int F = tcGETSaleListGOLV2;
constexpr int S = tcGetSaleListSortorder;

// Plays the server: answers whatever the chain asked for last, with or without sales.
struct Server
{
    QList<SaleListRequest> sent;
    // The chain's send callback only records the request, so sent holds every request in the order
    // the chain made it.
    SaleListChain chain{[this](const SaleListRequest &r) { sent.append(r); }};
    bool telephone = true;
    bool floor = true;
    QStringList captions;
    int finished = 0;
    int restarted = 0;

    // Answers the last request; false when there is none to answer.
    bool answer()
    {
        if (!chain.running())
            return false;
        // The awaited request is read first so that the answer goes to exactly the step the chain
        // waits for.
        const SaleListRequest r = chain.awaiting();
        SaleListChain::Outcome o;
        if (r.opcode == S)
            o = chain.SortOrderArrived();
        else if (r.opcode == T)
            o = chain.TelephoneAnswer(r.step, r.step != 0 || telephone);
        else
            o = chain.FloorAnswer(r.step, r.step != 0 || floor);
        if (!o.caption.isEmpty())
            captions << o.caption;
        finished += o.finished;
        restarted += o.restarted;
        return o.accepted;
    }
    void runToEnd()
    {
        // The guard of 100 stops a chain that never ends; a full chain needs only 19 answers.
        for (int guard = 0; guard < 100 && chain.running(); ++guard)
            QVERIFY(answer());
        QVERIFY(!chain.running());
    }
};

// The 19 requests of a full chain, in order: the sort order, six telephone steps and twelve floor
// steps.
QList<SaleListRequest> fullChain()
{
    QList<SaleListRequest> r{{S, 0}};
    for (qint32 s : {0, 14, 20, 15, 16, 17})
        r.append({T, s});
    for (qint32 s : {0, 4, 5, 6, 7, 9, 10, 13, 20, 11, 12, 8})
        r.append({F, s});
    return r;
}

} // namespace

class TestSaleListChain : public QObject
{
    Q_OBJECT
private slots:
    void fullChainAsksStepByStep();
    void dayWithoutSalesEndsEarly_data();
    void dayWithoutSalesEndsEarly();
    void newSaleListDuringChainRestartsOnce_data();
    void newSaleListDuringChainRestartsOnce();
    void unaskedAnswersAreIgnored();
    void waitStepsFillTheBar();
};

void TestSaleListChain::fullChainAsksStepByStep()
{
    Server s;
    QVERIFY(s.chain.NewSaleList());
    s.runToEnd();
    QCOMPARE(s.sent, fullChain());
    QCOMPARE(s.finished, 1);
    QCOMPARE(s.captions,
             QStringList({"Heintar partí...", "Heintar keyparar...", "Heintar avreiðingalinjur...",
                          "Heintar avreiðingar...", "Heintar íløt...", "Heintar sølustøð...",
                          "Heintar prísir á íløtum...", "Heintar fiskasløg...", "Heintar avreiðingarhavnir...",
                          "Heintar veiðuhættir..."}));
    // 16 wait steps times WaitStep must equal WaitMaximum, so a full chain fills the bar exactly.
    QCOMPARE(s.chain.waitSteps(), 16);
    QCOMPARE(s.chain.waitSteps() * salelisttexts::WaitStep, salelisttexts::WaitMaximum);
}

void TestSaleListChain::dayWithoutSalesEndsEarly_data()
{
    QTest::addColumn<bool>("telephone");
    QTest::addColumn<bool>("floor");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("waitSteps");
    // Without a telephone sale only its step 0 goes out (1 + 1 + 12); without a floor sale only
    // the floor's step 0 goes out (1 + 6 + 1).
    QTest::newRow("no telephone sale") << false << true << 1 + 1 + 12 << 11;
    QTest::newRow("no floor sale") << true << false << 1 + 6 + 1 << 6;
    QTest::newRow("no sale at all") << false << false << 1 + 1 + 1 << 1;
}

void TestSaleListChain::dayWithoutSalesEndsEarly()
{
    QFETCH(bool, telephone);
    QFETCH(bool, floor);
    QFETCH(int, requests);
    QFETCH(int, waitSteps);
    Server s;
    s.telephone = telephone;
    s.floor = floor;
    s.chain.NewSaleList();
    s.runToEnd();
    QCOMPARE(s.sent.size(), requests);
    QCOMPARE(s.finished, 1);
    QCOMPARE(s.chain.waitSteps(), waitSteps);
    if (!telephone)
        QCOMPARE(s.sent.at(2), (SaleListRequest{F, 0})); // the floor download follows at once
}

void TestSaleListChain::newSaleListDuringChainRestartsOnce_data()
{
    QTest::addColumn<int>("answersBefore");
    // Every point of the chain: after the request of 368, inside the telephone and floor steps,
    // and just before the last answer.
    for (int k = 0; k < fullChain().size(); ++k)
        QTest::addRow("after %d answers", k) << k;
}

void TestSaleListChain::newSaleListDuringChainRestartsOnce()
{
    QFETCH(int, answersBefore);
    Server s;
    s.chain.NewSaleList();
    for (int i = 0; i < answersBefore; ++i)
        QVERIFY(s.answer());
    // Two announcements while the chain runs still give one rebuild.
    QVERIFY(!s.chain.NewSaleList());
    QVERIFY(!s.chain.NewSaleList());
    // After answersBefore answers, answersBefore + 1 requests have gone out, the last still
    // awaited.
    QCOMPARE(s.sent.size(), answersBefore + 1); // nothing went out for them
    s.runToEnd();
    QCOMPARE(s.finished, 2);
    QCOMPARE(s.restarted, 1);
    // The interrupted chain still runs to its end, and only then does the one restart send a
    // second full chain.
    QCOMPARE(s.sent, fullChain() + fullChain());
    QVERIFY(!s.chain.pending());
}

void TestSaleListChain::unaskedAnswersAreIgnored()
{
    Server s;
    // Nothing asked: an answer of a download starts nothing.
    QVERIFY(!s.chain.TelephoneAnswer(14, true).accepted);
    QVERIFY(!s.chain.FloorAnswer(0, true).accepted);
    QVERIFY(s.sent.isEmpty());
    // The start-up's sort order starts a chain.
    QVERIFY(s.chain.SortOrderArrived().accepted);
    QCOMPARE(s.sent.last(), (SaleListRequest{T, 0}));
    // A repeated or out-of-order answer does not fork the chain.
    QVERIFY(s.answer());
    QVERIFY(!s.chain.TelephoneAnswer(0, true).accepted);
    QVERIFY(!s.chain.TelephoneAnswer(15, true).accepted);
    QVERIFY(!s.chain.SortOrderArrived().accepted);
    QCOMPARE(s.sent.size(), 2);
    s.runToEnd();
    QCOMPARE(s.finished, 1);
    // A lost connection forgets the chain and what was pending.
    s.chain.NewSaleList();
    s.chain.NewSaleList();
    s.chain.Reset();
    QVERIFY(!s.chain.running());
    QVERIFY(!s.chain.pending());
}

void TestSaleListChain::waitStepsFillTheBar()
{
    const QList<WaitStepInfo> &steps = SaleListWaitSteps();
    QCOMPARE(steps.size(), 16);
    QCOMPARE(steps.size() * salelisttexts::WaitStep, salelisttexts::WaitMaximum);
    QCOMPARE(steps.at(6).caption, QStringLiteral("Heintar partí..."));
    QCOMPARE(FloorStepLogName(4), QStringLiteral("rbParti"));
    // Step 20 is shared with the telephone download and has no floor log name.
    QCOMPARE(FloorStepLogName(20), QString());
    QCOMPARE(salelisttexts::NoTelephoneSale,
             QStringLiteral("-- O N G I N  T E L E F O N  S Ø L A  E R  Í  L Ø T U N I --"));
    QCOMPARE(salelisttexts::NoFloorSale, QStringLiteral("-- O N G I N  G Ó L V S Ø L A  E R  Í  L Ø T U N I --"));
}

QTEST_GUILESS_MAIN(TestSaleListChain)
#include "tst_salelistchain.moc"

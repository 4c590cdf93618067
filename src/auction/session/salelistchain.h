#pragma once
// The sale-list download as a chain of requests and answers: the sort order (opcode 368), the
// telephone sale (112) and the floor sale (102), one step per answer, each answer asking for the
// next. One chain runs at a time. A new sale list announced while a chain runs (opcode 328) is
// remembered and starts the chain again once the running one has ended, so the client never runs
// two chains over the same lists and never misses the newer list.
#include <QList>
#include <QString>
#include <functional>

namespace salelisttexts {
// The panel texts of a day without a telephone sale, without a floor sale, and without either.
inline const QString NoTelephoneSale = QStringLiteral("-- O N G I N  T E L E F O N  S Ø L A  E R  Í  L Ø T U N I --");
inline const QString NoFloorSale = QStringLiteral("-- O N G I N  G Ó L V S Ø L A  E R  Í  L Ø T U N I --");
inline const QString NoSaleList = QStringLiteral("Ongin sølulisti !");
// The panels of the lot list and the purchases list in a mackerel sale, for roles that do not see
// those lists, and otherwise.
inline const QString MackerelNoLots = QStringLiteral("Boðrundir eru ikki tøkar tá makrel søla er.");
inline const QString MackerelNoPurchases = QStringLiteral("Skrásett keyp eru ikki tøk tá makrel søla er.");
inline const QString ListsShownPanel = QStringLiteral("-");
// The purchases list's line at each new sale list.
inline const QString NewSaleListBanner = QStringLiteral("* * *  NÝGGJUR SØLULISTI  * * *");
// The wait window.
inline const QString WaitCaption = QStringLiteral("Bíða...");
inline const QString WaitLabel = QStringLiteral("Móttekur sølulista");
inline constexpr int WaitMaximum = 160;
inline constexpr int WaitStep = 10;
} // namespace salelisttexts

// One request of the chain: the opcode and the step (N1); Count and N2 are 0.
struct SaleListRequest
{
    int opcode = 0;
    qint32 step = 0;
    friend bool operator==(const SaleListRequest &, const SaleListRequest &) = default;
};

// A step of the wait window: the answer it follows and the caption shown with it (empty for the
// telephone steps, which show none).
struct WaitStepInfo
{
    int opcode;
    qint32 step;
    QString caption;
};

// The 16 steps of a full download, in order: six telephone answers, then the ten floor captions.
// A day without a telephone sale takes one telephone step and the ten floor ones.
const QList<WaitStepInfo> &SaleListWaitSteps();

// The caption announcing a floor step (4 "Heintar partí...", ...); empty for a step that has none.
QString FloorStepCaption(qint32 announcedStep);
// The floor step's name in the main log ("rbParti", ...); empty for step 20 and unknown steps.
QString FloorStepLogName(qint32 step);

class SaleListChain
{
public:
    enum class State { Idle, WaitingSortOrder, Telephone, Floor };

    // What an answer did.
    struct Outcome
    {
        bool accepted = false;      // the answer was the one the chain waited for
        bool finished = false;      // the chain has ended with it (the floor download is done)
        bool restarted = false;     // ... and a new sale list arrived meanwhile: 368 was sent again
        bool waitStep = false;      // the wait window steps once
        QString caption;            // the floor caption to show next (ShowDownloadStep); may be empty
        bool noTelephoneSale = false;
        bool noFloorSale = false;
    };

    explicit SaleListChain(std::function<void(const SaleListRequest &)> send);

    // A new sale list exists (opcode 328): sends 368 when no chain runs, otherwise remembers it.
    // True when the request went out.
    bool NewSaleList();
    // The sort order arrived (368): the telephone download starts. An unasked sort order (the
    // start-up's) starts a chain too, unless one is running.
    Outcome SortOrderArrived();
    // An answer of the telephone (112) or floor (102) download; hasRecords is false for a step-0
    // answer without a sale header. An answer the chain did not ask for is logged and ignored.
    Outcome TelephoneAnswer(qint32 step, bool hasRecords);
    Outcome FloorAnswer(qint32 step, bool hasRecords);
    // The connection is gone: whatever ran is over, nothing is pending.
    void Reset();

    State state() const { return m_state; }
    bool running() const { return m_state != State::Idle; }
    bool pending() const { return m_pending; }
    // The answer awaited while running.
    SaleListRequest awaiting() const { return m_awaiting; }
    // Whether this answer (112 or 102 with its step) is the one the running download waits for.
    bool awaits(int opcode, qint32 step) const;
    // The wait window's steps so far in this chain.
    int waitSteps() const { return m_waitSteps; }

private:
    void request(int opcode, qint32 step);
    Outcome finish(Outcome outcome);

    std::function<void(const SaleListRequest &)> m_send;
    State m_state = State::Idle;
    bool m_pending = false;
    SaleListRequest m_awaiting;
    int m_waitSteps = 0;
};

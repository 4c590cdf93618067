/*
 * Keeps the session's credit state. The credit opcodes go to handlers that replace or edit the
 * day-purchase, credit and lock lists, then call refreshCredit, which rebuilds either a buyer's
 * credit frame or the administrators' summaries depending on the role. The nested Rights class
 * lets the bidding ask for the available credit and raise the credit-low dialog.
 * checkCreditAfterPurchase withdraws the bidding right when no credit is left, and the dialog is
 * posted to the event loop so it never opens inside a packet handler.
 */
#include "sessioncredit.h"

#include "auctionsession.h"

#include "auction/net/qlxprotocol.h"
#include "shared/Pelmor_conversions.h"
#include "shared/clock.h"
#include "shared/cp1252.h"
#include "shared/Pelmor_errors.h"

#include <QPointer>
#include <QTime>

// The credit as the bidding asks for it: the buyer's frame and the credit-low dialog.
class SessionCredit::Rights : public TBidRights
{
public:
    explicit Rights(SessionCredit &credit) : m_credit(credit) {}
    // Through availableCredit, the bidding gets 0 until this user has a credit frame.
    double AvailableCredit() override { return m_credit.availableCredit(); }
    void ShowCreditLow(bool revokeRight, const std::function<void(bool)> &) override
    {
        m_credit.showCreditLow(revokeRight);
    }

private:
    SessionCredit &m_credit;
};

// m_bidRights refers back to this object, so it is built from *this after the other members.
SessionCredit::SessionCredit(AuctionSession &session) : m_session(session), m_bidRights(std::make_unique<Rights>(*this)) {}

SessionCredit::~SessionCredit() = default;

TBidRights &SessionCredit::bidRights() { return *m_bidRights; }

void SessionCredit::registerRoutes(SessionRoutes &routes)
{
    const char *part = "credit";
    SESSION_ROUTE(routes, part, tcGETCreditList, SessionCredit, handleCreditList);
    SESSION_ROUTE(routes, part, tcCreditListRefrsh, SessionCredit, handleCreditListRefresh);
    SESSION_ROUTE(routes, part, tcStartCreditRefrsh, SessionCredit, handleStartCreditRefresh);
    SESSION_ROUTE(routes, part, tcUpdateCredit, SessionCredit, handleCreditUpdate);
    SESSION_ROUTE(routes, part, tcAdminCreditList, SessionCredit, handleAdminCreditList);
    SESSION_ROUTE(routes, part, tcGetMyCredit, SessionCredit, handleOwnCredit);
    SESSION_ROUTE(routes, part, tcGetBuyerKeyLock, SessionCredit, handleBuyerLocks);
    SESSION_ROUTE(routes, part, tcLockBuyerKey, SessionCredit, handleLockBuyerKey);
}

// Does nothing until the day-purchase list (113 with N1 18) has arrived; then it computes from the
// sale lists, the credit-list day and the buyer-seller numbers.
void SessionCredit::computeDayPurchase(DayPurchaseKind kind, qint32 buyerNo, const QString &buyerName)
{
    if (!m_dayPurchases)
        return;
    const SessionSaleLists &lists = m_session.saleLists();
    ::ComputeDayPurchase(*m_dayPurchases, lists.sale(), m_creditListDate, lists.buyerSellerNos(), kind, buyerNo,
                         buyerName);
}

void SessionCredit::recomputeCreditFrame()
{
    // Without a user the figures keep their previous values.
    if (const TOUser *user = m_session.User())
        m_creditFigures = ComputeCredit(*user, m_dayPurchases.get(), m_session.saleLists().telephoneSale());
}

// The first call for a buyer creates the frame, from which point availableCredit gives live
// figures. For example, a refresh at 14:05 with messages A then B puts "14:05: B" above "14:05:
// A", because each message is prepended in turn.
void SessionCredit::refreshCredit(const QStringList &messages)
{
    if (m_session.isBuyer()) {
        m_creditFrameExists = true;
        recomputeCreditFrame();
        const QString time = Clock::now().time().toString(QStringLiteral("hh:mm"));
        for (const QString &m : messages)
            m_accountingMessages.prepend(time + QStringLiteral(": ") + m);
        emit creditChanged();
    } else if (m_session.isOffice()) {
        fillAdminCreditList();
    }
}

void SessionCredit::fillAdminCreditList()
{
    // An office user may get here before the day-purchase list, so an empty list is created for
    // FillAdminCreditList.
    if (!m_dayPurchases)
        m_dayPurchases = std::make_unique<TDayPurchaseList>();
    AdminCreditInput in;
    in.Credits = m_adminCredits.get();
    in.Locks = m_buyerLocks.get();
    in.Sale = m_session.saleLists().sale();
    in.CreditListDate = m_creditListDate;
    in.OwnVessels = m_session.saleLists().buyerSellerNos();
    in.HideZeroBalance = m_hideZeroBalance;
    m_adminCreditLists = ::FillAdminCreditList(*m_dayPurchases, in);
    emit adminCreditListChanged();
}

void SessionCredit::setHideZeroBalance(bool on)
{
    // An unchanged setting does no work; a change rebuilds the lists through refreshCredit.
    if (on == m_hideZeroBalance)
        return;
    m_hideZeroBalance = on;
    refreshCredit();
}

double SessionCredit::availableCredit()
{
    if (!m_creditFrameExists)
        return 0;
    // Recomputed on each request, so a bid sees purchases made since the last refresh.
    recomputeCreditFrame();
    return m_creditFigures.Available();
}

void SessionCredit::checkCreditAfterPurchase(qint32 buyerNo)
{
    const TOUser *user = m_session.User();
    // Acts only for a credit-limited buyer who has a frame and owns buyerNo, and only once the
    // recomputed available credit is 0 or less.
    if (!user || !m_session.isBuyer() || !user->CreditLimited || !m_creditFrameExists
        || !user->BuyerNumberList().contains(QString::number(buyerNo)))
        return;
    recomputeCreditFrame();
    if (m_creditFigures.Available() > 0)
        return;
    BiddingState &bidding = m_session.Bidding();
    // A buyer in the middle of bidding has the dialog deferred: the pending flag makes the check
    // below skip it. Otherwise, a buyer who holds the right gets the dialog at once, with the
    // right revoked.
    if (user->BidState == bidStateValue(BidState::Bidding))
        bidding.SetCreditLowPending(true);
    if (bidding.BiddingRight() && !bidding.CreditLowPending())
        showCreditLow(true);
}

void SessionCredit::showCreditLow(bool revokeRight)
{
    // The right changes even when a dialog is already posted, so a second call still revokes it.
    m_session.buyerKeys().setBiddingRight(!revokeRight);
    if (m_creditLowPosted)
        return;
    m_creditLowPosted = true;
    // Queued, so the dialog opens from the event loop after the current handler has returned.
    QMetaObject::invokeMethod(this, &SessionCredit::openPostedCreditLow, Qt::QueuedConnection);
}

void SessionCredit::openPostedCreditLow()
{
    // An ending session gets no dialog; clearing the flag lets a later call post again.
    if (m_session.Ending()) {
        m_creditLowPosted = false;
        return;
    }
    // The dialog may end or delete the session; self guards the log and the flag reset.
    QPointer<AuctionSession> self(&m_session);
    try {
        m_session.m_prompts.showCreditLow(m_session.CreditWarningText());
    } catch (...) {
        if (self)
            m_session.writeLog(QStringLiteral("ShowCreditLow: ") + CurrentExceptionText());
    }
    if (self)
        m_creditLowPosted = false;
}

void SessionCredit::handleCreditList(const TQlxHeader &h, const QByteArray &d)
{
    if (!m_session.LoginAccepted())
        return;
    // N1 19 carries the credit-list day as text. An unreadable day keeps the previous day, and the
    // chain still goes on.
    if (h.N1 == 19) {
        bool ok = false;
        const qint64 day = cp1252::decode(d).trimmed().toLongLong(&ok);
        if (!ok) {
            m_session.writeLog(
                QStringLiteral("tcGETCreditList: the day \"%1\" is no whole number; the credit list is asked for anyway")
                    .arg(cp1252::decode(d).trimmed()));
        } else {
            m_creditListDate = day;
        }
    } else if (h.N1 == 18) {
        replaceRecordList(m_dayPurchases, d, h.Count);
        if (m_session.isBuyer())
            computeDayPurchase(DayPurchaseKind::Telephone, m_session.User()->UserNo, m_session.User()->Name1);
        m_session.followChain(tcGETCreditList, h.N1);
        refreshCredit();
        return;
    }
    // Any other N1 only moves the chain on.
    m_session.followChain(tcGETCreditList, h.N1);
}

void SessionCredit::handleCreditListRefresh(const TQlxHeader &, const QByteArray &)
{
    m_session.SendRequest(tcGETCreditList, 0, 19);
}

void SessionCredit::handleStartCreditRefresh(const TQlxHeader &, const QByteArray &)
{
    const std::optional<UserRole> role = m_session.Role();
    // Guests and buyers ask for their own credit by user number, and office users for the
    // administrators' list; other roles send nothing.
    if (role == UserRole::Guest || role == UserRole::Buyer)
        m_session.SendRequest(tcGetMyCredit, quint16(m_session.User()->UserNo));
    else if (m_session.isOffice())
        m_session.SendRequest(tcAdminCreditList);
}

void SessionCredit::handleCreditUpdate(const TQlxHeader &h, const QByteArray &d)
{
    TOUser *user = m_session.User();
    if (!user)
        return;
    const QList<TOBuyerCredit> records = readRecords<TOBuyerCredit>(d, 1);
    if (records.isEmpty()) {
        m_session.writeLog(QStringLiteral("tcUpdateCredit without a whole credit record (%1 bytes)").arg(d.size()));
        return;
    }
    const TOBuyerCredit &c = records.first();
    // A record that covers this buyer becomes his own credit, and its messages go into the frame;
    // other records matter only to office users.
    if (m_session.isBuyer() && c.HasBuyer(user->UserNo)) {
        m_ownCredit = c;
        refreshCredit(TakeCreditUpdate(*user, c));
        return;
    }
    if (!m_session.isOffice())
        return;
    if (!m_adminCredits)
        m_adminCredits = std::make_unique<TOBuyerCreditList>();
    // at is the index of the first entry with the same CreditId, or -1 when there is none.
    int at = -1;
    for (int i = 0; i < m_adminCredits->Count() && at < 0; ++i)
        if (m_adminCredits->Items(i).CreditId == c.CreditId)
            at = i;
    // N1 picks the edit: 0 removes, 1 appends, and 2 replaces the found entry or does nothing.
    // Unknown actions are logged and skip the refresh.
    switch (h.N1) {
    case 0: m_adminCredits->RemoveAt(at); break;
    case 1: m_adminCredits->Add(c); break;
    case 2:
        if (at >= 0)
            m_adminCredits->Items(at) = c;
        break;
    default:
        m_session.writeLog(QStringLiteral("tcUpdateCredit: unknown action %1; ignored").arg(h.N1));
        return;
    }
    refreshCredit();
}

void SessionCredit::handleAdminCreditList(const TQlxHeader &h, const QByteArray &d)
{
    replaceRecordList(m_adminCredits, d, h.Count);
    // The summaries are built only for office users, and only once the day purchases exist.
    if (m_dayPurchases && m_session.isOffice())
        fillAdminCreditList();
}

void SessionCredit::handleOwnCredit(const TQlxHeader &, const QByteArray &d)
{
    const QList<TOBuyerCredit> credits = readRecords<TOBuyerCredit>(d, 1);
    if (credits.isEmpty()) {
        m_session.writeLog(QStringLiteral("tcGetMyCredit without a whole credit record (%1 bytes)").arg(d.size()));
        return;
    }
    // Only a guest or a buyer asks for his own credit.
    const std::optional<UserRole> role = m_session.Role();
    if (role != UserRole::Guest && role != UserRole::Buyer) {
        m_session.writeLog(QStringLiteral("tcGetMyCredit not asked for by this role: ignored"));
        return;
    }
    // Buyer numbers that are not whole numbers are no credit record: the user keeps his own.
    for (const QString &number : credits.first().BuyerList()) {
        int n = 0;
        if (!TryStrToInt(number, n)) {
            m_session.writeLog(
                QStringLiteral("tcGetMyCredit: buyer number \"%1\" is not a whole number; the record is ignored").arg(number));
            return;
        }
    }
    m_ownCredit = credits.first();
    TOUser *user = m_session.User();
    TakeOwnCredit(*user, *m_ownCredit);
    // For example, user 12 with Name1 N and CreditName C gets the caption "(12) N (KEYPARI) (C)";
    // self guards against a slot ending the session.
    if (user->BuyerNumbers.size() > 1) {
        QPointer<AuctionSession> self(&m_session);
        emit captionChanged(QLatin1Char('(') + QString::number(user->UserNo) + QStringLiteral(") ") + user->Name1
                            + QStringLiteral(" (KEYPARI)") + QStringLiteral(" (") + m_ownCredit->CreditName
                            + QLatin1Char(')'));
        if (!self || m_session.Ending())
            return;
    }
    // The frame is refreshed only once day purchases exist, with one accounting message added.
    if (m_dayPurchases)
        refreshCredit({QStringLiteral("Endurinnlesing av saldo skrásetingum")});
}

void SessionCredit::handleBuyerLocks(const TQlxHeader &h, const QByteArray &d)
{
    m_session.followChain(tcGetBuyerKeyLock);
    replaceRecordList(m_buyerLocks, d, h.Count);
}

void SessionCredit::handleLockBuyerKey(const TQlxHeader &h, const QByteArray &)
{
    // Only an office user with a lock list tracks locks. Count 0 adds a lock with id N1, any other
    // Count removes that id, and then the summaries are rebuilt.
    if (!m_session.isOffice() || !m_buyerLocks)
        return;
    if (h.Count == 0) {
        TBuyerLock lock;
        lock.LockId = h.N1;
        m_buyerLocks->Add(lock);
    } else {
        m_buyerLocks->DeleteById(h.N1);
    }
    fillAdminCreditList();
}

void SessionCredit::sendCreditWarning(qint32 creditId)
{
    // Searches the listed summaries, then the locked ones. The first entry with this id sends the
    // warning to each of its buyer numbers and ends the search; an unknown id sends nothing.
    for (const QList<TAdminCreditList> *list : {&m_adminCreditLists.Listed, &m_adminCreditLists.Locked})
        for (const TAdminCreditList &s : *list) {
            if (s.Id != creditId)
                continue;
            const QByteArray text = cp1252::encode(CreditWarningMessage(s));
            for (const QString &number : s.Buyers)
                m_session.SendRequest(tcMsgToClient, quint16(number.toInt()), 1, 0, text);
            return;
        }
}

void SessionCredit::lockCredit(qint32 creditId, bool lock)
{
    // Sends 0 to lock and 1 to unlock, the values handleLockBuyerKey reads from Count.
    m_session.SendRequest(tcLockBuyerKey, lock ? 0 : 1, creditId);
}

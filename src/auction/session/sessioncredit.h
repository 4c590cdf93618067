#pragma once
// The session's credit: the day-purchase and credit lists (113 to 115), the credit changes (330),
// the administrators' lists (331) and locks (366, 367), the buyer's own credit (336), the buyer's
// credit frame and the credit-low dialog. The bidding asks it for the credit still available.
#include "buyercredit.h"
#include "sessionroutes.h"

#include "auction/net/buyerkeys.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

class AuctionSession;
class TBidRights;

class SessionCredit : public QObject
{
    Q_OBJECT
public:
    explicit SessionCredit(AuctionSession &session);
    ~SessionCredit() override;
    void registerRoutes(SessionRoutes &routes);
    // The credit as the bidding asks for it.
    TBidRights &bidRights();

    // Nothing until their first packet.
    TDayPurchaseList *dayPurchases() const { return m_dayPurchases.get(); }
    TOBuyerCreditList *adminCredits() const { return m_adminCredits.get(); }
    const std::optional<TOBuyerCredit> &ownCredit() const { return m_ownCredit; }
    TBuyerLockList *buyerLocks() const { return m_buyerLocks.get(); }
    // The day of the credit list (opcode 113 N1 19); none before it.
    std::optional<qint64> creditListDate() const { return m_creditListDate; }
    // ComputeDayPurchase on the session's lists; nothing before the day-purchase list arrived.
    void computeDayPurchase(DayPurchaseKind kind, qint32 buyerNo, const QString &buyerName);
    // Shows the credit anew: a buyer's frame (created on the first call) with the messages on
    // top of its list, or the administrators' lists. Other roles: nothing.
    void refreshCredit(const QStringList &messages = {});
    // The buyer's credit frame exists (from his first credit refresh on).
    bool creditFrameExists() const { return m_creditFrameExists; }
    // The frame's values as last computed, and the messages from accounting, newest first.
    const CreditFigures &creditFrame() const { return m_creditFigures; }
    const QStringList &accountingMessages() const { return m_accountingMessages; }
    // 0 without a credit frame; otherwise the frame is recomputed and its available amount given.
    double availableCredit();
    void checkCreditAfterPurchase(qint32 buyerNo);
    // The bidding right becomes !revokeRight at once; the credit-low dialog is posted to open
    // once the handler running now has returned (never inside it), unless it is open or posted.
    void showCreditLow(bool revokeRight);
    bool creditLowPosted() const { return m_creditLowPosted; }
    // The administrators' lists as FillAdminCreditList last made them.
    const AdminCreditLists &adminCreditSummaries() const { return m_adminCreditLists; }
    // "Goym 0 saldo keyparar.": changing it refreshes the credit.
    void setHideZeroBalance(bool on);
    // The administrators' menu items: the warning (332 to every buyer number of the summary),
    // the lock and the unlock (367).
    void sendCreditWarning(qint32 creditId);
    void lockCredit(qint32 creditId, bool lock);

signals:
    // The buyer's credit frame was computed anew (and its messages may have grown).
    void creditChanged();
    // FillAdminCreditList made new administrators' lists.
    void adminCreditListChanged();
    // The main window's caption, changed by the own credit record of a buyer of several numbers.
    void captionChanged(const QString &caption);

private:
    void handleCreditList(const TQlxHeader &h, const QByteArray &d);         // 113
    void handleCreditListRefresh(const TQlxHeader &h, const QByteArray &d);  // 114
    void handleStartCreditRefresh(const TQlxHeader &h, const QByteArray &d); // 115
    void handleCreditUpdate(const TQlxHeader &h, const QByteArray &d);       // 330
    void handleAdminCreditList(const TQlxHeader &h, const QByteArray &d);    // 331
    void handleOwnCredit(const TQlxHeader &h, const QByteArray &d);          // 336
    void handleBuyerLocks(const TQlxHeader &h, const QByteArray &d);         // 366
    void handleLockBuyerKey(const TQlxHeader &h, const QByteArray &d);       // 367
    void fillAdminCreditList();
    void recomputeCreditFrame();
    void openPostedCreditLow();

    class Rights;
    AuctionSession &m_session;
    std::unique_ptr<TDayPurchaseList> m_dayPurchases;
    std::unique_ptr<TOBuyerCreditList> m_adminCredits;
    std::optional<TOBuyerCredit> m_ownCredit;
    std::unique_ptr<TBuyerLockList> m_buyerLocks;
    std::optional<qint64> m_creditListDate;
    bool m_creditFrameExists = false;
    CreditFigures m_creditFigures;
    QStringList m_accountingMessages;
    AdminCreditLists m_adminCreditLists;
    bool m_hideZeroBalance = true;
    bool m_creditLowPosted = false;
    std::unique_ptr<Rights> m_bidRights;
};

// The session's credit (opcodes 113 to 115, 330, 331, 336, 366, 367), its buyer keys and the
// bidding right (347, 358 to 364).
#include "auctionsession.h"

#include "auction/net/buyerkeyrequests.h"
#include "auction/net/qlxprotocol.h"
#include "shared/Pelmor_conversions.h"
#include "shared/clock.h"
#include "shared/cp1252.h"
#include "shared/Pelmor_errors.h"

#include <QPointer>
#include <QTime>

bool AuctionSession::isOffice() const
{
    const std::optional<UserRole> role = Role();
    return role == UserRole::AuctionHolder || role == UserRole::Accounting;
}

// --- credit ---

void AuctionSession::ComputeDayPurchase(DayPurchaseKind kind, qint32 buyerNo, const QString &buyerName)
{
    if (!m_dayPurchases)
        return;
    ::ComputeDayPurchase(*m_dayPurchases, m_saleData.get(), m_creditListDate, m_buyerSellerNos.get(), kind, buyerNo,
                         buyerName);
}

void AuctionSession::recomputeCreditFrame()
{
    if (m_user)
        m_creditFigures = ComputeCredit(*m_user, m_dayPurchases.get(), TelephoneSale());
}

void AuctionSession::RefreshCredit(const QStringList &messages)
{
    if (isBuyer()) {
        m_creditFrameExists = true;
        recomputeCreditFrame();
        const QString time = Clock::now().time().toString(QStringLiteral("hh:mm"));
        for (const QString &m : messages)
            m_accountingMessages.prepend(time + QStringLiteral(": ") + m);
        emit creditChanged();
    } else if (isOffice()) {
        fillAdminCreditList();
    }
}

void AuctionSession::fillAdminCreditList()
{
    if (!m_dayPurchases)
        m_dayPurchases = std::make_unique<TDayPurchaseList>();
    AdminCreditInput in;
    in.Credits = m_adminCredits.get();
    in.Locks = m_buyerLocks.get();
    in.Sale = m_saleData.get();
    in.CreditListDate = m_creditListDate;
    in.OwnVessels = m_buyerSellerNos.get();
    in.HideZeroBalance = m_hideZeroBalance;
    m_adminCreditLists = ::FillAdminCreditList(*m_dayPurchases, in);
    emit adminCreditListChanged();
}

void AuctionSession::SetHideZeroBalance(bool on)
{
    if (on == m_hideZeroBalance)
        return;
    m_hideZeroBalance = on;
    RefreshCredit();
}

double AuctionSession::AvailableCredit()
{
    if (!m_creditFrameExists)
        return 0;
    recomputeCreditFrame();
    return m_creditFigures.Available();
}

void AuctionSession::CheckCreditAfterPurchase(qint32 buyerNo)
{
    if (!m_user || !isBuyer() || !m_user->CreditLimited || !m_creditFrameExists
        || !m_user->BuyerNumberList().contains(QString::number(buyerNo)))
        return;
    recomputeCreditFrame();
    if (m_creditFigures.Available() > 0)
        return;
    if (m_user->BidState == bidStateValue(BidState::Bidding))
        m_bidding->SetCreditLowPending(true);
    if (m_bidding->BiddingRight() && !m_bidding->CreditLowPending())
        ShowCreditLow(true);
}

void AuctionSession::ShowCreditLow(bool revokeRight)
{
    SetBiddingRight(!revokeRight);
    if (m_creditLowPosted)
        return;
    m_creditLowPosted = true;
    QMetaObject::invokeMethod(this, &AuctionSession::openPostedCreditLow, Qt::QueuedConnection);
}

void AuctionSession::openPostedCreditLow()
{
    if (m_ending) {
        m_creditLowPosted = false;
        return;
    }
    QPointer<AuctionSession> self(this);
    try {
        m_host.showCreditLow(m_creditWarningText);
    } catch (...) {
        if (self)
            writeLog(QStringLiteral("ShowCreditLow: ") + CurrentExceptionText());
    }
    if (self)
        m_creditLowPosted = false;
}

void AuctionSession::HandleCreditList(const TQlxHeader &h, const QByteArray &d)
{
    if (!m_loginAccepted)
        return;
    if (h.N1 == 19) {
        bool ok = false;
        const qint64 day = cp1252::decode(d).trimmed().toLongLong(&ok);
        if (!ok) {
            writeLog(QStringLiteral("tcGETCreditList: the day \"%1\" is no whole number; the credit list is asked for anyway")
                         .arg(cp1252::decode(d).trimmed()));
        } else {
            m_creditListDate = day;
        }
    } else if (h.N1 == 18) {
        replaceRecordList(m_dayPurchases, d, h.Count);
        if (isBuyer())
            ComputeDayPurchase(DayPurchaseKind::Telephone, m_user->UserNo, m_user->Name1);
        followChain(tcGETCreditList, h.N1);
        RefreshCredit();
        return;
    }
    followChain(tcGETCreditList, h.N1);
}

void AuctionSession::HandleCreditListRefresh(const TQlxHeader &, const QByteArray &)
{
    SendRequest(tcGETCreditList, 0, 19);
}

void AuctionSession::HandleStartCreditRefresh(const TQlxHeader &, const QByteArray &)
{
    const std::optional<UserRole> role = Role();
    if (role == UserRole::Guest || role == UserRole::Buyer)
        SendRequest(tcGetMyCredit, quint16(m_user->UserNo));
    else if (isOffice())
        SendRequest(tcAdminCreditList);
}

void AuctionSession::HandleCreditUpdate(const TQlxHeader &h, const QByteArray &d)
{
    if (!m_user)
        return;
    const QList<TOBuyerCredit> records = readRecords<TOBuyerCredit>(d, 1);
    if (records.isEmpty()) {
        writeLog(QStringLiteral("tcUpdateCredit without a whole credit record (%1 bytes)").arg(d.size()));
        return;
    }
    const TOBuyerCredit &c = records.first();
    if (isBuyer() && c.HasBuyer(m_user->UserNo)) {
        m_ownCredit = c;
        RefreshCredit(TakeCreditUpdate(*m_user, c));
        return;
    }
    if (!isOffice())
        return;
    if (!m_adminCredits)
        m_adminCredits = std::make_unique<TOBuyerCreditList>();
    int at = -1;
    for (int i = 0; i < m_adminCredits->Count() && at < 0; ++i)
        if (m_adminCredits->Items(i).CreditId == c.CreditId)
            at = i;
    switch (h.N1) {
    case 0: m_adminCredits->RemoveAt(at); break;
    case 1: m_adminCredits->Add(c); break;
    case 2:
        if (at >= 0)
            m_adminCredits->Items(at) = c;
        break;
    default:
        writeLog(QStringLiteral("tcUpdateCredit: unknown action %1; ignored").arg(h.N1));
        return;
    }
    RefreshCredit();
}

void AuctionSession::HandleAdminCreditList(const TQlxHeader &h, const QByteArray &d)
{
    replaceRecordList(m_adminCredits, d, h.Count);
    if (m_dayPurchases && isOffice())
        fillAdminCreditList();
}

void AuctionSession::HandleOwnCredit(const TQlxHeader &, const QByteArray &d)
{
    const QList<TOBuyerCredit> credits = readRecords<TOBuyerCredit>(d, 1);
    if (credits.isEmpty()) {
        writeLog(QStringLiteral("tcGetMyCredit without a whole credit record (%1 bytes)").arg(d.size()));
        return;
    }
    // Only a guest or a buyer asks for his own credit.
    const std::optional<UserRole> role = Role();
    if (role != UserRole::Guest && role != UserRole::Buyer) {
        writeLog(QStringLiteral("tcGetMyCredit not asked for by this role: ignored"));
        return;
    }
    // Buyer numbers that are not whole numbers are no credit record: the user keeps his own.
    for (const QString &number : credits.first().BuyerList()) {
        int n = 0;
        if (!TryStrToInt(number, n)) {
            writeLog(QStringLiteral("tcGetMyCredit: buyer number \"%1\" is not a whole number; the record is ignored").arg(number));
            return;
        }
    }
    m_ownCredit = credits.first();
    TakeOwnCredit(*m_user, *m_ownCredit);
    if (m_user->BuyerNumbers.size() > 1) {
        QPointer<AuctionSession> self(this);
        m_host.setCaption(QLatin1Char('(') + QString::number(m_user->UserNo) + QStringLiteral(") ") + m_user->Name1
                          + QStringLiteral(" (KEYPARI)") + QStringLiteral(" (") + m_ownCredit->CreditName
                          + QLatin1Char(')'));
        if (!self || m_ending)
            return;
    }
    if (m_dayPurchases)
        RefreshCredit({QStringLiteral("Endurinnlesing av saldo skrásetingum")});
}

void AuctionSession::HandleBuyerLocks(const TQlxHeader &h, const QByteArray &d)
{
    followChain(tcGetBuyerKeyLock);
    replaceRecordList(m_buyerLocks, d, h.Count);
}

void AuctionSession::HandleLockBuyerKey(const TQlxHeader &h, const QByteArray &)
{
    if (!isOffice() || !m_buyerLocks)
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

void AuctionSession::SendCreditWarning(qint32 creditId)
{
    for (const QList<TAdminCreditList> *list : {&m_adminCreditLists.Listed, &m_adminCreditLists.Locked})
        for (const TAdminCreditList &s : *list) {
            if (s.Id != creditId)
                continue;
            const QByteArray text = cp1252::encode(CreditWarningMessage(s));
            for (const QString &number : s.Buyers)
                SendRequest(tcMsgToClient, quint16(number.toInt()), 1, 0, text);
            return;
        }
}

void AuctionSession::LockCredit(qint32 creditId, bool lock)
{
    SendRequest(tcLockBuyerKey, lock ? 0 : 1, creditId);
}

// --- buyer keys and the bidding right ---

void AuctionSession::SetBiddingRight(bool right)
{
    m_bidding->SetBiddingRight(right);
}

void AuctionSession::sendKeyCheck(quint16 opcode, const QString &key)
{
    TBuyerKeyCheck check;
    check.UserNumber = m_user ? m_user->UserNo : 0;
    check.KeyText = key.left(255);
    SendRequest(opcode, 0, 0, 0, BytesToStr(check));
}

void AuctionSession::CheckBuyerKey(const QString &key) { sendKeyCheck(tcChkBuyerKey, key); }

void AuctionSession::ChangeBuyerKey(const QString &currentKey, const QString &newKey)
{
    TBuyerKeyChange change;
    change.UserNumber = m_user ? m_user->UserNo : 0;
    change.CurrentKey = currentKey.left(255);
    change.NewKey = newKey.left(255);
    SendRequest(tcUpdateBuyerKey, 0, 0, 0, BytesToStr(change));
}

bool AuctionSession::AcceptBuyerKey(bool remember, const QString &key)
{
    bool saved = false;
    if (m_buyerKeyRegistry) {
        m_buyerKeyRegistry->Remember = remember;
        m_buyerKeyRegistry->Key = key;
        try {
            m_buyerKeyRegistry->Save();
            saved = true;
        } catch (...) {
            writeLog(QStringLiteral("Buyer key registry: ") + CurrentExceptionText());
        }
    }
    SetBiddingRight(true);
    return saved;
}

bool AuctionSession::TakeChangedBuyerKey(const QString &newKey)
{
    if (!m_buyerKeyRegistry)
        return false;
    m_buyerKeyRegistry->Key = newKey;
    try {
        m_buyerKeyRegistry->Save();
        return true;
    } catch (...) {
        writeLog(QStringLiteral("Buyer key registry: ") + CurrentExceptionText());
        return false;
    }
}

void AuctionSession::PostBuyerKey(const TBuyerKey &key)
{
    TBuyerKey record;
    record.KeyId = key.KeyId;
    record.Title = key.Title.left(255);
    record.KeyBuyers = key.KeyBuyers.left(255);
    record.Key = key.Key.left(255);
    SendRequest(tcPostBuyerKey, 0, 0, 0, BytesToStr(record));
}

void AuctionSession::DeleteBuyerKey(qint32 keyId) { SendRequest(tcDeleteBuyerKey, 0, keyId); }

void AuctionSession::HandleClientGuid(const TQlxHeader &h, const QByteArray &)
{
    // The client id of the session: every bid request carries it.
    m_auction.ClientId = h.N1;
    writeLog(QString::number(h.N1));
    if (isBuyer() && m_buyerKeyRegistry && m_buyerKeyRegistry->Remember)
        sendKeyCheck(tcInternetBiddingAllowed, m_buyerKeyRegistry->Key);
}

void AuctionSession::HandleBuyerKeys(const TQlxHeader &h, const QByteArray &d)
{
    followChain(tcGetBuyerKeys);
    replaceRecordList(m_buyerKeys, d, h.Count);
    emit buyerKeysChanged();
}

void AuctionSession::HandleBuyerKeyAnswer(const TQlxHeader &h, const QByteArray &d)
{
    switch (h.Opcode) {
    case tcChkBuyerKey: HandleKeyCheckAnswer(h); break;
    case tcUpdateBuyerKey: HandleKeyChangeAnswer(h); break;
    case tcPostBuyerKey: HandlePostedBuyerKey(d); break;
    case tcDeleteBuyerKey: HandleDeletedBuyerKey(h); break;
    case tcAdminUpdateBuyerKey: HandleAdminChangedBuyerKey(h, d); break;
    case tcInternetBiddingAllowed: HandleBiddingAllowed(h); break;
    default: break;
    }
}

void AuctionSession::HandleKeyCheckAnswer(const TQlxHeader &h) { emit buyerKeyChecked(h.Count == 1); }

void AuctionSession::HandleKeyChangeAnswer(const TQlxHeader &h) { emit buyerKeyChangeAnswered(h.Count == 1); }

void AuctionSession::HandlePostedBuyerKey(const QByteArray &d)
{
    const QList<TBuyerKey> records = readRecords<TBuyerKey>(d, 1);
    if (records.isEmpty()) {
        writeLog(QStringLiteral("tcPostBuyerKey without a whole key record (%1 bytes)").arg(d.size()));
        return;
    }
    const TBuyerKey &key = records.first();
    if (!m_buyerKeys)
        m_buyerKeys = std::make_unique<TBuyerKeyList>();
    if (TBuyerKey *known = m_buyerKeys->FindById(key.KeyId))
        *known = key;
    else
        m_buyerKeys->Add(key);
    QPointer<AuctionSession> self(this);
    emit buyerKeysChanged();
    if (!self || m_ending)
        return;
    emit buyerKeyStored(key.KeyId);
}

void AuctionSession::HandleDeletedBuyerKey(const TQlxHeader &h)
{
    const bool deleted = h.Count == 1;
    if (deleted && m_buyerKeys) {
        m_buyerKeys->DeleteById(h.N1);
        QPointer<AuctionSession> self(this);
        emit buyerKeysChanged();
        if (!self || m_ending)
            return;
    }
    emit buyerKeyDeleteAnswered(h.N1, deleted);
}

void AuctionSession::HandleAdminChangedBuyerKey(const TQlxHeader &h, const QByteArray &d)
{
    if (!m_user || !isBuyer())
        return;
    const QList<TBuyerKey> records = readRecords<TBuyerKey>(d, 1);
    if (records.isEmpty()) {
        writeLog(QStringLiteral("tcAdminUpdateBuyerKey without a whole key record (%1 bytes)").arg(d.size()));
        return;
    }
    const TBuyerKey &key = records.first();
    if (!key.HasBuyer(m_user->UserNo))
        return;
    const bool keyMatches = m_buyerKeyRegistry && m_buyerKeyRegistry->Key == key.Key;
    switch (h.Count) {
    case 0: SetBiddingRight(false); break;
    case 1: SetBiddingRight(keyMatches); break;
    case 2: SetBiddingRight(h.N1 != 0 && keyMatches); break;
    default: break;
    }
}

void AuctionSession::HandleBiddingAllowed(const TQlxHeader &h) { SetBiddingRight(h.Count == 1); }

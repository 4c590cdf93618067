/*
 * Routes the server's buyer-key opcodes to handlers that keep the key list, answer the key dialogs
 * through signals and set the bidding right on the session's bidding state. It also sends the key
 * check, key change, post and delete requests. The constructor loads the registry that remembers
 * the buyer's key; when loading fails the registry stays null, and each use of it here checks for
 * that. The client-id packet starts an automatic check of a remembered key, and that check's
 * answer (364) grants or withdraws the bidding right.
 */
#include "sessionbuyerkeys.h"

#include "auctionsession.h"

#include "auction/net/buyerkeyrequests.h"
#include "auction/net/qlxprotocol.h"
#include "shared/Pelmor_errors.h"

#include <QPointer>

SessionBuyerKeys::SessionBuyerKeys(AuctionSession &session) : m_session(session)
{
    // Logs the reason with the registry prefix and hands it back, so the file-error branch can
    // also keep it.
    const auto logged = [this](const QString &why) {
        m_session.writeLog(QStringLiteral("Buyer key registry: %1").arg(why));
        return why;
    };
    // Any failure leaves m_buyerKeyRegistry null. Only an EInOutError is kept as
    // m_registryProblem; other exceptions are only logged, so registryProblem stays empty.
    try {
        m_buyerKeyRegistry = std::make_unique<TBuyerKeyRegistry>();
    } catch (const EInOutError &e) {
        // A file that cannot be read costs the buyer his remembered key: he is to be told why.
        m_registryProblem = logged(e.message());
    } catch (...) {
        logged(CurrentExceptionText());
    }
}

SessionBuyerKeys::~SessionBuyerKeys() = default;

void SessionBuyerKeys::registerRoutes(SessionRoutes &routes)
{
    const char *part = "buyer keys";
    SESSION_ROUTE(routes, part, tcSetClientGuid, SessionBuyerKeys, handleClientGuid);
    SESSION_ROUTE(routes, part, tcGetBuyerKeys, SessionBuyerKeys, handleBuyerKeys);
    SESSION_ROUTE(routes, part, tcChkBuyerKey, SessionBuyerKeys, handleKeyCheckAnswer);
    SESSION_ROUTE(routes, part, tcUpdateBuyerKey, SessionBuyerKeys, handleKeyChangeAnswer);
    SESSION_ROUTE(routes, part, tcPostBuyerKey, SessionBuyerKeys, handlePostedBuyerKey);
    SESSION_ROUTE(routes, part, tcDeleteBuyerKey, SessionBuyerKeys, handleDeletedBuyerKey);
    SESSION_ROUTE(routes, part, tcAdminUpdateBuyerKey, SessionBuyerKeys, handleAdminChangedBuyerKey);
    SESSION_ROUTE(routes, part, tcInternetBiddingAllowed, SessionBuyerKeys, handleBiddingAllowed);
}

void SessionBuyerKeys::setBiddingRight(bool right)
{
    m_session.Bidding().SetBiddingRight(right);
}

// Shared by the manual check (359) and the automatic one after the client id (364): the same
// record goes out under either opcode, and the answer returns to that opcode's handler. Without a
// user the number sent is 0.
void SessionBuyerKeys::sendKeyCheck(quint16 opcode, const QString &key)
{
    TBuyerKeyCheck check;
    const TOUser *user = m_session.User();
    check.UserNumber = user ? user->UserNo : 0;
    check.KeyText = key.left(255);
    m_session.SendRequest(opcode, 0, 0, 0, BytesToStr(check));
}

void SessionBuyerKeys::checkBuyerKey(const QString &key) { sendKeyCheck(tcChkBuyerKey, key); }

// The registry is not touched here; takeChangedBuyerKey is what stores a new key.
void SessionBuyerKeys::changeBuyerKey(const QString &currentKey, const QString &newKey)
{
    TBuyerKeyChange change;
    const TOUser *user = m_session.User();
    change.UserNumber = user ? user->UserNo : 0;
    change.CurrentKey = currentKey.left(255);
    change.NewKey = newKey.left(255);
    m_session.SendRequest(tcUpdateBuyerKey, 0, 0, 0, BytesToStr(change));
}

// The right is granted even when there is no registry or Save throws; the result only tells
// whether the flag and key were saved.
bool SessionBuyerKeys::acceptBuyerKey(bool remember, const QString &key)
{
    bool saved = false;
    if (m_buyerKeyRegistry) {
        m_buyerKeyRegistry->Remember = remember;
        m_buyerKeyRegistry->Key = key;
        try {
            m_buyerKeyRegistry->Save();
            saved = true;
        } catch (...) {
            m_session.writeLog(QStringLiteral("Buyer key registry: ") + CurrentExceptionText());
        }
    }
    setBiddingRight(true);
    return saved;
}

// Unlike acceptBuyerKey, leaves the remember flag and the bidding right as they are.
bool SessionBuyerKeys::takeChangedBuyerKey(const QString &newKey)
{
    if (!m_buyerKeyRegistry)
        return false;
    m_buyerKeyRegistry->Key = newKey;
    try {
        m_buyerKeyRegistry->Save();
        return true;
    } catch (...) {
        m_session.writeLog(QStringLiteral("Buyer key registry: ") + CurrentExceptionText());
        return false;
    }
}

// Copies the fields into a fresh record so that each text can be cut to 255 characters; the answer
// arrives on handlePostedBuyerKey.
void SessionBuyerKeys::postBuyerKey(const TBuyerKey &key)
{
    TBuyerKey record;
    record.KeyId = key.KeyId;
    record.Title = key.Title.left(255);
    record.KeyBuyers = key.KeyBuyers.left(255);
    record.Key = key.Key.left(255);
    m_session.SendRequest(tcPostBuyerKey, 0, 0, 0, BytesToStr(record));
}

void SessionBuyerKeys::deleteBuyerKey(qint32 keyId) { m_session.SendRequest(tcDeleteBuyerKey, 0, keyId); }

void SessionBuyerKeys::handleClientGuid(const TQlxHeader &h, const QByteArray &)
{
    // The client id of the session: every bid request carries it.
    m_session.m_auction.ClientId = h.N1;
    m_session.writeLog(QString::number(h.N1));
    // Only a buyer whose registry has Remember set gets his stored key checked automatically.
    if (m_session.isBuyer() && m_buyerKeyRegistry && m_buyerKeyRegistry->Remember)
        sendKeyCheck(tcInternetBiddingAllowed, m_buyerKeyRegistry->Key);
}

void SessionBuyerKeys::handleBuyerKeys(const TQlxHeader &h, const QByteArray &d)
{
    m_session.followChain(tcGetBuyerKeys);
    replaceRecordList(m_buyerKeys, d, h.Count);
    emit buyerKeysChanged();
}

// Count 1 means accepted; any other count is a refusal.
void SessionBuyerKeys::handleKeyCheckAnswer(const TQlxHeader &h, const QByteArray &) { emit buyerKeyChecked(h.Count == 1); }

void SessionBuyerKeys::handleKeyChangeAnswer(const TQlxHeader &h, const QByteArray &)
{
    emit buyerKeyChangeAnswered(h.Count == 1);
}

void SessionBuyerKeys::handlePostedBuyerKey(const TQlxHeader &, const QByteArray &d)
{
    // A payload too short for a whole record gives an empty list and is only logged.
    const QList<TBuyerKey> records = readRecords<TBuyerKey>(d, 1);
    if (records.isEmpty()) {
        m_session.writeLog(QStringLiteral("tcPostBuyerKey without a whole key record (%1 bytes)").arg(d.size()));
        return;
    }
    const TBuyerKey &key = records.first();
    // A key posted before any list arrived starts a new list.
    if (!m_buyerKeys)
        m_buyerKeys = std::make_unique<TBuyerKeyList>();
    // A known id is overwritten in place, so an edited key keeps its position; a new id is
    // appended.
    if (TBuyerKey *known = m_buyerKeys->FindById(key.KeyId))
        *known = key;
    else
        m_buyerKeys->Add(key);
    // A slot of buyerKeysChanged may end or destroy the session; buyerKeyStored is then not
    // emitted.
    QPointer<AuctionSession> self(&m_session);
    emit buyerKeysChanged();
    if (!self || m_session.Ending())
        return;
    emit buyerKeyStored(key.KeyId);
}

void SessionBuyerKeys::handleDeletedBuyerKey(const TQlxHeader &h, const QByteArray &)
{
    // A refused delete (any Count but 1) leaves the list alone and still answers, with deleted
    // false.
    const bool deleted = h.Count == 1;
    if (deleted && m_buyerKeys) {
        m_buyerKeys->DeleteById(h.N1);
        QPointer<AuctionSession> self(&m_session);
        emit buyerKeysChanged();
        if (!self || m_session.Ending())
            return;
    }
    emit buyerKeyDeleteAnswered(h.N1, deleted);
}

void SessionBuyerKeys::handleAdminChangedBuyerKey(const TQlxHeader &h, const QByteArray &d)
{
    const TOUser *user = m_session.User();
    // Administrators' edits matter only to a logged-in buyer, and only for a key that lists his
    // user number.
    if (!user || !m_session.isBuyer())
        return;
    const QList<TBuyerKey> records = readRecords<TBuyerKey>(d, 1);
    if (records.isEmpty()) {
        m_session.writeLog(QStringLiteral("tcAdminUpdateBuyerKey without a whole key record (%1 bytes)").arg(d.size()));
        return;
    }
    const TBuyerKey &key = records.first();
    if (!key.HasBuyer(user->UserNo))
        return;
    // Count 0 withdraws the right; 1 grants it only if the remembered key equals the edited key's
    // text; 2 also needs N1 nonzero. For example, Count 2 with N1 0 withdraws it even for a
    // matching key.
    const bool keyMatches = m_buyerKeyRegistry && m_buyerKeyRegistry->Key == key.Key;
    switch (h.Count) {
    case 0: setBiddingRight(false); break;
    case 1: setBiddingRight(keyMatches); break;
    case 2: setBiddingRight(h.N1 != 0 && keyMatches); break;
    default: break;
    }
}

void SessionBuyerKeys::handleBiddingAllowed(const TQlxHeader &h, const QByteArray &) { setBiddingRight(h.Count == 1); }

#pragma once
// The session's buyer keys and the bidding right they grant: the client id (347), the key list
// (358), the answers to the key dialogs and the administrators' key edits (359 to 363), the
// server's grant (364), and the registry that remembers the buyer's key on this computer.
#include "sessionroutes.h"

#include "auction/net/buyerkeys.h"

#include <QObject>
#include <QString>
#include <memory>

class AuctionSession;

class SessionBuyerKeys : public QObject
{
    Q_OBJECT
public:
    explicit SessionBuyerKeys(AuctionSession &session);
    ~SessionBuyerKeys() override;
    void registerRoutes(SessionRoutes &routes);

    // Nothing until the first key list.
    TBuyerKeyList *keys() const { return m_buyerKeys.get(); }
    // nullptr when the registry could not be read (logged).
    TBuyerKeyRegistry *registry() const { return m_buyerKeyRegistry.get(); }
    // Why the registry's file could not be read (a folder, a named pipe, ...); empty otherwise.
    QString registryProblem() const { return m_registryProblem; }
    // A buyer taken out of the bidding right while he bids leaves it first.
    void setBiddingRight(bool right);
    // The buyer-key dialog's OK (359) and the key-change dialog's OK (360); each text is cut to
    // 255 characters.
    void checkBuyerKey(const QString &key);
    void changeBuyerKey(const QString &currentKey, const QString &newKey);
    // An accepted key: the registry takes the flag and the key and is saved; the right is granted.
    // False (logged) when the registry could not be saved.
    bool acceptBuyerKey(bool remember, const QString &key);
    // A changed key: the registry's key is the new one and is saved.
    bool takeChangedBuyerKey(const QString &newKey);
    // The administrators' key edits: 361 with the record (id -1 for a new key), 362 with the id.
    void postBuyerKey(const TBuyerKey &key);
    void deleteBuyerKey(qint32 keyId);

signals:
    // The buyer-key list was replaced, a key stored (361) or removed (362 with Count 1).
    void buyerKeysChanged();
    // The answers the key dialogs wait for.
    void buyerKeyChecked(bool accepted);             // 359
    void buyerKeyChangeAnswered(bool changed);       // 360
    void buyerKeyStored(qint32 keyId);               // 361
    void buyerKeyDeleteAnswered(qint32 keyId, bool deleted); // 362

private:
    void handleClientGuid(const TQlxHeader &h, const QByteArray &d);          // 347
    void handleBuyerKeys(const TQlxHeader &h, const QByteArray &d);           // 358
    void handleKeyCheckAnswer(const TQlxHeader &h, const QByteArray &d);      // 359
    void handleKeyChangeAnswer(const TQlxHeader &h, const QByteArray &d);     // 360
    void handlePostedBuyerKey(const TQlxHeader &h, const QByteArray &d);      // 361
    void handleDeletedBuyerKey(const TQlxHeader &h, const QByteArray &d);     // 362
    void handleAdminChangedBuyerKey(const TQlxHeader &h, const QByteArray &d); // 363
    void handleBiddingAllowed(const TQlxHeader &h, const QByteArray &d);      // 364
    void sendKeyCheck(quint16 opcode, const QString &key);

    AuctionSession &m_session;
    std::unique_ptr<TBuyerKeyList> m_buyerKeys;
    std::unique_ptr<TBuyerKeyRegistry> m_buyerKeyRegistry;
    QString m_registryProblem;
};

#pragma once
// The session's side of the settings dialog and the chat: the password change (77), the server's
// price-counter settings (353), the chat lines to and from the auction holder (209) and the
// request to switch compression.
#include "sessionroutes.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class AuctionSession;

class SessionSettings : public QObject
{
    Q_OBJECT
public:
    // The server's price-counter settings 0 to 6 (opcode 353).
    static constexpr int ServerSettingCount = 7;

    explicit SessionSettings(AuctionSession &session);
    void registerRoutes(SessionRoutes &routes);

    // Changes the login password: the old one must be the login's, the new one typed twice
    // (otherwise a message and nothing is sent). The user record keeps the old password until the
    // server accepts the new one, so a refused change leaves the export, the launch of the
    // certificate program and the next change with the password that still works.
    void changePassword(const QString &oldPassword, const QString &newPassword, const QString &retyped);
    bool passwordChangePending() const { return m_pendingPassword.has_value(); }
    // Asks the server for a setting (353, Count 0).
    void requestServerSetting(int number);
    // Sends a setting to the server (353, Count 1); its answer is shown once.
    void saveServerSetting(int number, const QString &text);
    bool savePending() const { return m_savePending; }
    // The last text the server gave for a setting; empty before its answer.
    QString serverSetting(int number) const;
    // The start price for sampled fish sold as a main species (setting 6); 0 until it is known.
    double mainSpeciesSamplePrice() const { return m_mainSpeciesSamplePrice; }
    void setMainSpeciesSamplePrice(double price) { m_mainSpeciesSamplePrice = price; }
    // The number of a price text as the settings show it ("," decimals, "." between thousands);
    // false for anything else (a "2.50" is not read as 250).
    static bool readSettingPrice(const QString &text, double *value);
    // The longest chat line the server passes on (its blanks at both ends left out); a longer one
    // reaches nobody.
    static constexpr qsizetype MaxChatLineLength = 16 * 1024;
    // The chat line "<name> text" sent to the auction holder (209), in code page 1252 as the server
    // gets it; the line as it went out (what that code page cannot hold as "?"), or nothing when
    // nothing went: without a logged-in user (the message "Not assigned curr usr" is shown then)
    // or for a line past MaxChatLineLength (a message says so).
    std::optional<QString> sendChatLine(const QString &text);
    // Asks the server to switch compression (213) from what the connection does now.
    void requestCompressionChange(bool compressingNow);

signals:
    // The server answered a setting request (353, Count 0) for a setting 0 to 6.
    void serverSettingArrived(int number, const QString &text);
    // A chat line (209) for the auction holder's chat frame, once it is in the message log.
    void chatLineArrived(const QString &text);

private:
    void handleChangePasswordAnswer(const TQlxHeader &h, const QByteArray &d); // 77
    void handleChatLine(const TQlxHeader &h, const QByteArray &d);             // 209
    void handleServerSetting(const TQlxHeader &h, const QByteArray &d);        // 353

    AuctionSession &m_session;
    std::optional<QString> m_pendingPassword;
    bool m_savePending = false;
    QStringList m_serverSettings = QStringList(ServerSettingCount, QString());
    double m_mainSpeciesSamplePrice = 0;
};

/*
 * Handles the session's side of the settings dialog and the chat. registerRoutes ties the
 * password, chat and server-setting answers to three handlers. A password change waits in
 * m_pendingPassword until the server's answer, and only an accepted one is written to the user and
 * the session. Server-setting texts are kept by number, and setting 6 is also read as a price.
 * m_savePending makes only this user's own save answer show its text. Outgoing chat lines get a
 * "<name> " prefix, are encoded in code page 1252 and are checked for length before sending.
 */
#include "sessionsettings.h"

#include "auctionsession.h"

#include "auction/net/loginpassword.h"
#include "shared/cp1252.h"

#include <QRegularExpression>

namespace {
// The new password is cut to this many characters, and the same limit is passed to EncodePassword.
const int MaxPasswordLength = 20;

// Guards every index into m_serverSettings: a server number below 0 or from ServerSettingCount up
// is never stored or read.
bool validSetting(int number) { return number >= 0 && number < SessionSettings::ServerSettingCount; }
} // namespace

SessionSettings::SessionSettings(AuctionSession &session) : m_session(session) {}

void SessionSettings::registerRoutes(SessionRoutes &routes)
{
    const char *part = "settings";
    SESSION_ROUTE(routes, part, tcCHANGEPASSWORD, SessionSettings, handleChangePasswordAnswer);
    SESSION_ROUTE(routes, part, tcMsgFromCli, SessionSettings, handleChatLine);
    SESSION_ROUTE(routes, part, tcUpdateSettingsXML, SessionSettings, handleServerSetting);
}

void SessionSettings::changePassword(const QString &oldPassword, const QString &newPassword, const QString &retyped)
{
    TOUser *user = m_session.User();
    if (!user)
        return;
    if (oldPassword != user->Password) {
        m_session.m_prompts.showMessage(QStringLiteral("Gamla loyniorði er ikki rætt"));
        return;
    }
    if (newPassword != retyped) {
        m_session.m_prompts.showMessage(QStringLiteral("Nýggja loyniorðið passar ikki við loyniorð umaftur"));
        return;
    }
    // Held apart until the server's answer: only an accepted password replaces the login's.
    m_pendingPassword = newPassword.left(MaxPasswordLength);
    m_session.SendRequest(tcCHANGEPASSWORD, quint16(user->UserNo), user->Role, 0,
                          cp1252::encode(EncodePassword(*m_pendingPassword, MaxPasswordLength)));
}

void SessionSettings::handleChangePasswordAnswer(const TQlxHeader &h, const QByteArray &)
{
    TOUser *user = m_session.User();
    // An answer with nothing pending, or with no user, changes nothing and is only logged.
    if (!m_pendingPassword || !user) {
        m_session.writeLog(QStringLiteral("%1 without a change asked for: ignored").arg(Opc2str(h.Opcode)));
        return;
    }
    // Clearing the pending password first means any second answer is logged as unasked, whatever
    // the outcome of this one.
    const QString pending = *std::exchange(m_pendingPassword, std::nullopt);
    // Only N1 == 1 counts as accepted; any other value leaves the old password in place.
    if (h.N1 == 1) {
        user->Password = pending;
        m_session.m_typedPassword = pending;
        m_session.m_prompts.showMessage(QStringLiteral("Loyniorð broytt"));
        return;
    }
    m_session.m_prompts.showMessage(QStringLiteral("Loyinorð er ikki rætt.. Vinarliga set teg ísamband við Kavrin"));
}

void SessionSettings::requestServerSetting(int number)
{
    m_session.SendRequest(tcUpdateSettingsXML, 0, number);
}

void SessionSettings::saveServerSetting(int number, const QString &text)
{
    // Set before sending and cleared only when a Count 1 answer arrives; without such an answer it
    // stays set.
    m_savePending = true;
    m_session.SendRequest(tcUpdateSettingsXML, 1, number, 0, cp1252::encode(text));
}

QString SessionSettings::serverSetting(int number) const
{
    return validSetting(number) ? m_serverSettings.at(number) : QString();
}

bool SessionSettings::readSettingPrice(const QString &text, double *value)
{
    // Either plain digits or digits grouped by "." in threes, then "," and the decimals.
    static const QRegularExpression form(QStringLiteral("^\\s*[+-]?(\\d+|\\d{1,3}(\\.\\d{3})+)(,\\d+)?\\s*$"));
    if (!form.match(text).hasMatch())
        return false;
    bool ok = false;
    // "1.234,50" loses its dots to give "1234,50", becomes "1234.50" and reads as 1234.5. "2.50"
    // already fails the pattern. A null value still returns the outcome.
    const double v = QString(text).remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    if (ok && value)
        *value = v;
    return ok;
}

void SessionSettings::handleServerSetting(const TQlxHeader &h, const QByteArray &d)
{
    const QString text = cp1252::decode(d);
    // Count 0 carries a requested setting; Count 1 is the answer to a save.
    if (h.Count == 0) {
        if (!validSetting(h.N1)) {
            m_session.writeLog(QStringLiteral("%1: no setting %2, ignored").arg(Opc2str(h.Opcode)).arg(h.N1));
            return;
        }
        m_serverSettings[h.N1] = text;
        // An unreadable price keeps the previous price, but the raw text is still stored and
        // signalled.
        if (h.N1 == 6) {
            double price = 0;
            if (readSettingPrice(text, &price))
                m_mainSpeciesSamplePrice = price;
            else
                m_session.writeLog(QStringLiteral("%1: setting 6 \"%2\" is no price, the price stays %3")
                                       .arg(Opc2str(h.Opcode), text, QString::number(m_mainSpeciesSamplePrice)));
        }
        emit serverSettingArrived(h.N1, text);
        return;
    }
    // The text after a save is shown once, and only when this user saved.
    if (h.Count == 1 && m_savePending) {
        m_savePending = false;
        m_session.m_prompts.showInformation(text);
    }
}

std::optional<QString> SessionSettings::sendChatLine(const QString &text)
{
    TOUser *user = m_session.User();
    if (!user) {
        m_session.m_prompts.showMessage(QStringLiteral("Not assigned curr usr"));
        return std::nullopt;
    }
    const QByteArray payload = cp1252::encode(QLatin1Char('<') + user->Name1 + QStringLiteral("> ") + text);
    // The limit is measured on the encoded bytes, name prefix included, with blanks at both ends
    // left out. The full payload is what is sent.
    const qsizetype length = payload.trimmed().size();
    if (length > MaxChatLineLength) {
        m_session.m_prompts.showMessage(QString::fromUtf8("Boðini eru ov long og verða ikki send: %1 tekn, í mesta lagi %2.")
                                            .arg(length)
                                            .arg(MaxChatLineLength));
        return std::nullopt;
    }
    m_session.SendRequest(tcMsgFromCli, 0, 0, 0, payload);
    // Decodes the bytes that were sent, so the caller sees the line as it went out.
    return cp1252::decode(payload);
}

void SessionSettings::handleChatLine(const TQlxHeader &, const QByteArray &d)
{
    const QString text = cp1252::decode(d);
    m_session.m_program.appendMessageLog(text);
    emit chatLineArrived(text);
}

void SessionSettings::requestCompressionChange(bool compressingNow)
{
    // Asks for the opposite of the connection's current state.
    m_session.SendRequest(tcCHANGEINIVAL, 0, 0, 0,
                          compressingNow ? QByteArrayLiteral("usecompression=no") : QByteArrayLiteral("usecompression=yes"));
}

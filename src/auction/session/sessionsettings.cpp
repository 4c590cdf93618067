// The session's side of the settings dialog and the chat: the password change, the server's
// price-counter settings (opcode 353), the chat line to the auction holder and the switch of
// compression.
#include "auctionsession.h"

#include "auction/net/loginpassword.h"
#include "shared/cp1252.h"

#include <QRegularExpression>

namespace {
const int MaxPasswordLength = 20;

bool validSetting(int number) { return number >= 0 && number < AuctionSession::ServerSettingCount; }
} // namespace

void AuctionSession::ChangePassword(const QString &oldPassword, const QString &newPassword, const QString &retyped)
{
    if (!m_user)
        return;
    if (oldPassword != m_user->Password) {
        m_host.showMessage(QStringLiteral("Gamla loyniorði er ikki rætt"));
        return;
    }
    if (newPassword != retyped) {
        m_host.showMessage(QStringLiteral("Nýggja loyniorðið passar ikki við loyniorð umaftur"));
        return;
    }
    // Held apart until the server's answer: only an accepted password replaces the login's.
    m_pendingPassword = newPassword.left(MaxPasswordLength);
    SendRequest(tcCHANGEPASSWORD, quint16(m_user->UserNo), m_user->Role, 0,
                cp1252::encode(EncodePassword(*m_pendingPassword, MaxPasswordLength)));
}

void AuctionSession::HandleChangePasswordAnswer(const TQlxHeader &h, const QByteArray &)
{
    if (!m_pendingPassword || !m_user) {
        writeLog(QStringLiteral("%1 without a change asked for: ignored").arg(Opc2str(h.Opcode)));
        return;
    }
    const QString pending = *std::exchange(m_pendingPassword, std::nullopt);
    if (h.N1 == 1) {
        m_user->Password = pending;
        m_typedPassword = pending;
        m_host.showMessage(QStringLiteral("Loyniorð broytt"));
        return;
    }
    m_host.showMessage(QStringLiteral("Loyinorð er ikki rætt.. Vinarliga set teg ísamband við Kavrin"));
}

void AuctionSession::RequestServerSetting(int number)
{
    SendRequest(tcUpdateSettingsXML, 0, number);
}

void AuctionSession::SaveServerSetting(int number, const QString &text)
{
    m_savePending = true;
    SendRequest(tcUpdateSettingsXML, 1, number, 0, cp1252::encode(text));
}

QString AuctionSession::ServerSetting(int number) const
{
    return validSetting(number) ? m_serverSettings.at(number) : QString();
}

bool AuctionSession::ReadSettingPrice(const QString &text, double *value)
{
    // Either plain digits or digits grouped by "." in threes, then "," and the decimals.
    static const QRegularExpression form(QStringLiteral("^\\s*[+-]?(\\d+|\\d{1,3}(\\.\\d{3})+)(,\\d+)?\\s*$"));
    if (!form.match(text).hasMatch())
        return false;
    bool ok = false;
    const double v = QString(text).remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    if (ok && value)
        *value = v;
    return ok;
}

void AuctionSession::HandleServerSetting(const TQlxHeader &h, const QByteArray &d)
{
    const QString text = cp1252::decode(d);
    if (h.Count == 0) {
        if (!validSetting(h.N1)) {
            writeLog(QStringLiteral("%1: no setting %2, ignored").arg(Opc2str(h.Opcode)).arg(h.N1));
            return;
        }
        m_serverSettings[h.N1] = text;
        if (h.N1 == 6) {
            double price = 0;
            if (ReadSettingPrice(text, &price))
                m_mainSpeciesSamplePrice = price;
            else
                writeLog(QStringLiteral("%1: setting 6 \"%2\" is no price, the price stays %3")
                             .arg(Opc2str(h.Opcode), text).arg(m_mainSpeciesSamplePrice));
        }
        emit serverSettingArrived(h.N1, text);
        return;
    }
    // The text after a save is shown once, and only when this user saved.
    if (h.Count == 1 && m_savePending) {
        m_savePending = false;
        m_host.showInformation(text);
    }
}

std::optional<QString> AuctionSession::SendChatLine(const QString &text)
{
    if (!m_user) {
        m_host.showMessage(QStringLiteral("Not assigned curr usr"));
        return std::nullopt;
    }
    const QString line = QLatin1Char('<') + m_user->Name1 + QStringLiteral("> ") + text;
    SendRequest(tcMsgFromCli, 0, 0, 0, cp1252::encode(line));
    return line;
}

void AuctionSession::RequestCompressionChange(bool compressingNow)
{
    SendRequest(tcCHANGEINIVAL, 0, 0, 0,
                compressingNow ? QByteArrayLiteral("usecompression=no") : QByteArrayLiteral("usecompression=yes"));
}

// The main window's settings dialog: created on first use, by the set-up action or by the first
// answer to a setting request, and kept for the run.
#include "cliMain.h"

#include "settingsform.h"

#include "auction/net/qlxprotocol.h"

#include <QPlainTextEdit>

TformSettings *TdfrmCliMain::SettingsDialogCreated()
{
    if (!m_settings) {
        m_settings = new TformSettings(
            *m_session, [connection = QPointer<TQlxConnection>(m_connection)] { return connection && connection->UseCompression(); },
            findChild<QPlainTextEdit *>(QStringLiteral("memBidWon")), this);
    }
    return m_settings;
}

// The main window's settings dialog: created on first use, by the set-up action or by the first
// answer to a setting request, and kept for the run.
#include "cliMain.h"

#include "settingsform.h"

#include "auctionclock.h"

TformSettings *TdfrmCliMain::SettingsDialogCreated()
{
    if (!m_settings) {
        m_settings = new TformSettings(*m_session, m_connection.compression, m_clock->memBidWon(), this);
    }
    return m_settings;
}

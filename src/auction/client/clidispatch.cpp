// The main window's side of the server's packets: what the session's handlers show (the
// server-message window, the chat frame, the progress panel) and the ping the bidding starts.
#include "cliMain.h"

#include "buyerkeydlg.h"
#include "frmcredit.h"
#include "msgfromsrv.h"
#include "textmessage.h"

#include "shared/Pelmor_dialogs.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

void TdfrmCliMain::showServerMessage(const QString &text)
{
    // The server-message window is made on first need, so m_msgFromSrv is set before it is used.
    ensureMessageWindow();
    m_msgFromSrv->ShowServerMessage(text);
}

void TdfrmCliMain::showTelephoneLines(const QList<TOUser> &notBidding)
{
    // Created once and kept in m_telephoneLines, so refreshTelephoneLines can refill it after each
    // split while it exists.
    if (!m_telephoneLines)
        m_telephoneLines = new TformTelephoneLines(this);
    m_telephoneLines->SetUsers(notBidding);
    // Already open (a nested loop): refilled, not opened a second time.
    if (!m_telephoneLines->isVisible())
        m_telephoneLines->exec();
}

void TdfrmCliMain::refreshTelephoneLines()
{
    // Does nothing until the window has been made; after that it is refilled with the session's
    // current not-bidding users.
    if (m_telephoneLines)
        m_telephoneLines->SetUsers(m_session->Bidding().NotBiddingUsers());
}

void TdfrmCliMain::showChatLine(const QString &text)
{
    // A chat line is dropped while no chat frame exists.
    if (m_chatFrame)
        m_chatFrame->ShowChatLine(text);
}

void TdfrmCliMain::progressStarted(int maximum, const QString &title)
{
    m_progressWait->setRange(0, maximum);
    m_progressWait->setValue(0);
    m_lblProgressTitle->setText(title);
    m_panWaitProgress->setToolTip(Qt::convertFromPlainText(title));
    // It fills what the tabs' captions leave of their row, and no more (the tab widget gives it the
    // width it hints): the captions stay whole and the row keeps its height.
    const int room = qMax(80, m_pcLeft->width() - m_pcLeft->tabBar()->sizeHint().width() - WaitProgressGap);
    m_lblProgressTitle->setFixedWidth((room - WaitProgressGap) / 2);
    m_progressWait->setFixedWidth(room - WaitProgressGap - m_lblProgressTitle->width());
    m_panWaitProgress->show();
}

void TdfrmCliMain::progressStepped(int position)
{
    // Clamped so that a position outside the range still moves the bar to its end; for example,
    // 120 of 100 shows 100.
    m_progressWait->setValue(qBound(m_progressWait->minimum(), position, m_progressWait->maximum()));
}

void TdfrmCliMain::progressFinished()
{
    // The bar is set to full before the panel hides.
    m_progressWait->setValue(m_progressWait->maximum());
    m_panWaitProgress->hide();
}

void TdfrmCliMain::RefreshCredit()
{
    // The zero-balance option is set first, so the refresh uses the current option.
    m_session->credit().setHideZeroBalance(m_options.hide0Balance);
    m_session->credit().refreshCredit();
}

void TdfrmCliMain::showCreditLow(const QString &warningText)
{
    // A warning that arrives while the dialog is open in its nested loop is dropped.
    if (m_creditLowOpen)
        return;
    m_creditLowOpen = true;
    QPointer<TdfrmCliMain> self(this);
    QPointer<TdfrmCreditLow> dialog = new TdfrmCreditLow(warningText, this);
    dialog->exec();
    delete dialog.data();
    // The window may be destroyed during exec; the flag is reset only if it still exists.
    if (self)
        m_creditLowOpen = false;
}

void TdfrmCliMain::setCaption(const QString &caption) { setWindowTitle(caption); }

void TdfrmCliMain::acBuyerKeysExecute()
{
    // Auction holders and accounting get the key list; a buyer without the bidding right gets the
    // key dialog; otherwise the buyer is asked whether to put the bid button away.
    const std::optional<UserRole> role = m_session->Role();
    QPointer<TdfrmCliMain> self(this);
    if (role == UserRole::AuctionHolder || role == UserRole::Accounting) {
        QPointer<TdfrmBuyerKeyAdmin> list = new TdfrmBuyerKeyAdmin(*m_session, this);
        list->exec();
        delete list.data();
        return;
    }
    if (!m_session->Bidding().BiddingRight()) {
        QPointer<TdfrmBuyerKey> dialog = new TdfrmBuyerKey(*m_session, this);
        dialog->exec();
        delete dialog.data();
        return;
    }
    const bool off = Confirm(QStringLiteral("Tú hevur longu inntøppa tín keyparalykil, vil tú deaktivera bjóða "
                                            "knøttin (hentuna) fyribyls?"));
    // Acts only if the window outlived the question and the user agreed.
    if (self && off)
        m_session->buyerKeys().setBiddingRight(false);
}

void TdfrmCliMain::acChangeBuyerKeyExecute()
{
    // Only a buyer can change the key.
    if (m_session->Role() != UserRole::Buyer)
        return;
    QPointer<TdfrmBuyerKeyModify> dialog = new TdfrmBuyerKeyModify(*m_session, this);
    dialog->exec();
    delete dialog.data();
}

void TdfrmCliMain::activatePing()
{
    if (!m_acActivatePing->isChecked())
        m_acActivatePing->trigger();
}

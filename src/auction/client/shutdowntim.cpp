/*
 * Shows the server's message in a modal dialog, counts down the given seconds and then calls the
 * end-program callback once. StartCountdown fills the memo, sets the bar's range to the seconds
 * and starts a one-second timer. Each tick advances the count and rewrites the status line, and
 * the tick after the count reaches the seconds calls shutDown. shutDown is also reached through
 * the button, Enter or Escape; it stops the timer, runs the callback only the first time, and ends
 * the dialog's loop.
 */
#include "shutdowntim.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TformShutdownTim::TformShutdownTim(std::function<void()> endProgram, QWidget *parent)
    : QDialog(parent), m_endProgram(std::move(endProgram))
{
    setObjectName(QStringLiteral("formShutdownTim"));
    setWindowTitle(QStringLiteral("Boð frá servara"));
    // Only a title bar, with no close button, so the dialog can only be left through shutDown.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("memShotDownMsg"));
    m_memo->setReadOnly(true);
    m_memo->setStyleSheet(QStringLiteral("background: black; color: lime; font-weight: bold;"));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setTextFormat(Qt::PlainText);
    auto *button = new QPushButton(QStringLiteral("&Shut down"), this);
    button->setObjectName(QStringLiteral("btnShutDown"));
    button->setDefault(true);
    connect(button, &QPushButton::clicked, this, &TformShutdownTim::shutDown);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TformShutdownTim::tick);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_memo);
    layout->addWidget(m_bar);
    layout->addWidget(m_status);
    layout->addWidget(button);
    resize(420, 260);
}

void TformShutdownTim::StartCountdown(const QString &text, int seconds)
{
    // Negative seconds become 0, which gives the bar a range of 0..0; the first tick (count 1 > 0)
    // then shuts down.
    m_seconds = qMax(0, seconds);
    m_count = 0;
    m_bar->setRange(0, m_seconds);
    m_bar->setValue(0);
    m_memo->setPlainText(text);
    m_status->setText(QStringLiteral("Forritið steðgar um: %1 sekund...").arg(m_seconds));
    m_timer->start();
    // When the window is already visible, its exec is already running further up the stack;
    // returning here keeps a single nested loop while the new text and restarted timer take
    // effect.
    if (isVisible())
        return;
    findChild<QPushButton *>(QStringLiteral("btnShutDown"))->setFocus();
    exec();
}

void TformShutdownTim::tick()
{
    ++m_count;
    // Example with 3 seconds: ticks 1 and 2 show 2 and 1 seconds left, tick 3 says it stops now,
    // and tick 4 shuts down; the clamp keeps the bar at 3 on that last tick.
    m_bar->setValue(qMin(m_count, m_seconds));
    if (m_count > m_seconds) {
        shutDown();
        return;
    }
    if (m_count == m_seconds)
        m_status->setText(QStringLiteral("Forritið steðgar nú.."));
    else
        m_status->setText(QStringLiteral("Forritið steðgar um %1 sekund...").arg(m_seconds - m_count));
}

void TformShutdownTim::shutDown()
{
    m_timer->stop();
    // shutDown can run again (the button after the timer, or a key), but m_ended lets the callback
    // run only once.
    if (!m_ended) {
        m_ended = true;
        if (m_endProgram)
            m_endProgram();
    }
    // The program is ending; leave the nested loop so the main loop can wind up.
    done(QDialog::Accepted);
}

void TformShutdownTim::keyPressEvent(QKeyEvent *event)
{
    // Enter and Escape both mean "&Shut down": there is nothing to cancel.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        shutDown();
        return;
    }
    QDialog::keyPressEvent(event);
}

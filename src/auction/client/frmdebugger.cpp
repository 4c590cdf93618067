/*
 * Collects log lines in a read-only memo while the window is shown and in m_pending while it is
 * hidden, moving the pending ones into the memo at the next show.
 */
#include "frmdebugger.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TfrmDebugger::TfrmDebugger(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDebugger"));
    setWindowTitle(QStringLiteral("Debugger"));
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    // A long run must not grow the memo without end; the log files keep everything.
    m_memo->setMaximumBlockCount(MaxLines);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_memo);
    resize(700, 400);
}

void TfrmDebugger::addLine(const QString &line)
{
    if (isVisible()) {
        m_memo->appendPlainText(line);
        return;
    }
    m_pending.append(line);
    // While hidden, the queue is capped like the memo: the oldest line goes once it holds more
    // than MaxLines.
    if (m_pending.size() > MaxLines)
        m_pending.removeFirst();
}

void TfrmDebugger::showEvent(QShowEvent *event)
{
    if (!m_pending.isEmpty()) {
        // One append for the whole queue instead of one per line.
        m_memo->appendPlainText(m_pending.join(QLatin1Char('\n')));
        m_pending.clear();
    }
    QDialog::showEvent(event);
}

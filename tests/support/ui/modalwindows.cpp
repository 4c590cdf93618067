/*
 * Polls QApplication::activeModalWidget() from timers, so a test can act on a modal window while
 * that window's own event loop runs. ModalWatcher acts on every tick for as long as it lives.
 * whenModal acts once, then stops and frees its timer. cancelNextFileDialog builds on whenModal to
 * record and reject the next file dialog.
 */
#include "modalwindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QWidget>

ModalWatcher::ModalWatcher(std::function<void(QWidget *)> act, int intervalMs)
{
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [act = std::move(act)] {
        if (QWidget *w = QApplication::activeModalWidget())
            act(w);
    });
    m_timer.start();
}

void whenModal(std::function<void(QWidget *)> act, int timeoutMs)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act), deadline] {
        QWidget *w = QApplication::activeModalWidget();
        // Polls every 10 ms until a modal window shows or the deadline passes; on expiry the timer
        // stops with w null, so act is never called.
        if (!w && !deadline.hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (w)
            act(w);
    });
    timer->start();
}

std::shared_ptr<SeenFileDialog> cancelNextFileDialog()
{
    auto seen = std::make_shared<SeenFileDialog>();
    whenModal([seen](QWidget *w) {
        // The timer has already stopped by now, so if the first modal window is not a file dialog,
        // nothing is recorded and seen stays false.
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (!dialog)
            return;
        seen->seen = true;
        seen->title = dialog->windowTitle();
        if (auto *box = dialog->findChild<QDialogButtonBox *>())
            if (QAbstractButton *accept = box->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                                       : QDialogButtonBox::Open))
                seen->accept = accept->text();
        dialog->reject();
    });
    return seen;
}

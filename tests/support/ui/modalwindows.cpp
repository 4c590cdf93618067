#include "modalwindows.h"

#include <QApplication>
#include <QDeadlineTimer>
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
        if (!w && !deadline.hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (w)
            act(w);
    });
    timer->start();
}

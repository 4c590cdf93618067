#pragma once
// The event loop of a benchmark that times roads through it: each stopwatch quits the loop when it
// fires, and the loop runs again until the road is done (a quit left over from an earlier wait only
// costs one more turn).
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace benchtiming {

inline bool runUntil(QEventLoop &loop, const std::function<bool()> &done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    while (!done() && !deadline.hasExpired()) {
        guard.start(int(std::max<qint64>(1, deadline.remainingTime())));
        loop.exec();
    }
    return done();
}

} // namespace benchtiming

#pragma once
// The one source of "now": dates in file names, logs, purchase days and periods all read it, so
// tests can fix the day.
#include <QDateTime>
#include <functional>

class Clock
{
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    // Tests: fix or drive the time; an empty function restores the system clock.
    static void set(std::function<QDateTime()> source);
    // The source set now (empty while the system clock is used), so a test can put it back.
    static std::function<QDateTime()> source();
    static void setFixed(const QDateTime &at);
    static void reset();
};

#pragma once
// Fixes the program's clock for the life of the guard and then puts back whatever source was set
// before, so a test that fixes the day cannot leak it into the next one.
#include "shared/clock.h"

#include <QDateTime>
#include <functional>

class FixedClock
{
public:
    explicit FixedClock(const QDateTime &at);
    ~FixedClock();
    FixedClock(const FixedClock &) = delete;
    FixedClock &operator=(const FixedClock &) = delete;

    // Moves the fixed time on (or back) while the guard lives.
    void set(const QDateTime &at);

private:
    std::function<QDateTime()> m_previous;
};

/*
 * The constructor saves the clock's current source before fixing the time, and the destructor
 * restores that saved source.
 */
#include "fixedclock.h"

FixedClock::FixedClock(const QDateTime &at) : m_previous(Clock::source())
{
    Clock::setFixed(at);
}

FixedClock::~FixedClock()
{
    Clock::set(m_previous);
}

void FixedClock::set(const QDateTime &at)
{
    Clock::setFixed(at);
}

/*
 * Gives the time from a replaceable function held at file scope, or the system's local time while
 * that function is empty, as it is after reset.
 */
#include "clock.h"

namespace {
std::function<QDateTime()> g_source;
}

QDateTime Clock::now()
{
    return g_source ? g_source() : QDateTime::currentDateTime();
}

void Clock::set(std::function<QDateTime()> source) { g_source = std::move(source); }
std::function<QDateTime()> Clock::source() { return g_source; }
void Clock::setFixed(const QDateTime &at)
{
    g_source = [at] { return at; };
}
void Clock::reset() { g_source = nullptr; }

/*
 * Holds wall and monotonic time as plain numbers; advance moves both together, while setNow shifts
 * only wall time and leaves monotonic untouched.
 */
#include "platform/testing/ManualClock.hpp"

namespace Platform {

ManualClock::ManualClock(double now, double monotonic)
    : m_now(now)
    , m_monotonic(monotonic)
{
}

double ManualClock::now() const { return m_now; }

double ManualClock::monotonic() const { return m_monotonic; }

void ManualClock::advance(double seconds)
{
    m_now += seconds;
    m_monotonic += seconds;
}

void ManualClock::setNow(double now) { m_now = now; }

}

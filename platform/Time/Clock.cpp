/*
 * Passes both readings straight through from the library's wall clock and monotonic clock.
 */
#include "platform/Time/Clock.hpp"

#include "PawletKit/Date.hpp"
#include "PawletKit/MonotonicClock.hpp"

namespace Platform {

double SystemClock::now() const { return PawletKit::Date::now().secondsSince1970; }

double SystemClock::monotonic() const { return PawletKit::MonotonicClock::seconds(); }

}

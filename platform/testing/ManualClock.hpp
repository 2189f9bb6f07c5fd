#pragma once

#include "platform/Time/Clock.hpp"

namespace Platform {

// A clock that moves only when told, for tests.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double now = 1'700'000'000, double monotonic = 1000);
    double now() const override;
    double monotonic() const override;
    void advance(double seconds);
    void setNow(double now);

private:
    double m_now;
    double m_monotonic;
};

}

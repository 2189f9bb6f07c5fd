#pragma once

namespace Platform {

// Wall time for what is shown or stored, monotonic time for every interval and rate limit.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since 1970-01-01 UTC.
    virtual double now() const = 0;
    // Seconds on a clock that never jumps; its origin means nothing.
    virtual double monotonic() const = 0;
};

class SystemClock final : public Clock {
public:
    double now() const override;
    double monotonic() const override;
};

}

/*
 * Reads the instant through localtime_r after tzset, so a change of TZ shows at the next call. Any
 * failure gives no reading.
 */
#include "platform/Time/SystemTimeZone.hpp"

#include "platform/Time/CivilTimeConversion.hpp"

namespace Platform {

std::optional<CivilTime> SystemTimeZone::civilTime(double secondsSince1970) const
{
    auto seconds = CivilTimeConversion::wholeSeconds(secondsSince1970);
    if (!seconds)
        return std::nullopt;
    // localtime_r need not look at TZ again by itself.
    tzset();
    std::tm fields {};
    if (!localtime_r(&*seconds, &fields))
        return std::nullopt;
    return CivilTimeConversion::fromTm(fields);
}

}

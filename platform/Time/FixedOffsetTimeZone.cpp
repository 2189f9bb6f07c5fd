/*
 * Adds the offset to the whole seconds and reads the result as UTC. The offset stays under a day,
 * which wholeSeconds' one-day margin allows for.
 */
#include "platform/Time/FixedOffsetTimeZone.hpp"

#include "platform/Time/CivilTimeConversion.hpp"

namespace Platform {

std::optional<CivilTime> FixedOffsetTimeZone::civilTime(double secondsSince1970) const
{
    auto seconds = CivilTimeConversion::wholeSeconds(secondsSince1970);
    if (!seconds)
        return std::nullopt;
    std::time_t shifted = *seconds + m_offset;
    std::tm fields {};
    if (!gmtime_r(&shifted, &fields))
        return std::nullopt;
    return CivilTimeConversion::fromTm(fields);
}

}

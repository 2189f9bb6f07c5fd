/*
 * Each accessor returns the payload only when the stored kind matches. Bytes and text share
 * m_text, and numbers and dates share m_number. A date is rebuilt from its seconds since 1970, so
 * asDate on a date made from 12.5 seconds gives Date::fromSeconds(12.5).
 */
#include "platform/Cloud/CloudValue.hpp"

namespace Platform {

std::optional<std::string> CloudValue::asBytes() const
{
    if (m_kind != Kind::bytes)
        return std::nullopt;
    return m_text;
}

std::optional<std::string> CloudValue::asString() const
{
    if (m_kind != Kind::string)
        return std::nullopt;
    return m_text;
}

std::optional<double> CloudValue::asNumber() const
{
    if (m_kind != Kind::number)
        return std::nullopt;
    return m_number;
}

std::optional<PawletKit::Date> CloudValue::asDate() const
{
    if (m_kind != Kind::date)
        return std::nullopt;
    return PawletKit::Date::fromSeconds(m_number);
}

}

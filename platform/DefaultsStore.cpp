/*
 * Reads, writes and batches user-default values on top of three primitives that subclasses supply:
 * object, set and remove. apply and keep walk their change lists key by key through those
 * primitives. The typed getters all fetch through object() and then convert the value or report it
 * absent. Strings reach the Boolean reading through booleanValue, which passes them to
 * stringBooleanValue.
 */
#include "platform/DefaultsStore.hpp"

#include <cmath>
#include <limits>

namespace Platform {

bool DefaultsStore::stringBooleanValue(std::string_view text)
{
    size_t i = 0;
    // Blanks, then one sign, then zeros are skipped in that order. For example, " -007" stops at
    // '7' and reads true, while "+0" runs off the end and reads false.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    // An empty string, or one made only of blanks, a sign and zeros, reads false.
    if (i >= text.size())
        return false;
    char c = text[i];
    // Only the first character left decides the result, so "0.5" stops at '.' and reads false, and
    // "Tomorrow" reads true.
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::optional<bool> DefaultsStore::booleanValue(nlohmann::json const& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    // Every whole number that is not negative is unsigned, and counts as an integer too: ask that first.
    if (value.is_number_unsigned())
        return value.get<uint64_t>() != 0;
    // Only negative integers get here, and any of them reads true.
    if (value.is_number_integer())
        return value.get<int64_t>() != 0;
    if (value.is_number_float())
        return value.get<double>() != 0;
    if (value.is_string())
        return stringBooleanValue(value.get_ref<std::string const&>());
    return std::nullopt;
}

void DefaultsStore::apply(Changes const& changes)
{
    for (auto const& [key, value] : changes) {
        // Entries are applied in list order, so when one key appears twice the later entry wins.
        if (value.is_null())
            remove(key);
        else
            set(key, value);
    }
}

void DefaultsStore::keep(Changes const& values)
{
    for (auto const& [key, value] : values) {
        // Null entries are skipped here, and a key that already holds a value keeps it.
        if (!value.is_null() && !contains(key))
            set(key, value);
    }
}

std::optional<bool> DefaultsStore::boolean(std::string_view key) const
{
    auto value = object(key);
    // Arrays, objects and null read as absent, just like a missing key.
    return value ? booleanValue(*value) : std::nullopt;
}

std::optional<double> DefaultsStore::number(std::string_view key) const
{
    auto value = object(key);
    // A numeric string such as "3" counts as absent, not as a number.
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<int64_t> DefaultsStore::integer(std::string_view key) const
{
    auto value = object(key);
    if (!value || !value->is_number())
        return std::nullopt;
    if (value->is_number_unsigned()) {
        auto unsignedValue = value->get<uint64_t>();
        // Unsigned values beyond the int64 range clamp to its maximum. For example, 2^63 returns
        // 9223372036854775807.
        return unsignedValue > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                             : int64_t(unsignedValue);
    }
    if (value->is_number_integer())
        return value->get<int64_t>();
    double real = value->get<double>();
    if (!std::isfinite(real))
        return std::nullopt;
    // Truncated toward zero and clamped, as an integer reading of a stored real.
    if (real >= 9.2233720368547758e18)
        return std::numeric_limits<int64_t>::max();
    if (real <= -9.2233720368547758e18)
        return std::numeric_limits<int64_t>::min();
    // Only values strictly inside the range reach the cast, so the conversion stays defined. For
    // example, -3.9 returns -3.
    return static_cast<int64_t>(real);
}

std::optional<std::string> DefaultsStore::string(std::string_view key) const
{
    auto value = object(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

}

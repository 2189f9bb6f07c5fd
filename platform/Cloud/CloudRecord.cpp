/*
 * Field lookup returns a pointer into the map, or null when the field is absent; setting a field
 * replaces any value already stored under that key.
 */
#include "platform/Cloud/CloudRecord.hpp"

namespace Platform {

CloudValue const* CloudRecord::field(std::string_view key) const
{
    auto found = fields.find(key);
    return found == fields.end() ? nullptr : &found->second;
}

void CloudRecord::setField(std::string_view key, CloudValue value)
{
    fields.insert_or_assign(std::string(key), std::move(value));
}

}

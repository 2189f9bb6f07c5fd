/*
 * Walks the text one UTF-8 code point at a time with utf8proc and copies each one through
 * unchanged unless it is a line break, a tab, a C0 or C1 control or DEL, or a byte that does not
 * start a valid sequence; those become short escapes, so the result is always a single line.
 */
#include "PawletKit/LogLine.hpp"

#include <cstdio>
#include <utf8proc.h>

namespace PawletKit::LogLine {

namespace {

void appendEscape(std::string& buffer, char const* format, unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    buffer.append(text);
}

}

std::string escaped(std::string_view text)
{
    std::string buffer;
    buffer.reserve(text.size());
    auto const* bytes = reinterpret_cast<utf8proc_uint8_t const*>(text.data());
    size_t position = 0;
    while (position < text.size()) {
        utf8proc_int32_t codePoint = -1;
        auto const length = utf8proc_iterate(bytes + position, static_cast<utf8proc_ssize_t>(text.size() - position), &codePoint);
        // A sequence that is invalid or cut off escapes only its first byte and resumes at the
        // next one, so one bad byte cannot swallow the valid text that follows it.
        if (length <= 0 || codePoint < 0) {
            appendEscape(buffer, "\\x{%02X}", bytes[position]);
            ++position;
            continue;
        }
        if (codePoint == '\n')
            buffer.append("\\n");
        else if (codePoint == '\r')
            buffer.append("\\r");
        else if (codePoint == '\t')
            buffer.append("\\t");
        else if (codePoint < 0x20 || (codePoint >= 0x7f && codePoint <= 0x9f))
            appendEscape(buffer, "\\u{%X}", static_cast<unsigned>(codePoint));
        else
            buffer.append(text.substr(position, static_cast<size_t>(length)));
        // Advances past the whole sequence, so a multi-byte code point that passes through is
        // copied once, as its own original bytes.
        position += static_cast<size_t>(length);
    }
    return buffer;
}

}

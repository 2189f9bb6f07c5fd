/*
 * Builds and checks the text that a later start sends the running application. encode and decode
 * apply the same rules: every URL must pass isSoundURL and the message must stay within maxBytes
 * and maxURLs, so anything encode produces decodes back to the same list. decode can be called
 * again on each longer prefix of what has arrived. It answers incomplete until the closing empty
 * line arrives, and gives a refusal as soon as a bound breaks. describe and refusal turn a Problem
 * into the answer line.
 */
#include "platform/Instance/InstanceMessage.hpp"

namespace Platform {

bool InstanceMessage::isSoundURL(std::string_view url)
{
    if (url.empty())
        return false;
    for (unsigned char byte : url) {
        // Bytes at or below 0x20 (space, line breaks, NUL and other controls) are refused, and so
        // is 0x7f; bytes from 0x80 up pass, so UTF-8 text stays.
        if (byte <= 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

std::optional<std::string> InstanceMessage::encode(std::vector<std::string> const& urls)
{
    if (urls.size() > maxURLs)
        return std::nullopt;
    std::string message(header);
    for (auto const& url : urls) {
        if (!isSoundURL(url))
            return std::nullopt;
        message += url;
        message += '\n';
    }
    message += '\n';
    // Checked on the whole text, line ends included: the 14-byte header plus a URL of maxBytes -
    // 16 bytes and its two line ends come to exactly maxBytes, which still passes.
    if (message.size() > maxBytes)
        return std::nullopt;
    return message;
}

InstanceMessage::Decoded InstanceMessage::decode(std::string_view received)
{
    if (received.size() > maxBytes)
        return { {}, Problem::tooLarge };
    // A short prefix of the header, such as "pupnik-ur", may still grow into a message; any other
    // short text, such as "GET", never can.
    if (received.size() < header.size())
        return { {}, header.starts_with(received) ? Problem::incomplete : Problem::malformed };
    if (!received.starts_with(header))
        return { {}, Problem::malformed };

    std::vector<std::string> urls;
    size_t start = header.size();
    while (true) {
        auto const end = received.find('\n', start);
        if (end == std::string_view::npos) {
            // A line still arriving counts towards the bound of URLs already.
            if (start < received.size() && urls.size() == maxURLs)
                return { {}, Problem::tooManyURLs };
            return { {}, Problem::incomplete };
        }
        auto const line = received.substr(start, end - start);
        if (line.empty()) {
            // The empty line ends the message and must be its last byte; anything after it, as in
            // "pupnik-urls 1\n\nmore", is malformed.
            if (end + 1 != received.size())
                return { {}, Problem::malformed };
            return { std::move(urls), std::nullopt };
        }
        // Checked before a 65th URL is stored, so the list never grows past maxURLs.
        if (urls.size() == maxURLs)
            return { {}, Problem::tooManyURLs };
        if (!isSoundURL(line))
            return { {}, Problem::malformed };
        urls.emplace_back(line);
        start = end + 1;
    }
}

std::string_view InstanceMessage::describe(Problem problem)
{
    switch (problem) {
    case Problem::incomplete:
        return "the message ended early";
    case Problem::tooLarge:
        return "the message is larger than 64 KiB";
    case Problem::tooManyURLs:
        return "more than 64 URLs";
    case Problem::malformed:
        return "the message is malformed";
    }
    // Reached only for a value outside the enumerators, which a cast can produce.
    return "the message is malformed";
}

std::string InstanceMessage::refusal(Problem problem) { return "refused: " + std::string(describe(problem)) + "\n"; }

}

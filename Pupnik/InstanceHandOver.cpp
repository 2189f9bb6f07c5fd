/*
 * Picks out the command-line arguments that carry the program's own URL scheme and passes them to
 * an instance that already runs for the same user. toRunningInstance checks each URL with the URL
 * rules and logs any refusal. It then keeps only as many URLs as one message can carry and sends
 * them over the per-user instance socket. Its result is 0 or 1, with 1 for any failure along the
 * way. A start without such URLs only logs and returns 0.
 */
#include "Pupnik/InstanceHandOver.hpp"

#include "PawletKit/ASCII.hpp"
#include "PawletKit/Text.hpp"
#include "app-core/LaunchURLQueue.hpp"
#include "app-core/URL.hpp"
#include "platform/Instance/InstanceClient.hpp"
#include "platform/Instance/InstanceMessage.hpp"
#include "platform/Instance/InstanceSocket.hpp"
#include "platform/Log.hpp"

#include <unistd.h>

namespace Pupnik::InstanceHandOver {

namespace {

// Refused URLs are logged up to this many characters, with an ellipsis when longer.
constexpr size_t loggedURLCharacters = 120;

bool hasOwnScheme(std::string_view argument)
{
    auto const scheme = PupnikCore::LaunchURLQueue::scheme;
    // The size test keeps the index of the colon in range. For a scheme of 6 characters the
    // argument needs at least 7, with ':' at index 6. The prefix is lowercased before comparing,
    // so an upper-case scheme still matches.
    return argument.size() > scheme.size() && argument[scheme.size()] == ':'
        && PawletKit::ASCII::lowercased(argument.substr(0, scheme.size())) == scheme;
}

void logRefused(std::string_view url, std::string_view why)
{
    Platform::Log::line("url: refused " + PawletKit::Text::prefix(url, loggedURLCharacters) + (url.size() > loggedURLCharacters ? "…" : "") + ": "
        + std::string(why));
}

}

std::vector<std::string> urlArguments(std::span<char* const> arguments)
{
    std::vector<std::string> urls;
    // The first is the program's own name.
    for (size_t i = 1; i < arguments.size(); ++i) {
        // Null argument entries are skipped before any character is read.
        if (arguments[i] && hasOwnScheme(arguments[i]))
            urls.emplace_back(arguments[i]);
    }
    return urls;
}

std::vector<std::string> readableURLs(std::vector<std::string> const& urls)
{
    std::vector<std::string> kept;
    for (auto const& url : urls) {
        if (auto const why = PupnikCore::URL::refusal(url))
            logRefused(url, *why);
        else
            kept.push_back(url);
    }
    return kept;
}

int toRunningInstance(PawletKit::Paths const& paths, PawletKit::Environment const& environment, std::vector<std::string> const& urls)
{
    // A second start with nothing to pass on is not an error.
    if (urls.empty()) {
        Platform::Log::line("Pupnik already runs for this user");
        return 0;
    }
    auto const socket = Platform::InstanceSocket::locate(environment, ::geteuid(), paths.base(), false);
    if (!socket.path) {
        Platform::Log::line("cannot hand the URLs to the running Pupnik: " + socket.problem);
        return 1;
    }
    using Platform::InstanceMessage;
    std::vector<std::string> handed;
    // The byte count starts with the header plus one separator, and each URL adds its length plus
    // one. With a 10-byte header, a 20-byte URL brings it from 11 to 32. A URL that would not fit
    // is skipped, not ended on, so a shorter one after it can still go.
    size_t bytes = InstanceMessage::header.size() + 1;
    for (auto const& url : readableURLs(urls)) {
        if (handed.size() == InstanceMessage::maxURLs || bytes + url.size() + 1 > InstanceMessage::maxBytes) {
            logRefused(url, "a start hands over at most " + std::to_string(InstanceMessage::maxURLs) + " URLs in " + std::to_string(InstanceMessage::maxBytes / 1024) + " KiB");
            continue;
        }
        bytes += url.size() + 1;
        handed.push_back(url);
    }
    // When every URL was refused, no message is sent at all.
    if (handed.empty()) {
        Platform::Log::line("cannot hand the URLs to the running Pupnik: every one was refused");
        return 1;
    }
    auto const outcome = Platform::InstanceClient::handOver(*socket.path, handed);
    if (!outcome.delivered) {
        Platform::Log::line("cannot hand the URLs to the running Pupnik: " + outcome.problem);
        return 1;
    }
    Platform::Log::line("url: handed " + std::to_string(handed.size()) + " URL(s) to the running Pupnik");
    return 0;
}

}

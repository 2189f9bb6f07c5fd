/*
 * Renders the cloud publisher's status as one menu line. menuText first settles the cases that do
 * not depend on the kind: no publisher, no entitlement, and sync switched off. It then picks the
 * text by kind. An error message passes through cleanMessage before display, and a publish time
 * through timeText. cleanMessage chains the two helpers below: whitespace collapsing, then
 * case-blind replacement of product names.
 */
#include "app-core/SyncStatus.hpp"

#include "PawletKit/ASCII.hpp"
#include "PawletKit/CharacterSets.hpp"
#include "PawletKit/Text.hpp"
#include "platform/Time/ClockText.hpp"

#include <algorithm>
#include <cmath>

namespace PupnikCore {

namespace {

// An instant within this many seconds of now, in either direction, shows as a bare clock time.
constexpr double secondsPerDay = 86'400;

// Every run of blanks and line breaks becomes one space.
std::string collapsingWhitespace(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    // inRun stays true from the first blank of a run until the next visible character, so "a \n\t
    // b" becomes "a b". Decoding by code point lets multi-byte blanks collapse too, and
    // codePointAt sets how many bytes to step over.
    bool inRun = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t length = 1;
        char32_t codePoint = PawletKit::CharacterSets::codePointAt(text, at, length);
        if (PawletKit::CharacterSets::isWhitespaceOrNewline(codePoint)) {
            if (!inRun)
                result += ' ';
            inRun = true;
        } else {
            result.append(text.substr(at, length));
            inRun = false;
        }
        at += length;
    }
    return result;
}

bool matchesIgnoringCase(std::string_view text, size_t at, std::string_view name)
{
    return PawletKit::ASCII::equalIgnoringCase(text.substr(at, name.size()), name);
}

// The names are ASCII, so a match can never begin or end inside a multi-byte character.
std::string replacingIgnoringCase(std::string_view text, std::string_view name, std::string_view replacement)
{
    std::string result;
    result.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        // After a match the whole name is skipped, so the replacement is never rescanned: "claude
        // code failed" with "Claude Code" gives "agent failed".
        if (matchesIgnoringCase(text, at, name)) {
            result += replacement;
            at += name.size();
        } else {
            result += text[at++];
        }
    }
    return result;
}

}

std::string SyncStatus::menuText(std::optional<SyncStatus> const& status, bool syncOn, PawletKit::Date now, Localizer const& localizer,
    Platform::TimeZone const& zone)
{
    // An absent publisher reads as off no matter what the setting says.
    if (!status)
        return localizer.string("sync.status.off");
    // Turning sync on would not help here, so the setting does not hide it.
    if (status->kind() == Kind::disabledNoEntitlement)
        return localizer.string("sync.status.noEntitlement");
    if (!syncOn)
        return localizer.string("sync.status.off");
    switch (status->kind()) {
    case Kind::error:
        return localizer.format("sync.status.error", { cleanMessage(status->message(), menuMessageLimit) });
    case Kind::ready:
        if (status->lastPublished())
            return localizer.format("sync.status.synced", { timeText(*status->lastPublished(), now, zone) });
        return localizer.string("sync.status.pending");
    case Kind::noAccount:
        return localizer.string("sync.status.noAccount");
    // This kind is already answered above; the return after the switch covers it.
    case Kind::disabledNoEntitlement:
        break;
    }
    return localizer.string("sync.status.noEntitlement");
}

std::string SyncStatus::cleanMessage(std::string_view message, std::int64_t limit)
{
    // Invalid UTF-8 is replaced first so that the code-point walk sees valid text. Collapsing
    // before trimming means a blank run at either end leaves no space behind.
    std::string text = collapsingWhitespace(PawletKit::Text::replacingInvalidUTF8(message));
    text = std::string(PawletKit::CharacterSets::trimmingWhitespace(text));
    // The names are replaced in array order, so "Claude Code" goes as a whole before "Claude"
    // could leave "agent Code".
    for (auto name : agentProductNames)
        text = replacingIgnoringCase(text, name, "agent");
    if (text.empty())
        return "?";
    // One character is kept for the ellipsis, so a cut text is exactly `characters` long. With
    // limit 80 a 100-character message keeps 79 plus "…", and with limit 1 it is the ellipsis
    // alone.
    size_t const characters = size_t(std::max<std::int64_t>(limit, 1));
    if (PawletKit::Text::characterCount(text) <= characters)
        return text;
    return PawletKit::Text::prefix(text, characters - 1) + "\u2026";
}

std::string SyncStatus::timeText(PawletKit::Date instant, PawletKit::Date now, Platform::TimeZone const& zone)
{
    // A publish time slightly ahead of the clock (skew) still reads as today's.
    if (std::fabs(instant - now) < secondsPerDay)
        return Platform::ClockText::hoursMinutes(instant.secondsSince1970, zone);
    return Platform::ClockText::monthDayHoursMinutes(instant.secondsSince1970, zone);
}

}

/*
 * Turns an engine state into the menu's localised words. stateLine picks the text by mood: a
 * hungry mood goes through hungryText, and a normal mood falls through to the connection hints,
 * then to the gait word plus busySuffix. Both headline and tooltipLines use stateLine, so the menu
 * and the tooltip always agree. The usage line and the bar captions share quotaParts and differ
 * only in their label keys and part template. Raw readings become whole percentages through
 * percentage and bar fills through fraction.
 */
#include "app-core/StatusText.hpp"

#include "PawletKit/CharacterSets.hpp"
#include "PawletKit/SessionSource.hpp"
#include "platform/Time/ClockText.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace PupnikCore::StatusText {

namespace {

// A reset less than this many seconds ahead is shown as a bare clock time.
constexpr double secondsPerDay = 86'400;
constexpr std::int64_t maxPercentage = 999;

std::int64_t percentage(double value)
{
    if (std::isnan(value))
        return 0;
    double rounded = std::round(value);
    if (rounded <= 0)
        return 0;
    if (rounded >= double(maxPercentage))
        return maxPercentage;
    return std::int64_t(rounded);
}

// Turns a percent reading into a bar fill from 0 to 1: 63 gives 0.63, 150 gives 1 and NaN gives 0.
// It is not capped at 999 the way the text is.
double fraction(double value)
{
    if (std::isnan(value))
        return 0;
    return std::clamp(value / 100, 0.0, 1.0);
}

// The reading's parts, five-hour first, each made by `part` from its label key and percentage.
template<typename Part>
std::vector<std::string> quotaParts(PawletKit::QuotaInfo const& quota, std::string_view fiveHourLabel, std::string_view sevenDayLabel, Part part)
{
    // With neither reading present the vector stays empty, and both callers turn that into
    // nullopt.
    std::vector<std::string> parts;
    if (quota.fiveHourUsed)
        parts.push_back(part(fiveHourLabel, percentage(*quota.fiveHourUsed)));
    if (quota.sevenDayUsed)
        parts.push_back(part(sevenDayLabel, percentage(*quota.sevenDayUsed)));
    return parts;
}

// The separator goes only between parts, so one part comes back alone and an empty list gives an
// empty string.
std::string joined(std::vector<std::string> const& parts, std::string const& separator)
{
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += separator;
        text += parts[i];
    }
    return text;
}

// Sleep needs its own key because clip maps both sleep and idle to Clip::idle, so through the clip
// key it would read as idle.
std::string gaitWord(PawletKit::Gait gait, Localizer const& localizer)
{
    if (gait == PawletKit::Gait::sleep)
        return localizer.string("state.sleep");
    return localizer.string(localizationKey(clip(gait)));
}

std::string stateLine(PawletKit::PawletState const& state, ConnectionState connection, PawletKit::Date now, Localizer const& localizer,
    Platform::TimeZone const& zone, std::optional<std::string_view> waitingApplication)
{
    // Only the normal mood breaks out of the switch; hungry, happy and poop each return their own
    // line.
    switch (state.mood) {
    case PawletKit::Mood::hungry:
        return hungryText(state.quota, now, localizer, zone);
    case PawletKit::Mood::happy:
        return localizer.string("state.happy");
    case PawletKit::Mood::poop: {
        // Two or more waiting sessions show a count. A single one shows the trimmed application
        // name: "  Terminal " becomes "Terminal". An absent or all-blank name falls back to the
        // plain one-session text.
        if (state.waitingSessions >= 2)
            return localizer.format("state.poop.many", { std::int64_t(state.waitingSessions) });
        auto name = waitingApplication ? PawletKit::CharacterSets::trimmingWhitespaceAndNewlines(*waitingApplication) : std::string_view();
        if (!name.empty())
            return localizer.format("state.poop.app", { std::string(name) });
        return localizer.string("state.poop.one");
    }
    case PawletKit::Mood::normal:
        break;
    }
    // The hints appear only when no session of any kind is known. Any other connection state, or
    // any known session, goes on to the gait word.
    if (state.busySessions == 0 && state.knownSessions == 0) {
        if (connection == ConnectionState::notConnected)
            return localizer.string("hint.notConnected");
        if (connection == ConnectionState::connectedNoEvents)
            return localizer.string("hint.waiting");
    }
    // The templates carry their own spacing, so the suffix follows the word directly.
    std::string line = gaitWord(state.gait, localizer);
    // The session suffix is added only when at least one session exists; with none, the gait word
    // stands alone.
    if (state.totalSessions() >= 1)
        line += busySuffix(state, localizer);
    return line;
}

}

std::string headline(PawletKit::PawletState const& state, ConnectionState connection, PawletKit::Date now, Localizer const& localizer,
    Platform::TimeZone const& zone, std::optional<std::string_view> waitingApplication)
{
    return stateLine(state, connection, now, localizer, zone, waitingApplication);
}

std::vector<std::string> tooltipLines(PawletKit::PawletState const& state, ConnectionState connection, bool demo, bool discreet,
    PawletKit::Date now, Localizer const& localizer, Platform::TimeZone const& zone, std::optional<std::string_view> waitingApplication)
{
    // Discreet mode replaces the whole tooltip with the application name, so no state and no usage
    // leak through.
    if (discreet)
        return { localizer.string("app.name") };
    std::vector<std::string> lines;
    std::string first = stateLine(state, connection, now, localizer, zone, waitingApplication);
    // The demo prefix goes only on the state line, never on the usage line.
    lines.push_back(demo ? localizer.string("demo.prefix") + first : first);
    if (auto quota = quotaLine(state.quota, localizer))
        lines.push_back(*quota);
    return lines;
}

std::vector<QuotaBar> quotaBars(PawletKit::PawletState const& state, bool discreet, Localizer const& localizer)
{
    std::vector<QuotaBar> bars;
    if (discreet)
        return bars;
    // Sources are walked in allSessionSources order, not map order, so the bars keep a fixed
    // order. An entry in quotaBySource under any other name never gets a bar.
    for (PawletKit::SessionSource source : PawletKit::allSessionSources) {
        std::string name(rawValue(source));
        auto found = state.quotaBySource.find(name);
        if (found == state.quotaBySource.end())
            continue;
        auto const& quota = found->second;
        auto text = quotaBarText(quota, localizer);
        // A source without a reading in either window gets no caption and so no bar.
        if (!text)
            continue;
        // The fill follows the five-hour reading when it exists, otherwise the seven-day one. For
        // example, with five-hour absent and seven-day at 20, the fill is 0.2.
        double used = quota.fiveHourUsed ? *quota.fiveHourUsed : quota.sevenDayUsed.value_or(0);
        bars.push_back(QuotaBar { name, fraction(used), *text });
    }
    return bars;
}

bool showsBadge(PawletKit::Mood mood, bool discreet)
{
    // Only hungry and poop earn a badge, and discreet mode suppresses even those.
    return !discreet && (mood == PawletKit::Mood::hungry || mood == PawletKit::Mood::poop);
}

std::optional<std::string> quotaLine(PawletKit::QuotaInfo const& quota, Localizer const& localizer)
{
    // The tooltip part puts the label before the percent; the bar variant below passes them the
    // other way round.
    auto parts = quotaParts(quota, "quota.fiveHour", "quota.sevenDay", [&](std::string_view labelKey, std::int64_t percent) {
        return localizer.format("quota.part", { localizer.string(labelKey), percent });
    });
    if (parts.empty())
        return std::nullopt;
    // The parts are joined by the shared separator and then wrapped in the line template.
    return localizer.format("quota.line", { joined(parts, localizer.string("quota.sep")) });
}

std::optional<std::string> quotaBarText(PawletKit::QuotaInfo const& quota, Localizer const& localizer)
{
    auto parts = quotaParts(quota, "quota.bar.fiveHour", "quota.bar.sevenDay", [&](std::string_view labelKey, std::int64_t percent) {
        return localizer.format("quota.bar.part", { percent, localizer.string(labelKey) });
    });
    if (parts.empty())
        return std::nullopt;
    // A bar caption is just the joined parts, with no surrounding line template.
    return joined(parts, localizer.string("quota.sep"));
}

std::string resetTime(PawletKit::Date reset, PawletKit::Date now, Platform::TimeZone const& zone)
{
    // A reset already past reads as a clock time too.
    if (reset - now < secondsPerDay)
        return Platform::ClockText::hoursMinutes(reset.secondsSince1970, zone);
    return Platform::ClockText::monthDayHoursMinutes(reset.secondsSince1970, zone);
}

std::string hungryText(PawletKit::QuotaInfo const& quota, PawletKit::Date now, Localizer const& localizer, Platform::TimeZone const& zone)
{
    // The raw reading decides: 99.6 shows as 100 but is not a full window.
    std::string_view windowKey;
    std::optional<PawletKit::Date> reset;
    // The five-hour window is checked first, so when both windows are full the five-hour one is
    // named. When neither has reached 100, the generic text is used even though the mood is
    // hungry.
    if (quota.fiveHourUsed && *quota.fiveHourUsed >= 100) {
        windowKey = "quota.fiveHour";
        reset = quota.fiveHourResetsAt;
    } else if (quota.sevenDayUsed && *quota.sevenDayUsed >= 100) {
        windowKey = "quota.sevenDay";
        reset = quota.sevenDayResetsAt;
    } else {
        return localizer.string("state.hungry.generic");
    }
    std::string text = localizer.format("state.hungry.window", { localizer.string(windowKey) });
    // The resume clause needs a reset strictly after now; an absent or already passed reset leaves
    // only the window text.
    if (reset && *reset > now)
        text += localizer.format("state.hungry.resume", { resetTime(*reset, now, zone) });
    return text;
}

std::string busySuffix(PawletKit::PawletState const& state, Localizer const& localizer)
{
    // While only claude has sessions, one total count is shown. Otherwise there is one formatted
    // count per name in orderedSources order, concatenated with nothing between them. Each of
    // those names must be a key of sourceCounts, as at() requires.
    if (!state.hasNonClaudeSessions())
        return localizer.format("busy.suffix", { std::int64_t(state.totalSessions()) });
    std::string suffix;
    for (auto const& name : state.orderedSources()) {
        // Agents beyond the known three have no label of their own: their name stands as it is.
        auto known = PawletKit::sessionSourceFromRawValue(name);
        std::string label = known ? localizer.string(PawletKit::labelKey(*known)) : name;
        suffix += localizer.format("busy.source", { label, std::int64_t(state.sourceCounts.at(name)) });
    }
    return suffix;
}

Clip clip(PawletKit::Gait gait)
{
    // Sleep and idle share the idle clip; gaitWord is what keeps their words apart.
    switch (gait) {
    case PawletKit::Gait::sleep:
    case PawletKit::Gait::idle:
        return Clip::idle;
    case PawletKit::Gait::stroll:
        return Clip::stroll;
    case PawletKit::Gait::walk:
        return Clip::walk;
    case PawletKit::Gait::run:
        return Clip::run;
    }
    // Reached only for a gait value outside the listed enumerators.
    return Clip::idle;
}

}

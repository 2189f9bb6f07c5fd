/*
 * Maps the arguments after the program name to a road, plus an event and optional matcher for
 * hook; any other first word keeps the usage road.
 */
#include "agent-tool/CommandLine.hpp"

#include <unistd.h>

namespace AgentTool {

CommandLine CommandLine::parse(std::span<char const* const> arguments)
{
    CommandLine command;
    // No words, or a null first one, leave the default usage road.
    if (arguments.empty() || !arguments[0])
        return command;
    std::string_view first = arguments[0];
    if (first == statusLineArgument) {
        command.road = Road::statusLine;
    } else if (first == "selftest") {
        command.road = Road::selfTest;
    } else if (first == "hook") {
        // A missing, null or empty event name gives hookWithoutEvent, with event and matcher left
        // unset.
        if (arguments.size() < 2 || !arguments[1] || !*arguments[1]) {
            command.road = Road::hookWithoutEvent;
            return command;
        }
        command.road = Road::hook;
        command.event = arguments[1];
        if (arguments.size() >= 3 && arguments[2])
            command.matcher = arguments[2];
    }
    return command;
}

void CommandLine::writeUsage(int fd)
{
    [[maybe_unused]] auto written = ::write(fd, usageLine.data(), usageLine.size());
}

}

/*
 * Turns a start-up refresh outcome into the one log line it gets. The line names the copy and,
 * where it helps, the shipped tool or the failure reason. notConnected and upToDate give no line.
 */
#include "app-core/AgentToolRefresh.hpp"

namespace PupnikCore {

std::optional<std::string> AgentToolRefresh::logLine() const
{
    // Shared prefix for every outcome that left the copy as it was.
    auto const leftBecause = [this](std::string const& why) { return "connect: agent tool copy " + copy + " left as it is: " + why; };
    switch (outcome) {
    case Outcome::notConnected:
    case Outcome::upToDate:
        return std::nullopt;
    case Outcome::replaced:
        return "connect: agent tool copy " + copy + " replaced by " + shipped;
    case Outcome::noShippedTool:
        return leftBecause("no agent tool at " + shipped);
    case Outcome::noCopy:
        return leftBecause("there is none (disconnecting and connecting again puts one there)");
    case Outcome::notAFile:
        return leftBecause("not a regular file");
    case Outcome::tooLarge:
        return leftBecause(shipped + " is too large to compare");
    case Outcome::failed:
        return leftBecause("could not replace it: " + reason);
    }
    // Reached only for a value outside the named outcomes.
    return std::nullopt;
}

}

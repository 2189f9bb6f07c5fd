#pragma once

#include <optional>
#include <string>

namespace PupnikCore {

// What start-up did to the agent tool's copy in the support folder, the one the hooks run: brought
// in line with the tool this installation ships, after an upgrade, or why it was left as it is.
struct AgentToolRefresh {
    enum class Outcome {
        // Not connected: the copy is nobody's to follow.
        notConnected,
        upToDate,
        replaced,
        // No executable tool ships beside the application.
        noShippedTool,
        // Nothing at the copy's path: putting one there is connecting, the user's action.
        noCopy,
        // A link, a folder or some other thing at the copy's path: someone put it there on purpose.
        notAFile,
        // The shipped tool is too large to be compared.
        tooLarge,
        failed,
    };

    Outcome outcome { Outcome::notConnected };
    // The copy's path.
    std::string copy;
    // The shipped tool's path; the first place looked at when none was found.
    std::string shipped;
    // Why the replacement failed.
    std::string reason;

    // The one line the log gets; none when there is nothing to tell.
    std::optional<std::string> logLine() const;

    bool operator==(AgentToolRefresh const&) const = default;
};

}

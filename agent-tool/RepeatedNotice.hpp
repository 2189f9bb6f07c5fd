#pragma once

#include "PawletKit/AgentLog.hpp"

#include <string_view>

// A notice that would otherwise go into the log at every status-line refresh goes in once: not again
// while the log's last notice of its kind says the same. A different one (the user changed the command),
// or a log that started over, brings it back, so the log stays bounded and the user still learns of it.
namespace AgentTool::RepeatedNotice {

// Whether the last line of the log text whose message begins with `kind` has exactly `message` as its
// message (both as the log escapes them).
bool isRepeated(std::string_view logText, std::string_view kind, std::string_view message);

// Appends the message unless it would repeat the log's last notice of its kind.
void appendUnlessRepeated(PawletKit::AgentLog const& log, std::string_view kind, std::string_view message);

}

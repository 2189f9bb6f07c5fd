#pragma once

#include "PawletKit/ProcessTable.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

// Whether a status line runs inside one that a copy of this tool is forwarding, seen from the process
// tree: the last of the three marks, for a command that cleaned its environment ("env -i", "env -u",
// a script) and also closed the descriptor it inherited (sudo closes what it was given). A tool the
// command detached ("( ... & )", setsid) is no longer below us; the descriptor still marks it.
namespace AgentTool::ForwardingAncestry {

// Far above any real status line's nesting and the depth of a desktop's process tree, so the walk
// reaches the first process in practice; it only bounds a table caught while pids are reused.
constexpr int maxDepth = 64;

// The nearest of `pid` and its ancestors (at most maxDepth of them) that runs "statusline" from an
// executable that is this tool: the same file as `ownExecutable` (the target of our own exe link), or
// any file named like the tool, so a second copy counts too. Processes whose executable cannot be
// read (another user's) are passed over.
std::optional<int32_t> forwardingAncestor(int32_t pid, std::string_view ownExecutable, PawletKit::ProcessTable const& table);

// For this process: the walk from its parent.
bool insideForwardedStatusLine(PawletKit::ProcessTable const& table = PawletKit::ProcessTable::system());

}

#include "agent-tool/ForwardingAncestry.hpp"

#include "agent-tool/CommandLine.hpp"

#include "PawletKit/Paths.hpp"
#include "PawletKit/ProcessAncestry.hpp"

#include <algorithm>
#include <array>
#include <unistd.h>

namespace AgentTool::ForwardingAncestry {

namespace {

using Buffer = std::array<char, 4096>;

std::optional<std::string_view> executableOf(int32_t pid, PawletKit::ProcessTable const& table, Buffer& buffer)
{
    auto length = table.readExecutableLink(pid, buffer);
    // A target that fills the whole buffer may have been cut.
    if (!length || *length == 0 || *length >= buffer.size())
        return std::nullopt;
    std::string_view target(buffer.data(), *length);
    // An upgrade replaces the file under a running tool; the kernel then marks the target.
    constexpr std::string_view deleted = " (deleted)";
    if (target.ends_with(deleted))
        target.remove_suffix(deleted.size());
    return target;
}

bool isTool(std::string_view executable, std::string_view ownExecutable)
{
    if (!ownExecutable.empty() && executable == ownExecutable)
        return true;
    auto slash = executable.rfind('/');
    return executable.substr(slash == std::string_view::npos ? 0 : slash + 1) == PawletKit::Paths::agentToolName;
}

bool runsStatusLine(int32_t pid, PawletKit::ProcessTable const& table)
{
    Buffer buffer;
    auto length = table.readCommandLine(pid, buffer);
    if (!length)
        return false;
    std::string_view arguments(buffer.data(), std::min(*length, buffer.size()));
    size_t programEnd = arguments.find('\0');
    if (programEnd == std::string_view::npos)
        return false;
    arguments.remove_prefix(programEnd + 1);
    // The first argument alone chooses the road; a cut one (no ending zero) is no argument.
    size_t end = arguments.find('\0');
    return end != std::string_view::npos && arguments.substr(0, end) == CommandLine::statusLineArgument;
}

}

std::optional<int32_t> forwardingAncestor(int32_t pid, std::string_view ownExecutable, PawletKit::ProcessTable const& table)
{
    int32_t current = pid;
    // A table caught while pids are reused may loop; the bound ends that walk too.
    for (int walked = 0; current >= 2 && walked < maxDepth; ++walked) {
        auto found = PawletKit::ProcessAncestry::record(current, table);
        if (!found)
            break;
        Buffer buffer;
        if (auto executable = executableOf(current, table, buffer); executable && isTool(*executable, ownExecutable) && runsStatusLine(current, table))
            return current;
        current = found->parentPid;
    }
    return std::nullopt;
}

bool insideForwardedStatusLine(PawletKit::ProcessTable const& table)
{
    Buffer buffer;
    auto own = executableOf(static_cast<int32_t>(::getpid()), table, buffer);
    return forwardingAncestor(static_cast<int32_t>(::getppid()), own.value_or(std::string_view()), table).has_value();
}

}

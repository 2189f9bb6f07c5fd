/*
 * Tests ForwardingAncestry::forwardingAncestor against a fake process table. It walks up from a
 * start pid and returns the first ancestor that runs the tool with "statusline" as its first
 * argument. The cases show what counts. The executable must be the tool's own path, the same path
 * marked " (deleted)", or another file named exactly like the tool. The program name given in the
 * arguments does not count, and neither does a "statusline" that appears later or only inside a
 * shell's -c text. A process whose executable cannot be read is passed over and the walk goes on.
 * pid 1 is never matched. The second test shows the walk stops on a parent loop and after maxDepth
 * processes.
 */
#include "agent-tool/ForwardingAncestry.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace AgentTool;

namespace {

std::string const ownTool = "/home/u/.local/share/Pupnik/bin/pupnik-agent";

// A made-up process table: for each process its parent, executable and arguments as the kernel shows them.
class FakeProcessTable final : public PawletKit::ProcessTable {
public:
    struct Process {
        int32_t parent;
        std::optional<std::string> executable;
        std::vector<std::string> arguments;
    };

    std::map<int32_t, Process> processes;

    // Builds a minimal stat line whose fourth field is the parent pid; a missing pid reads as
    // unavailable.
    std::optional<size_t> readStat(int32_t pid, std::span<char> buffer) const override
    {
        auto it = processes.find(pid);
        if (it == processes.end())
            return std::nullopt;
        return copy(std::to_string(pid) + " (x) S " + std::to_string(it->second.parent) + " 1 1 0 -1 0\n", buffer);
    }
    // Each argument is followed by a NUL, the layout of a kernel command line.
    std::optional<size_t> readCommandLine(int32_t pid, std::span<char> buffer) const override
    {
        auto it = processes.find(pid);
        if (it == processes.end())
            return std::nullopt;
        std::string text;
        for (auto const& argument : it->second.arguments)
            text += argument + '\0';
        return copy(text, buffer);
    }
    // The walk never needs a working directory, so it is always unavailable here.
    std::optional<size_t> readWorkingDirectoryLink(int32_t, std::span<char>) const override { return std::nullopt; }
    std::optional<size_t> readExecutableLink(int32_t pid, std::span<char> buffer) const override
    {
        auto it = processes.find(pid);
        if (it == processes.end() || !it->second.executable)
            return std::nullopt;
        return copy(*it->second.executable, buffer);
    }

private:
    // Copies at most buffer.size() bytes, adds no terminator, and returns the count, so long text
    // is silently truncated.
    static size_t copy(std::string const& text, std::span<char> buffer)
    {
        size_t count = std::min(text.size(), buffer.size());
        std::memcpy(buffer.data(), text.data(), count);
        return count;
    }
};

using Process = FakeProcessTable::Process;
// Its -c text mentions the tool and statusline, yet the shell must never match. The parent 0 is a
// placeholder that the case loop overwrites.
Process const shell { 0, "/usr/bin/dash", { "sh", "-c", "echo done; pupnik-agent statusline" } };

}

TEST(ForwardingAncestry, FindsTheToolForwardingAStatusLineAboveUs)
{
    struct Case {
        char const* name;
        // The chain from the start pid 10 upwards: pid 10, 11, 12, ..., then pid 1.
        std::vector<Process> chain;
        std::optional<int32_t> expected;
    };
    Process const forwarding { 0, ownTool, { ownTool, "statusline" } };
    Case const cases[] = {
        { "the forwarding tool's shell runs us", { shell, forwarding }, 11 },
        { "three shells and a script between", { shell, shell, shell, { 0, "/usr/bin/bash", { "bash", "/home/u/status.sh" } }, shell, forwarding }, 15 },
        { "another copy of the tool forwards", { shell, { 0, "/usr/libexec/pupnik/pupnik-agent", { "pupnik-agent", "statusline" } } }, 11 },
        { "the tool's file was replaced while it forwarded", { shell, { 0, ownTool + " (deleted)", { ownTool, "statusline" } } }, 11 },
        { "run through a link of another name, the same file", { shell, { 0, ownTool, { "/home/u/bin/pa", "statusline", "extra" } } }, 11 },
        { "no tool above", { shell, { 0, "/usr/bin/node", { "claude" } } }, std::nullopt },
        { "the tool above runs a hook, not a status line", { shell, { 0, ownTool, { ownTool, "hook", "Stop" } } }, std::nullopt },
        { "a program of another name says statusline", { shell, { 0, "/usr/bin/python3", { "pupnik-agent", "statusline" } } }, std::nullopt },
        { "a name that only ends like the tool's", { shell, { 0, "/usr/bin/my-pupnik-agent", { "my-pupnik-agent", "statusline" } } }, std::nullopt },
        { "statusline as a later argument only", { shell, { 0, ownTool, { ownTool, "hook", "statusline" } } }, std::nullopt },
        { "another user's process, unreadable, is passed over", { shell, { 0, std::nullopt, { "sudo" } }, forwarding }, 12 },
        { "the first process is never looked at", { shell }, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcessTable table;
        // pid 1 runs a forwarding tool, so any match there would show that the walk looked at the
        // first process.
        table.processes[1] = forwarding;
        int32_t pid = 10;
        for (auto process : c.chain) {
            // Each process's parent is the next pid, and the last one's parent is pid 1. For a
            // chain of two: pid 10 gets parent 11, and pid 11 gets parent 1 because 12 is not
            // below 12.
            process.parent = pid + 1 < 10 + static_cast<int32_t>(c.chain.size()) ? pid + 1 : 1;
            table.processes[pid++] = process;
        }
        EXPECT_EQ(ForwardingAncestry::forwardingAncestor(10, ownTool, table), c.expected);
    }
}

TEST(ForwardingAncestry, TheWalkIsBounded)
{
    Process const forwarding { 0, ownTool, { ownTool, "statusline" } };
    FakeProcessTable table;
    // A table caught while pids are reused can loop; the tool beyond the loop is never reached.
    table.processes[10] = { 11, shell.executable, shell.arguments };
    table.processes[11] = { 10, shell.executable, shell.arguments };
    EXPECT_EQ(ForwardingAncestry::forwardingAncestor(10, ownTool, table), std::nullopt);

    table.processes.clear();
    // From pid 11, the tool at deepest is the maxDepth-th process counting the start; from pid 10
    // it is one further. So the walk examines at most maxDepth processes.
    int32_t const deepest = 10 + ForwardingAncestry::maxDepth;
    for (int32_t pid = 10; pid < deepest; ++pid)
        table.processes[pid] = { pid + 1, shell.executable, shell.arguments };
    table.processes[deepest] = forwarding;
    table.processes[deepest].parent = 1;
    EXPECT_EQ(ForwardingAncestry::forwardingAncestor(10, ownTool, table), std::nullopt);
    EXPECT_EQ(ForwardingAncestry::forwardingAncestor(11, ownTool, table), deepest);
}

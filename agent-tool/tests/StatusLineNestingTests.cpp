#include "AgentProcess.hpp"
#include "PawletKit/tests/TestSupport.hpp"
#include "PidNamespace.hpp"
#include "SupportFiles.hpp"

#include "agent-tool/StatusLineForwarder.hpp"
#include "agent-tool/StatusLineRoad.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;
using TestSupport::TemporaryDirectory;

// A user's status line that runs the tool again gets forwarded by the outer tool; the inner one must
// not forward it a second time, however the line stripped the environment on the way or detached the
// tool, or each tool would start the next until the time limits cut them down (a detached one outlives
// them). These tests run in a PID namespace of their own, so that such a storm ends with them.

namespace {

std::string const statusInput = R"({"session_id":"s-line","model":{"id":"claude-opus-4-1"}})";
std::string const tool = PUPNIK_AGENT_PATH;
std::string const stripMark = "env -u " + std::string(AgentTool::StatusLineForwarder::forwardedMark) + " ";
// Room for a loaded machine to run the few processes of one refresh.
std::map<std::string, std::string> const roomyLimit { { "PUPNIK_FORWARD_TIMEOUT_MS", "10000" } };

std::string singleQuoted(std::string const& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// One more shell between the caller and the command; the ": " after it keeps the shell from handing
// its process over to the command.
std::string throughShell(std::string const& command)
{
    return "sh -c " + singleQuoted(command + "; :");
}

bool onPath(std::string const& program)
{
    for (char const* folder : { "/usr/bin", "/bin", "/usr/sbin", "/sbin" })
        if (::access((fs::path(folder) / program).c_str(), X_OK) == 0)
            return true;
    return false;
}

class StatusLineNesting : public testing::Test {
protected:
    // From outside: this test again, alone, in a namespace of its own, whose verdict becomes ours.
    static void runInOwnNamespace()
    {
        auto const run = PidNamespace::runCurrentTestInside(std::chrono::seconds(200));
        if (!run.started)
            GTEST_SKIP() << "no PID namespace can be made here: " << run.output;
        EXPECT_TRUE(run.passed) << run.output;
    }

    fs::path support() const { return m_directory.path() / "support"; }
    fs::path scratch() const { return m_directory.path(); }

    void configure(std::string const& command)
    {
        fs::create_directories(support());
        json config = { { "version", 1 }, { "forwardStatusLine", command }, { "installedAt", "2026-01-02T03:04:05Z" } };
        SupportFiles::writeAtomically(support() / "config.json", config.dump());
    }

    static std::string refusal(std::string const& command)
    {
        return std::string(AgentTool::StatusLineRoad::nestedRefusal) + command.substr(0, AgentTool::StatusLineRoad::loggedCommandCharacters);
    }

    // After a refresh nothing of it may run on: the namespace holds this test alone.
    static void expectNothingLeft()
    {
        auto left = PidNamespace::endOthers(std::chrono::seconds(10));
        size_t const count = left.size();
        left.resize(std::min<size_t>(count, 6));
        EXPECT_EQ(count, 0u) << "still running, among others: " << testing::PrintToString(left);
    }

private:
    TemporaryDirectory m_directory;
};

}

TEST_F(StatusLineNesting, ALineThatStripsTheMarkIsStillForwardedOnlyOnce)
{
    if (!PidNamespace::isInside())
        return runInOwnNamespace();
    fs::path const script = scratch() / "status.sh";
    TestSupport::writeFile(script, "#!/bin/sh\nunset " + std::string(AgentTool::StatusLineForwarder::forwardedMark) + "\n" + singleQuoted(tool) + " statusline\n");
    fs::permissions(script, fs::perms::owner_all);
    std::string const cleanTool = "env -i PATH=/usr/bin:/bin PUPNIK_SUPPORT_DIR=" + singleQuoted(support().string()) + " " + singleQuoted(tool) + " statusline";
    struct Case {
        char const* name;
        std::string runsTheTool;
    };
    std::vector<Case> cases = {
        { "env -i", cleanTool },
        { "env -u", stripMark + singleQuoted(tool) + " statusline" },
        { "a chain of three through sh -c", throughShell(throughShell(throughShell(stripMark + singleQuoted(tool) + " statusline"))) },
        { "a script that runs the tool", singleQuoted(script.string()) },
        // Orphaned at once: the namespace's first process, this test, becomes its parent, so no
        // forwarding tool stands above it.
        { "env -i in a background subshell", "( " + cleanTool + " & )" },
        // A script's redirections reuse the low numbers: the descriptor mark must sit above them.
        { "descriptors 3 to 9 reopened, then a background subshell", "exec 3</dev/null 4</dev/null 5</dev/null 6</dev/null 7</dev/null 8</dev/null 9</dev/null; ( " + cleanTool + " & )" },
        // As sudo does: only the process tree is left to tell.
        { "every descriptor above 2 closed",
            stripMark + "bash -c " + singleQuoted("for fd in /proc/$$/fd/*; do n=${fd##*/}; [ \"$n\" -gt 2 ] && eval \"exec $n>&-\"; done; " + singleQuoted(tool) + " statusline; :") },
    };
    if (onPath("setsid"))
        cases.push_back({ "setsid -f", "setsid -f " + stripMark + singleQuoted(tool) + " statusline" });
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(support());
        std::string const command = "echo done; " + c.runsTheTool;
        configure(command);
        auto const outcome = AgentProcess::run({ "statusline" }, statusInput, support(), roomyLimit);
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.standardOutput, "done\n") << "the user's own output, printed once";
        // A detached tool may still be at work when ours returns: its records count once it has ended.
        expectNothingLeft();
        // The outer tool and the one inside its line record the input; a third would mean a second forward.
        auto const events = SupportFiles::events(support());
        EXPECT_EQ(events.size(), 2u);
        for (auto const& event : events)
            EXPECT_EQ(event["ev"], "statusline");
        // No time limit ran out on the way.
        EXPECT_EQ(SupportFiles::logMessages(support()), std::vector<std::string> { refusal(command) });
    }
}

TEST_F(StatusLineNesting, TheRefusalIsLoggedOncePerCommand)
{
    if (!PidNamespace::isInside())
        return runInOwnNamespace();
    std::string const first = "echo done; " + singleQuoted(tool) + " statusline";
    std::string const second = "echo other; " + singleQuoted(tool) + " statusline";
    struct Refresh {
        std::string command;
        std::string printed;
    };
    // Refreshes as the coding agent makes them, the user changing the line between some of them.
    Refresh const refreshes[] = { { first, "done\n" }, { first, "done\n" }, { first, "done\n" }, { second, "other\n" }, { second, "other\n" }, { first, "done\n" } };
    for (auto const& refresh : refreshes) {
        configure(refresh.command);
        auto const outcome = AgentProcess::run({ "statusline" }, statusInput, support(), roomyLimit);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.standardOutput, refresh.printed);
        expectNothingLeft();
    }
    EXPECT_EQ(SupportFiles::logMessages(support()), (std::vector<std::string> { refusal(first), refusal(second), refusal(first) }));
}

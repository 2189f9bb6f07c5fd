/*
 * End-to-end tests of the hook, selftest and usage paths. Each test runs the tool as a child
 * process against a fixture's own support folder and reads events.jsonl and agent.log back through
 * SupportFiles. A recorded event holds a version, a timestamp, the event name, the matcher and the
 * session id. Its data keeps selected input fields plus a proc chain the tool builds itself. The
 * tests also cover inputs that are silent, stalled, too large or not objects. Other tests cover
 * writers running at once, and event or log paths taken by a directory or a FIFO. In all of these
 * the hook still exits 0 without printing.
 */
#include "AgentProcess.hpp"
#include "PawletKit/tests/TestSupport.hpp"
#include "SupportFiles.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;
using TestSupport::TemporaryDirectory;
using namespace std::chrono_literals;

namespace {

// Wrong command lines get this text on standard error and still exit 0.
constexpr std::string_view usageLine = "usage: pupnik-agent hook <EventName> [matcher] | statusline | selftest\n";

class HookRoad : public testing::Test {
protected:
    // The folder is not created here. Cases remove it and still expect the tool to write its
    // event.
    fs::path support() const { return m_directory.path() / "support"; }

    AgentProcess::Outcome run(std::vector<std::string> const& arguments, std::string_view input,
        std::map<std::string, std::string> const& environment = {})
    {
        return AgentProcess::run(arguments, input, support(), environment);
    }

    // The one event written, checked for a clean exit with nothing printed.
    json onlyEvent(AgentProcess::Outcome const& outcome)
    {
        // onlyEvent requires a clean exit, empty output streams and exactly one event. It returns
        // a null value rather than indexing an empty list.
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.standardOutput, "");
        EXPECT_EQ(outcome.standardError, "");
        auto events = SupportFiles::events(support());
        EXPECT_EQ(events.size(), 1u);
        return events.empty() ? json() : events.back();
    }

private:
    TemporaryDirectory m_directory;
};

// The chain must start at the process that ran the hook: this test.
void expectOwnProcessChain(json const& data)
{
    ASSERT_TRUE(data.contains("proc"));
    auto const& pids = data["proc"]["pids"];
    ASSERT_TRUE(pids.is_array());
    ASSERT_FALSE(pids.empty());
    // pids[0] is this test's pid, so the chain starts at the tool's parent, not at the tool
    // itself.
    EXPECT_EQ(pids[0], ::getpid());
    // names runs parallel to pids, one per process.
    EXPECT_EQ(data["proc"]["names"].size(), pids.size());
}

}

TEST_F(HookRoad, RecordsTheCodingAgentsHookInputs)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        json expectedMatcher;
        json expectedSession;
        json expectedData;
    };
    // Expected data shows which fields are kept. session_id, cwd, permission_mode,
    // hook_event_name, tool_name, tool_use_id, notification_type, stop_hook_active, source and
    // model stay. transcript_path, tool_input, tool_response, message and prompt are dropped. The
    // matcher is the third argument, null when it is absent or empty.
    Case const cases[] = {
        { { "hook", "PreToolUse", "Bash" },
            R"({"session_id":"s-pre","transcript_path":"/home/u/.claude/projects/-home-u-p/s-pre.jsonl","cwd":"/home/u/p","permission_mode":"default","hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"rm -rf build","description":"Clean"},"tool_use_id":"toolu_01A"})",
            "Bash", "s-pre",
            { { "session_id", "s-pre" }, { "cwd", "/home/u/p" }, { "permission_mode", "default" }, { "hook_event_name", "PreToolUse" }, { "tool_name", "Bash" }, { "tool_use_id", "toolu_01A" } } },
        { { "hook", "PostToolUse", "Edit|Write" },
            R"({"session_id":"s-post","transcript_path":"/t.jsonl","cwd":"/p","permission_mode":"acceptEdits","hook_event_name":"PostToolUse","tool_name":"Edit","tool_input":{"file_path":"/p/a.c","old_string":"a","new_string":"b"},"tool_response":{"filePath":"/p/a.c","success":true},"tool_use_id":"toolu_01B"})",
            "Edit|Write", "s-post",
            { { "session_id", "s-post" }, { "cwd", "/p" }, { "permission_mode", "acceptEdits" }, { "hook_event_name", "PostToolUse" }, { "tool_name", "Edit" }, { "tool_use_id", "toolu_01B" } } },
        // A fourth word is ignored.
        { { "hook", "Notification", "permission_prompt", "extra" },
            R"({"session_id":"s-note","transcript_path":"/t.jsonl","cwd":"/p","hook_event_name":"Notification","message":"Claude needs your permission to use Bash","notification_type":"permission_prompt"})",
            "permission_prompt", "s-note",
            { { "session_id", "s-note" }, { "cwd", "/p" }, { "hook_event_name", "Notification" }, { "notification_type", "permission_prompt" } } },
        { { "hook", "Stop" },
            R"({"session_id":"s-stop","transcript_path":"/t.jsonl","cwd":"/p","permission_mode":"plan","hook_event_name":"Stop","stop_hook_active":false})",
            nullptr, "s-stop",
            { { "session_id", "s-stop" }, { "cwd", "/p" }, { "permission_mode", "plan" }, { "hook_event_name", "Stop" }, { "stop_hook_active", false } } },
        { { "hook", "SessionStart", "startup" },
            R"({"session_id":"s-start","transcript_path":"/t.jsonl","cwd":"/p","hook_event_name":"SessionStart","source":"startup","model":"claude-sonnet-4-5"})",
            "startup", "s-start",
            { { "session_id", "s-start" }, { "cwd", "/p" }, { "hook_event_name", "SessionStart" }, { "source", "startup" }, { "model", "claude-sonnet-4-5" } } },
        { { "hook", "UserPromptSubmit", "" },
            R"({"session_id":"s-prompt","transcript_path":"/t.jsonl","cwd":"/p","permission_mode":"default","hook_event_name":"UserPromptSubmit","prompt":"Refactor the parser"})",
            nullptr, "s-prompt",
            { { "session_id", "s-prompt" }, { "cwd", "/p" }, { "permission_mode", "default" }, { "hook_event_name", "UserPromptSubmit" } } },
        // A chain sent by the coding agent is replaced by the tool's own.
        { { "hook", "Stop" },
            R"({"session_id":"s-proc","proc":{"pids":[99999],"names":["forged"],"tty":"ttys009"}})",
            nullptr, "s-proc",
            { { "session_id", "s-proc" } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.input);
        // Clearing the folder before each case lets onlyEvent find exactly that case's event.
        fs::remove_all(support());
        auto event = onlyEvent(run(c.arguments, c.input));
        EXPECT_EQ(event["v"], 1);
        EXPECT_EQ(event["ev"], c.arguments[1]);
        EXPECT_EQ(event["m"], c.expectedMatcher);
        EXPECT_EQ(event["sid"], c.expectedSession);
        EXPECT_TRUE(event["ts"].is_number() && event["ts"].get<double>() > 1.6e9);
        json data = event["data"];
        expectOwnProcessChain(data);
        // The forged chain in the last case must not survive in place of the tool's own.
        EXPECT_NE(data["proc"]["names"], json::array({ "forged" }));
        data.erase("proc");
        EXPECT_EQ(data, c.expectedData);
    }
}

TEST_F(HookRoad, WrongCommandLinesWriteTheUsageLine)
{
    // Commands match exactly: an uppercase HOOK or an empty word is as wrong as help.
    std::vector<std::string> const commandLines[] = { {}, { "help" }, { "--help" }, { "HOOK", "Stop" }, { "" } };
    for (auto const& arguments : commandLines) {
        auto outcome = run(arguments, "{}");
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.standardError, usageLine);
        EXPECT_EQ(outcome.standardOutput, "");
    }
    EXPECT_FALSE(fs::exists(support() / "events.jsonl"));
}

TEST_F(HookRoad, MissingEventNameIsLoggedAndNothingRecorded)
{
    std::vector<std::string> const commandLines[] = { { "hook" }, { "hook", "" } };
    for (auto const& arguments : commandLines) {
        auto outcome = run(arguments, R"({"session_id":"s"})");
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.standardOutput + outcome.standardError, "");
    }
    EXPECT_FALSE(fs::exists(support() / "events.jsonl"));
    // An absent name and an empty name each log the same single message.
    EXPECT_EQ(SupportFiles::logMessages(support()), std::vector<std::string>(2, "hook: missing event name"));
}

TEST_F(HookRoad, SilentWriterGivesAnEventWithEmptyData)
{
    // Started without input, the child's standard input stays open with nothing on it.
    AgentProcess process({ "hook", "Stop" }, support());
    // The input stays open: the tool must give up on its own.
    EXPECT_TRUE(process.waitForExit(10s));
    auto event = onlyEvent(process.finish());
    EXPECT_EQ(event["data"], json::object());
    // With no input there is no session, so sid is null.
    EXPECT_EQ(event["sid"], nullptr);
}

TEST_F(HookRoad, StalledWriterIsCutOffAndWhatCameIsSalvaged)
{
    AgentProcess process({ "hook", "PreToolUse" }, support());
    // The JSON breaks off inside tool_input's string and the pipe stays open. The tool gives up at
    // its time limit and keeps session_id and tool_name, the fields complete before the break.
    ASSERT_TRUE(process.write(R"({"session_id":"stalled","tool_name":"Bash","tool_input":{"command":"l)"));
    EXPECT_TRUE(process.waitForExit(10s));
    auto event = onlyEvent(process.finish());
    json data = event["data"];
    expectOwnProcessChain(data);
    data.erase("proc");
    EXPECT_EQ(data, json({ { "session_id", "stalled" }, { "tool_name", "Bash" } }));
    EXPECT_EQ(event["sid"], "stalled");
}

TEST_F(HookRoad, InputPastTheCapIsCutSalvagedAndDrained)
{
    // Valid JSON of 70,000 bytes whose last member lies past the 64 KiB cap: only the salvaged
    // strings before the cut arrive. As a permission request (4 MiB cap) the same input parses whole.
    std::string const head = R"({"session_id":"big","hook_event_name":"PreToolUse","tool_name":"Write","cwd":"/p","tool_input":{"file_path":"/p/f","content":")";
    std::string const tail = R"("},"permission_mode":"bypassPermissions"})";
    // The padding is sized so the whole input is exactly 70,000 bytes, past the 64 KiB hook cap.
    std::string const input = head + std::string(70'000 - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(input.size(), 70'000u);
    ASSERT_TRUE(json::accept(input));

    // Written as the coding agent writes it, while the tool runs: every byte is taken, none refused.
    AgentProcess process({ "hook", "PreToolUse" }, support());
    // write succeeding means the tool took every byte, including those past the cap.
    EXPECT_TRUE(process.write(input));
    auto cut = onlyEvent(process.finish());
    json data = cut["data"];
    expectOwnProcessChain(data);
    data.erase("proc");
    // The cut falls inside the content string, so permission_mode, which lies beyond it, is lost.
    EXPECT_EQ(data, json({ { "session_id", "big" }, { "hook_event_name", "PreToolUse" }, { "tool_name", "Write" }, { "cwd", "/p" } }));

    fs::remove_all(support());
    // The same bytes as a PermissionRequest fall under the larger cap and parse whole, so the last
    // member arrives.
    auto whole = onlyEvent(run({ "hook", "PermissionRequest" }, input, { { "PUPNIK_APPROVAL_DISABLED", "1" } }));
    EXPECT_EQ(whole["data"]["permission_mode"], "bypassPermissions");
}

TEST_F(HookRoad, InputThatIsNoObjectGivesEmptyData)
{
    // An array, a number, a string, non-JSON text and empty input each give empty data.
    std::string const inputs[] = { R"(["session_id","s"])", "42", R"("text")", "not json at all", "" };
    for (auto const& input : inputs) {
        SCOPED_TRACE(input);
        fs::remove_all(support());
        auto event = onlyEvent(run({ "hook", "PreToolUse" }, input));
        EXPECT_EQ(event["data"], json::object());
    }
}

TEST_F(HookRoad, UnwritableEventFileIsLoggedAndTheHookStillSucceeds)
{
    // A directory at the event file's path makes the append fail. That failure is logged, not
    // reported, and the message must start with the append prefix.
    fs::create_directories(support() / "events.jsonl");
    auto outcome = run({ "hook", "PreToolUse" }, R"({"session_id":"s"})");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.standardOutput + outcome.standardError, "");
    auto messages = SupportFiles::logMessages(support());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("append(PreToolUse) failed: ", 0), 0u) << messages[0];
}

TEST_F(HookRoad, ConcurrentHooksLandWholeLines)
{
    constexpr int count = 32;
    // Lines of a few kilobytes each, so that interleaved or torn writes would show. Each input is ready
    // before its tool starts, so however long the machine keeps a tool from reading, it has its input.
    std::vector<std::unique_ptr<AgentProcess>> processes;
    std::set<std::string> expected;
    for (int i = 0; i < count; ++i) {
        std::string session = "session-" + std::to_string(i);
        expected.insert(session);
        // cwd is '/' plus 390 copies of a letter that cycles a..z, 391 characters in all. The
        // other padding makes each line a few kilobytes.
        json input = { { "session_id", session }, { "tool_name", "Bash" }, { "cwd", "/" + std::string(390, 'a' + i % 26) },
            { "model", { { "display_name", std::string(390, 'm') }, { "id", std::string(390, 'i') } } },
            { "cost", { { "a", std::string(390, 'c') }, { "b", std::string(390, 'c') }, { "c", std::string(390, 'c') } } } };
        // Each input is fully prepared before its tool starts, and all 32 run at once.
        processes.push_back(AgentProcess::withInputReady({ "hook", "PreToolUse" }, input.dump(), support()));
    }
    for (auto& process : processes) {
        auto outcome = process->finish();
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, 0);
    }
    auto events = SupportFiles::events(support());
    ASSERT_EQ(events.size(), size_t(count));
    std::set<std::string> sessions;
    for (auto const& event : events) {
        ASSERT_TRUE(event.is_object());
        ASSERT_TRUE(event["sid"].is_string() && event["data"]["cwd"].is_string()) << event.dump().substr(0, 300);
        sessions.insert(event["sid"].get<std::string>());
        // An intact cwd length in every line shows no write was torn or interleaved.
        EXPECT_EQ(event["data"]["cwd"].get<std::string>().size(), 391u);
    }
    EXPECT_EQ(sessions, expected);
}

TEST_F(HookRoad, SelfTestRecordsItsEventAndPrintsTheEventFile)
{
    fs::create_directories(support());
    // The earlier event must stay: selftest appends rather than replaces.
    SupportFiles::writeAtomically(support() / "events.jsonl", R"({"v":1,"ts":1,"ev":"Stop","m":null,"sid":null,"data":{}})"
                                                              "\n");
    auto outcome = run({ "selftest" }, "");
    EXPECT_EQ(outcome.status, 0);
    // selftest prints the event file's path and a line feed.
    EXPECT_EQ(outcome.standardOutput, (support() / "events.jsonl").string() + "\n");
    auto events = SupportFiles::events(support());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["ev"], "selftest");
    EXPECT_EQ(events[1]["sid"], "selftest");
    EXPECT_EQ(events[1]["m"], nullptr);
    // Its data carries the session id and event name both set to selftest.
    EXPECT_EQ(events[1]["data"], json({ { "session_id", "selftest" }, { "hook_event_name", "selftest" } }));
}

// A FIFO planted at the event file or the log would hold every hook call in open for good.
TEST_F(HookRoad, PlantedFifosNeverHoldAHook)
{
    struct Case {
        char const* name;
        std::vector<std::string> fifos;
        bool recorded;
        std::vector<std::string> logged;
    };
    // A FIFO at the event file makes the append fail and be logged. A FIFO at the log lets the
    // event through. With both, nothing is recorded and the log cannot be checked.
    Case const cases[] = {
        { "at the event file", { "events.jsonl" }, false, { "append(PreToolUse) failed: open: not a regular file" } },
        { "at the log", { "agent.log" }, true, {} },
        { "at both", { "events.jsonl", "agent.log" }, false, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(support());
        fs::create_directories(support());
        for (auto const& name : c.fifos)
            ASSERT_EQ(::mkfifo((support() / name).c_str(), 0600), 0);

        // Opening a FIFO with no reader could block. The hook must still exit at once, silently
        // and with status 0.
        auto outcome = run({ "hook", "PreToolUse" }, R"({"session_id":"s"})");
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.standardOutput + outcome.standardError, "");
        auto selfTest = run({ "selftest" }, "");
        EXPECT_TRUE(selfTest.exited);
        EXPECT_EQ(selfTest.standardOutput, (support() / "events.jsonl").string() + "\n");

        if (c.recorded) {
            auto events = SupportFiles::events(support());
            ASSERT_EQ(events.size(), 2u);
            EXPECT_EQ(events[0]["sid"], "s");
            EXPECT_EQ(events[1]["ev"], "selftest");
        } else {
            // The FIFO is left where it was, not replaced by a regular file.
            EXPECT_EQ(fs::status(support() / "events.jsonl").type(), fs::file_type::fifo);
        }
        // A log that is a FIFO is not read; its messages are checked only when it is a regular
        // file.
        if (fs::is_regular_file(support() / "agent.log")) {
            auto expected = c.logged;
            if (!expected.empty())
                expected.push_back("append(selftest) failed: open: not a regular file");
            EXPECT_EQ(SupportFiles::logMessages(support()), expected);
        }
    }
}

/*
 * End-to-end test that runs the agent tool as a child process with forged values, then checks that
 * agent.log still holds only whole, stamped lines of printable UTF-8. The forged values carry a
 * line break, escapes and a NUL. Each case starts from a fresh support folder and puts the forgery
 * into one field through one path: a permission request's tool name, an unrecordable event name,
 * or a stored status-line command that times out or is refused. The loop then checks the raw log
 * with problemIn and counts the parsed messages. It also looks for the expected escaped form in
 * the first message.
 */
#include "AgentProcess.hpp"
#include "PawletKit/tests/TestSupport.hpp"
#include "SupportFiles.hpp"

#include "PawletKit/ApplicationLock.hpp"
#include "PawletKit/Text.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <regex>

namespace fs = std::filesystem;
using nlohmann::json;
using TestSupport::TemporaryDirectory;

namespace {

// A forged log line behind a line break, a terminal escape that paints red, a C1 control sequence
// introducer and a NUL: what a hostile value carries to get into the log as lines of its own.
std::string const forgery = "\n2026-01-01T00:00:00Z [1] ALLOW forged\x1b[31m\xc2\x9b"
                            "2J"
    + std::string(1, '\0') + "end";

// What a user reading agent.log in a terminal would have interpreted: anything but whole stamped lines
// of printable UTF-8.
std::string problemIn(std::string const& log)
{
    // Validity is checked first, so the byte scan below only ever meets well-formed sequences and
    // can spot C1 controls by their two-byte form alone.
    if (!PawletKit::Text::isValidUTF8(log))
        return "bytes that are not UTF-8";
    // An empty log passes; a non-empty one must end in a line feed.
    if (!log.empty() && log.back() != '\n')
        return "a line without its line feed";
    // A whole line is a UTC timestamp, a bracketed number, a space, then any text.
    std::regex const stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ \[\d+\] .*)");
    size_t start = 0;
    while (start < log.size()) {
        // The log is known to end in a line feed here, so find always succeeds and end is never
        // npos.
        size_t const end = log.find('\n', start);
        std::string const line = log.substr(start, end - start);
        for (size_t i = 0; i < line.size(); ++i) {
            auto const byte = static_cast<unsigned char>(line[i]);
            // In UTF-8, U+0080..U+009F are 0xc2 followed by 0x80..0x9f; the input is valid, so the
            // second byte is at least 0x80 and only the upper bound needs testing.
            bool const c1 = byte == 0xc2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) <= 0x9f;
            // Every C0 byte counts, so even a tab inside a line is reported.
            if (byte < 0x20 || byte == 0x7f || c1)
                return "a raw control byte in: " + line;
        }
        if (!std::regex_match(line, stamp))
            return "a line of its own: " + line;
        start = end + 1;
    }
    // The empty string means no problem, which is what each case expects.
    return "";
}

}

// Tool names, event names and stored commands reach the log from outside; each must stay one line
// with its controls escaped.
TEST(AgentLogEndToEnd, HostileValuesLeaveOnlyWholeLines)
{
    // The shell reads everything after '#' as a comment, so the command only sleeps. The forgery
    // is never run, and the sleep outlasts any short forwarding timeout.
    std::string const hostileCommand = "sleep 30 #" + forgery;
    // The command a status line forwards to, as the application keeps it.
    auto const storeHostileCommand = [&](fs::path const& support) {
        fs::create_directories(support);
        // Stored the way the tool reads it back: a versioned config.json whose forwardStatusLine
        // holds the command.
        json config = { { "version", 1 }, { "forwardStatusLine", hostileCommand }, { "installedAt", "2026-01-02T03:04:05Z" } };
        SupportFiles::writeAtomically(support / "config.json", config.dump());
    };
    // run prepares the support folder and runs the tool. lines is how many log messages are
    // expected. escapedPart must appear in the first of them.
    struct Case {
        std::string name;
        std::function<void(fs::path const& support)> run;
        size_t lines;
        std::string escapedPart;
    };
    Case const cases[] {
        { "a tool name of a permission request",
            [](fs::path const& support) {
                fs::create_directories(support / "approvals");
                // The lock stays held until the lambda returns, so it covers the whole hook run.
                auto application = PawletKit::ApplicationLock::acquire(PawletKit::Paths::withBase(support));
                ASSERT_TRUE(application);
                json input = { { "session_id", "s" }, { "tool_name", "Bash" + forgery }, { "tool_input", { { "command", "true" } } } };
                auto outcome = AgentProcess::run({ "hook", "PermissionRequest" }, input.dump(), support, { { "PUPNIK_APPROVAL_WAIT_MS", "0" } });
                EXPECT_EQ(outcome.status, 0);
            },
            2, "tool=Bash\\n2026-01-01T00:00:00Z [1] ALLOW forged\\u{1B}[31m\\u{9B}2J\\u{0}end" },
        { "an event name that is no UTF-8, when the event cannot be recorded",
            [](fs::path const& support) {
                // A directory where the event file belongs makes the append fail, so the event
                // name reaches the log through the failure message. The name is cut at the NUL
                // because a command-line argument cannot carry one.
                fs::create_directories(support / "events.jsonl");
                auto outcome = AgentProcess::run({ "hook", "Pre\xffTool" + forgery.substr(0, forgery.find('\0')) }, "{}", support);
                EXPECT_EQ(outcome.status, 0);
            },
            1, "append(Pre\\x{FF}Tool\\n2026-01-01T00:00:00Z [1] ALLOW forged\\u{1B}[31m\\u{9B}2J) failed" },
        { "a stored status-line command that times out",
            [&](fs::path const& support) {
                storeHostileCommand(support);
                // 200 ms is far short of the 30 s sleep, so the forward times out. The tool still
                // exits 0 and logs the timeout with the command.
                auto outcome = AgentProcess::run({ "statusline" }, "{}", support, { { "PUPNIK_FORWARD_TIMEOUT_MS", "200" } });
                EXPECT_EQ(outcome.status, 0);
            },
            1, "forward timed out after 200 ms: sleep 30 #\\n2026-01-01T00:00:00Z [1] ALLOW forged\\u{1B}[31m\\u{9B}2J\\u{0}end" },
        { "a stored status-line command that is refused",
            [&](fs::path const& support) {
                storeHostileCommand(support);
                // With this variable set, the run takes the nested-refusal path; its message ends
                // with the stored command.
                auto outcome = AgentProcess::run({ "statusline" }, "{}", support, { { "PUPNIK_STATUS_LINE_FORWARDED", "1" } });
                EXPECT_EQ(outcome.status, 0);
            },
            1, "from inside a forwarded status line: sleep 30 #\\n2026-01-01T00:00:00Z [1] ALLOW forged\\u{1B}[31m\\u{9B}2J\\u{0}end" },
    };
    // Each case gets its own temporary folder, so messages from one case never count toward
    // another.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory folder;
        fs::path const support = folder.path() / "support";
        c.run(support);
        std::string const log = TestSupport::readFile(support / "agent.log");
        EXPECT_EQ(problemIn(log), "");
        auto const messages = SupportFiles::logMessages(support);
        EXPECT_EQ(messages.size(), c.lines) << log;
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(messages.front().find(c.escapedPart), std::string::npos) << messages.front();
    }
}

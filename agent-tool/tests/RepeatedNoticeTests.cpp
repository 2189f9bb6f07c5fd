/*
 * Checks RepeatedNotice on a table of log contents and on a real agent log. The table tests
 * isRepeated, which says whether a notice matches the log's last notice of the same kind. The
 * second test feeds appendUnlessRepeated a sequence of messages and reads the log back to see
 * which were written.
 */
#include "agent-tool/RepeatedNotice.hpp"

#include "PawletKit/tests/TestSupport.hpp"
#include "SupportFiles.hpp"

#include <gtest/gtest.h>

using namespace AgentTool;
using TestSupport::TemporaryDirectory;

namespace {

std::string const kind = "refusing to forward again from inside a forwarded status line: ";

std::string line(std::string const& message)
{
    // Imitates a log line: a time, a number in brackets, the message and a line feed.
    return "2026-01-02T03:04:05Z [4242] " + message + "\n";
}

}

TEST(RepeatedNotice, OnlyTheLastNoticeOfItsKindCounts)
{
    std::string const first = kind + "echo a; pupnik-agent statusline";
    std::string const second = kind + "echo b; pupnik-agent statusline";
    struct Case {
        char const* name;
        std::string log;
        std::string message;
        bool repeated;
    };
    // Only the last notice of the kind decides. Lines of other kinds after it do not hide it, and
    // the kind must begin a message, not merely appear inside one. The last line counts even
    // without its line feed.
    Case const cases[] = {
        { "an empty log (new, or started over)", "", first, false },
        { "the same notice last", line(first), first, true },
        { "the same notice, other lines after it", line(first) + line("forward timed out after 5000 ms: x") + line("hook: missing event name"), first, true },
        { "another command since", line(first) + line(second), first, false },
        { "back to an earlier command", line(second) + line(first) + line(second), first, false },
        { "one command's notice is not another's", line(first), kind + "echo a", false },
        { "the kind inside another line's message", line("forward spawn failed: ] " + first), first, false },
        { "a last line without its line feed", line(second) + line(first).substr(0, line(first).size() - 1), first, true },
        // The log escapes control characters; the comparison sees them as the log does.
        { "a command with a tab and a line feed", line(kind + "printf 'a\\tb\\n'; x"), kind + "printf 'a\tb\n'; x", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RepeatedNotice::isRepeated(c.log, kind, c.message), c.repeated);
    }
}

TEST(RepeatedNotice, AppendsOncePerCommandInARow)
{
    TemporaryDirectory folder;
    PawletKit::AgentLog log(folder.path() / "agent.log", PawletKit::AgentLog::defaultMaxBytes);
    std::string const first = kind + "echo a; pupnik-agent statusline";
    std::string const second = kind + "echo b; pupnik-agent statusline";
    // The messages are first three times, second twice, then first again; only repeats in a row
    // are dropped, so three lines remain.
    for (auto const& message : { first, first, first, second, second, first })
        RepeatedNotice::appendUnlessRepeated(log, kind, message);
    EXPECT_EQ(SupportFiles::logMessages(folder.path()), (std::vector<std::string> { first, second, first }));
}

/*
 * Tests AgentLog through the files it writes. Each append should give one line, stamped with the
 * time and the writer's pid, with its line breaks escaped. The tests also check the file and
 * folder modes, starting over only once the file is past the cap, whole lines from many forked
 * writers, failures that pass silently, and FIFOs and links planted at the log's path being
 * refused.
 */
#include "PawletKit/AgentLog.hpp"

#include "TestSupport.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PawletKit;
namespace fs = std::filesystem;

TEST(AgentLog, AppendsOneStampedLinePerCall)
{
    TestSupport::TemporaryDirectory folder;
    // None of these folders exist yet, so the first append has to create them; the last check then
    // reads the mode of the folder it made.
    AgentLog log(Paths::withBase(folder.path() / "new" / "support"));
    EXPECT_EQ(log.maxBytes, 262144);
    log.append("first");
    log.append("two\nlines");
    std::string pid = std::to_string(getpid());
    // The second message's line feed comes back as a backslash followed by n, so the file still
    // holds exactly two lines.
    std::regex expected("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ \\[" + pid + "\\] first\n"
                                                                                 "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ \\["
        + pid + "\\] two\\\\nlines\n");
    EXPECT_TRUE(std::regex_match(TestSupport::readFile(log.url), expected)) << TestSupport::readFile(log.url);
    EXPECT_EQ(TestSupport::fileMode(log.url), 0600u);
    EXPECT_EQ(TestSupport::fileMode(log.url.parent_path()), 0700u);
}

TEST(AgentLog, StartsOverOnlyPastTheCap)
{
    TestSupport::TemporaryDirectory folder;
    AgentLog log(Paths::withBase(folder.path()));
    struct Case {
        size_t sizeBefore;
        bool startsOver;
    };
    // 262144 is the cap itself: a file of exactly that size is still appended to, while one byte
    // more makes the log start over with only the new line.
    Case const cases[] = { { 262144, false }, { 262145, true } };
    for (auto const& c : cases) {
        TestSupport::writeFile(log.url, std::string(c.sizeBefore, 'x'));
        log.append("next");
        std::string contents = TestSupport::readFile(log.url);
        if (c.startsOver) {
            EXPECT_EQ(std::count(contents.begin(), contents.end(), '\n'), 1);
            EXPECT_TRUE(contents.ends_with("] next\n"));
        } else {
            EXPECT_EQ(contents.substr(0, c.sizeBefore), std::string(c.sizeBefore, 'x'));
            EXPECT_TRUE(contents.ends_with("] next\n"));
        }
    }
}

TEST(AgentLog, LinesOfConcurrentWritersNeverInterleave)
{
    TestSupport::TemporaryDirectory folder;
    // A cap of 1 GiB keeps the log from starting over during the run, so every line from every
    // writer must still be there at the end.
    AgentLog log(folder.path() / "agent.log", 1 << 30);
    constexpr int writers = 8;
    constexpr int linesEach = 200;
    std::string payload(300, 'p');
    std::vector<pid_t> children;
    for (int i = 0; i < writers; ++i) {
        // Each child appends through its own copy of log and leaves with _exit, which skips exit
        // handlers and the test framework's teardown inside the child.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int n = 0; n < linesEach; ++n)
                log.append(payload);
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream lines(TestSupport::readFile(log.url));
    // An interleaved write would break either a line's shape or the expected count of 1600 lines
    // (8 writers × 200 lines each).
    std::regex shape("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ \\[\\d+\\] p{300}");
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_TRUE(std::regex_match(line, shape)) << line.substr(0, 80);
    EXPECT_EQ(count, writers * linesEach);
}

TEST(AgentLog, FailuresAreSilent)
{
    TestSupport::TemporaryDirectory folder;
    TestSupport::writeFile(folder.path() / "plain", "x");
    // The parent path is a regular file, so the log's folder cannot be made, and append must
    // swallow that failure.
    AgentLog underFile(folder.path() / "plain" / "agent.log", 10);
    EXPECT_NO_THROW(underFile.append("dropped"));
    fs::create_directory(folder.path() / "agent.log");
    AgentLog atFolder(folder.path() / "agent.log", 10);
    EXPECT_NO_THROW(atFolder.append("dropped"));
    // The folder standing at the log's path is still there: the failed append did not remove it to
    // make room.
    EXPECT_TRUE(fs::is_directory(folder.path() / "agent.log"));
}

// A FIFO or link planted in place of the log neither holds the caller up nor receives the line.
TEST(AgentLog, WritesOnlyARegularFile)
{
    TestSupport::TemporaryDirectory folder;
    AgentLog log(folder.path() / "agent.log", 10);
    fs::path target = folder.path() / "target";
    TestSupport::writeFile(target, "");
    // A FIFO with no reader: an append that opened it and waited for a reader would never return,
    // so reaching the next line shows it does not.
    ASSERT_EQ(::mkfifo(log.url.c_str(), 0600), 0);
    log.append("dropped");
    fs::remove(log.url);
    fs::create_symlink(target, log.url);
    log.append("dropped");
    // The link's target is still empty, so the line was not written through the link.
    EXPECT_EQ(fs::file_size(target), 0u);
}

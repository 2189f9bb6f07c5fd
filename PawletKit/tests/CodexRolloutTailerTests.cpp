/*
 * Tests CodexRolloutTailer against a temporary sessions tree with a fixed clock and calendar. Each
 * record that line() writes carries an integer marker as its timestamp, so markers() of a poll's
 * events shows which lines were read and in what order. The cases cover session ids taken from
 * file names and day folders under a zone offset. They also cover replay at start and for files
 * found later, the two-hour rest, growth, truncation, overlong lines, files renamed over a
 * transcript, local midnight, and paths that are not regular files.
 */
#include "PawletKit/CodexRolloutTailer.hpp"

#include "TestSupport.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace PawletKit;
using TestSupport::appendFile;
using TestSupport::writeFile;
namespace fs = std::filesystem;

namespace {

// 2026-03-07T12:00:00Z
constexpr double noon = 1772884800;

// A record whose event carries `marker` as its time, so the events name the lines they came from.
std::string line(int marker, size_t padding = 0)
{
    // The marker is a bare number under "timestamp", and padding lengthens the line by exactly
    // that many bytes, so line(m, p).size() is line(m).size() + p. The tests size lines to the
    // byte this way.
    return R"({"type":"event_msg","timestamp":)" + std::to_string(marker) + R"(,"pad":")" + std::string(padding, 'p')
        + R"(","payload":{"type":"task_started"}})" + "\n";
}

// Reads the marker back from each event's ts, cut to an int.
std::vector<int> markers(std::vector<SpoolEvent> const& events)
{
    std::vector<int> result;
    for (auto const& event : events)
        result.push_back(static_cast<int>(event.ts));
    return result;
}

// Sets both the access and the modification time to the same whole second, following a link at the
// path (flags 0).
void setModificationTime(fs::path const& path, double epochSeconds)
{
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(epochSeconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A sessions folder inside a fresh temporary folder, with today as the day folder that noon falls
// in at offset 0.
class Follower : public ::testing::Test {
protected:
    TestSupport::TemporaryDirectory temporary;
    fs::path base = temporary.path() / "sessions";
    fs::path today = base / "2026" / "03" / "07";

    // The tailer's own clock always answers noon; the times a test cares about are passed to start
    // and poll instead. zoneOffset is in seconds east of UTC, as in the midnight test's 2 * 3600.
    std::unique_ptr<CodexRolloutTailer> makeTailer(CodexRolloutTailer::Config config = {}, int64_t zoneOffset = 0)
    {
        return std::make_unique<CodexRolloutTailer>(base, config, CodexRolloutTailer::fixedOffsetCalendar(zoneOffset),
            [] { return Date::fromSeconds(noon); });
    }
    // A file as it stands when the follower starts: written shortly before `noon` unless said otherwise.
    static void writeBeforeStart(fs::path const& path, std::string const& bytes, double modified = noon - 60)
    {
        writeFile(path, bytes);
        setModificationTime(path, modified);
    }
    static std::vector<SpoolEvent> poll(CodexRolloutTailer& tailer, double t) { return tailer.poll(Date::fromSeconds(t)); }
};

}

// The id is the text between "rollout-" and ".jsonl", cut down to a trailing UUID when one stands
// there in either letter case. A near-miss, such as a non-hex digit or an x in place of a dash,
// keeps the whole text. A byte that is not valid UTF-8 is replaced rather than copied into the id.
TEST(CodexRolloutTailerNames, SessionIdFromFileName)
{
    struct Case {
        char const* fileName;
        char const* expected;
    };
    Case const cases[] = {
        { "rollout-abc-0194a1b2-c3d4-e5f6-a7b8-c9d0e1f2a3b4.jsonl", "codex:0194a1b2-c3d4-e5f6-a7b8-c9d0e1f2a3b4" },
        { "rollout-2026-03-07T10-00-00-0194A1B2-C3D4-E5F6-A7B8-C9D0E1F2A3B4.jsonl", "codex:0194A1B2-C3D4-E5F6-A7B8-C9D0E1F2A3B4" },
        { "rollout-0194a1b2-c3d4-e5f6-a7b8-c9d0e1f2a3b4.jsonl", "codex:0194a1b2-c3d4-e5f6-a7b8-c9d0e1f2a3b4" },
        { "rollout-abc-0194a1b2-c3d4-e5f6-a7b8-c9d0e1f2a3bg.jsonl", "codex:abc-0194a1b2-c3d4-e5f6-a7b8-c9d0e1f2a3bg" },
        { "rollout-abc-0194a1b2xc3d4-e5f6-a7b8-c9d0e1f2a3b4.jsonl", "codex:abc-0194a1b2xc3d4-e5f6-a7b8-c9d0e1f2a3b4" },
        { "rollout-abc.jsonl", "codex:abc" },
        { "rollout-test.jsonl", "codex:test" },
        { "rollout-.jsonl", "codex:" },
        { "rollout-bad-\xff.jsonl", "codex:bad-\xef\xbf\xbd" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(CodexRolloutTailer::sessionId(c.fileName), c.expected) << c.fileName;
}

TEST(CodexRolloutTailerNames, DayFolderFollowsTheZone)
{
    CodexRolloutTailer utc("/s", {}, CodexRolloutTailer::fixedOffsetCalendar(0), Date::now);
    CodexRolloutTailer east("/s", {}, CodexRolloutTailer::fixedOffsetCalendar(2 * 3600), Date::now);
    CodexRolloutTailer west("/s", {}, CodexRolloutTailer::fixedOffsetCalendar(-13 * 3600), Date::now);
    CodexRolloutTailer broken(
        "/s", {}, [](double) { return std::nullopt; }, Date::now);
    Date const lateEvening = Date::fromSeconds(noon + 10.5 * 3600); // 22:30 UTC
    EXPECT_EQ(utc.dayDirectory(lateEvening), "/s/2026/03/07");
    // Two hours east, 22:30 UTC is already past local midnight, so the next day's folder is
    // chosen.
    EXPECT_EQ(east.dayDirectory(lateEvening), "/s/2026/03/08");
    EXPECT_EQ(west.dayDirectory(lateEvening), "/s/2026/03/07");
    // Thirteen hours west, noon UTC is still 23:00 on the evening before, locally.
    EXPECT_EQ(west.dayDirectory(Date::fromSeconds(noon)), "/s/2026/03/06");
    EXPECT_EQ(utc.dayDirectory(Date::fromSeconds(0)), "/s/1970/01/01");
    EXPECT_EQ(broken.dayDirectory(lateEvening), "/s/0000/00/00");
}

TEST_F(Follower, StatusTextAndCounters)
{
    auto tailer = makeTailer();
    EXPECT_EQ(tailer->statusText(), "0 files tracked (0 dormant), 0 bytes read, 0 events (last never), 0 dropped lines");
    writeBeforeStart(today / "rollout-a.jsonl", line(1) + "garbage\n" + line(2));
    // Modified 30 days before noon: it rests from the start and is never read.
    writeBeforeStart(base / "2020" / "01" / "01" / "rollout-old.jsonl", line(3), noon - 86400 * 30);
    tailer->start(Date::fromSeconds(noon));
    // "garbage" is not a record, so it counts as one dropped line, while the records on either
    // side of it still come through.
    auto events = poll(*tailer, noon + 0.4);
    EXPECT_EQ(markers(events), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(events[0].sid, "codex:a");
    EXPECT_EQ(tailer->trackedPaths(), (std::vector<std::string> { (today / "rollout-a.jsonl").string() }));
    auto const size = fs::file_size(today / "rollout-a.jsonl");
    // The day's file is the one tracked, and the old file is counted apart from it as resting. The
    // last-event time shows in whole seconds, so noon + 0.4 prints as noon.
    EXPECT_EQ(tailer->statusText(),
        "1 files tracked (1 dormant), " + std::to_string(size) + " bytes read, 2 events (last 1772884800), 1 dropped lines");
    EXPECT_EQ(tailer->lastEventAt(), Date::fromSeconds(noon + 0.4));
}

TEST_F(Follower, PassesAreSpacedByThePollInterval)
{
    fs::create_directories(today);
    auto tailer = makeTailer();
    tailer->start(Date::fromSeconds(noon));
    EXPECT_TRUE(poll(*tailer, noon).empty());
    writeFile(today / "rollout-a.jsonl", line(1));
    // Half a second after the last pass is too soon for another one, so the new file is neither
    // found nor read.
    EXPECT_TRUE(poll(*tailer, noon + 0.5).empty());
    EXPECT_EQ(tailer->bytesRead(), 0);
    EXPECT_EQ(tailer->trackedFileCount(), 0u);
    // A full second on, the pass runs: it finds the file and reads it whole, because it is small
    // and new.
    EXPECT_EQ(markers(poll(*tailer, noon + 1.0)), (std::vector<int> { 1 }));
    appendFile(today / "rollout-a.jsonl", line(2));
    // A clock that went back always gives a pass.
    EXPECT_EQ(markers(poll(*tailer, noon - 60)), (std::vector<int> { 2 }));
}

TEST_F(Follower, StartReplaysRecentTailsAndLeavesOldFilesDormant)
{
    // 1 MiB of 128-byte lines, modified 10 minutes ago: only the last 256 KiB come back, from the
    // first line that starts inside them.
    std::string big;
    int count = 0;
    // Every line is padded to exactly 128 bytes, so 8192 lines make exactly 1 MiB, and the line
    // with marker n starts at byte 128 × (n − 1000).
    while (big.size() < 1024 * 1024)
        big += line(1000 + count++, 128 - line(1000).size());
    writeBeforeStart(today / "rollout-big.jsonl", big, noon - 600);
    // 100 KiB, 10 minutes ago: all of it.
    std::string medium;
    for (int i = 0; medium.size() < 100 * 1024; ++i)
        medium += line(5000 + i, 100);
    writeBeforeStart(today / "rollout-medium.jsonl", medium, noon - 600);
    // Three hours ago: open at its end, dormant after the first pass.
    writeBeforeStart(today / "rollout-quiet.jsonl", line(7), noon - 3 * 3600);
    // Seven hours ago: dormant at once.
    writeBeforeStart(today / "rollout-stale.jsonl", line(8), noon - 7 * 3600);
    // Modified in the future: open at its end.
    writeBeforeStart(today / "rollout-future.jsonl", line(9), noon + 3600);
    // Empty and recent: everything appended later is read.
    writeBeforeStart(today / "rollout-empty.jsonl", "");
    // Any three-level layout is scanned at start.
    writeBeforeStart(base / "x" / "y" / "z" / "rollout-elsewhere.jsonl", line(10));
    writeBeforeStart(base / "x" / "y" / "z" / "notes.jsonl", line(11));

    auto tailer = makeTailer();
    tailer->start(Date::fromSeconds(noon));
    EXPECT_TRUE(tailer->started());
    // Seven rollout files exist: the stale one rests from the start and the other six are tracked.
    // notes.jsonl is not a rollout file at all.
    EXPECT_EQ(tailer->trackedFileCount(), 6u);
    EXPECT_EQ(tailer->dormantFileCount(), 1u);
    // Start only positions each file; nothing is read until the first poll.
    EXPECT_EQ(tailer->bytesRead(), 0);

    auto events = poll(*tailer, noon);
    size_t const tailStart = big.size() - 262144;
    // Here tailStart is 786432, itself the start of a line, yet firstWhole is 786560 and the first
    // marker is 7145. The line that begins exactly at the cut is skipped, even though its bytes
    // count in bytesRead.
    size_t const firstWhole = big.find('\n', tailStart) + 1;
    int const firstMarker = 1000 + static_cast<int>(firstWhole / 128);
    std::vector<int> expected;
    for (int marker = firstMarker; marker < 1000 + count; ++marker)
        expected.push_back(marker);
    // Every medium line has the same length, so their number is medium.size() divided by one
    // line's size, and all of them come back, after the big file's tail.
    for (int i = 0; 5000 + i < 5000 + static_cast<int>(medium.size() / line(5000, 100).size()); ++i)
        expected.push_back(5000 + i);
    // The file in the other three-level folder comes last, since passes go in path order and the
    // year folder sorts before x.
    expected.push_back(10);
    EXPECT_EQ(markers(events), expected);
    EXPECT_EQ(tailer->bytesRead(), static_cast<int64_t>(262144 + medium.size() + line(10).size()));
    // After this pass the quiet file rests as well: five files are tracked and two rest.
    EXPECT_EQ(tailer->trackedFileCount(), 5u);
    EXPECT_EQ(tailer->dormantFileCount(), 2u);

    appendFile(today / "rollout-quiet.jsonl", line(17));
    appendFile(today / "rollout-future.jsonl", line(19));
    appendFile(today / "rollout-empty.jsonl", line(20));
    // The order is path order, not the order of the appends: empty, then future, then quiet.
    // Growth woke the quiet file.
    EXPECT_EQ(markers(poll(*tailer, noon + 1)), (std::vector<int> { 20, 19, 17 }));
    EXPECT_EQ(tailer->dormantFileCount(), 1u);

    // The replayed tail is old content: the big file has been idle since its modification time.
    auto const bigPath = (today / "rollout-big.jsonl").string();
    // This is 7201 seconds after the big and medium files' modification time. Their replayed tails
    // count as old content, so both rest, while the empty file, which grew at noon + 1, is still
    // tracked.
    poll(*tailer, noon - 600 + 7200 + 1);
    auto paths = tailer->trackedPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), bigPath), 0);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), (today / "rollout-medium.jsonl").string()), 0);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), (today / "rollout-empty.jsonl").string()), 1);
}

TEST_F(Follower, FilesFoundAfterStartAreReplayedOnlyWhenSmall)
{
    fs::create_directories(today);
    auto tailer = makeTailer();
    tailer->start(Date::fromSeconds(noon));
    std::string small;
    // Marker 600 comes first because the previous day's folder is searched too, and it sorts
    // before today's.
    std::vector<int> expected { 600 };
    for (int i = 1000; small.size() < 100 * 1024; ++i) {
        small += line(i, 100);
        expected.push_back(i);
    }
    std::string large;
    for (int i = 1000; large.size() < 300 * 1024; ++i)
        large += line(i, 100);
    writeFile(today / "rollout-small.jsonl", small);
    writeFile(today / "rollout-large.jsonl", large);
    writeFile(base / "2026" / "03" / "06" / "rollout-yesterday.jsonl", line(600));
    writeFile(base / "2026" / "03" / "05" / "rollout-older.jsonl", line(700));
    EXPECT_EQ(markers(poll(*tailer, noon)), expected);
    // Three files are tracked: the previous day's, the small one, and the large one opened at its
    // end without replay. The folder two days back is never searched.
    EXPECT_EQ(tailer->trackedFileCount(), 3u);
    appendFile(today / "rollout-large.jsonl", line(800));
    appendFile(base / "2026" / "03" / "05" / "rollout-older.jsonl", line(701));
    // Only the large file's new line comes through; the older file's growth goes unseen.
    EXPECT_EQ(markers(poll(*tailer, noon + 1)), (std::vector<int> { 800 }));
}

TEST_F(Follower, MissingSessionsFolderAtStart)
{
    auto tailer = makeTailer();
    // Whether the sessions folder exists is asked on each call, not fixed at start.
    EXPECT_FALSE(tailer->isAvailable());
    tailer->start(Date::fromSeconds(noon));
    EXPECT_TRUE(tailer->started());
    EXPECT_TRUE(poll(*tailer, noon).empty());
    writeFile(today / "rollout-a.jsonl", line(1));
    writeFile(base / "2026" / "02" / "01" / "rollout-b.jsonl", line(2));
    EXPECT_TRUE(tailer->isAvailable());
    // The folder that appeared after start is picked up, but a file in a much older day folder is
    // not.
    EXPECT_EQ(markers(poll(*tailer, noon + 1)), (std::vector<int> { 1 }));
    EXPECT_EQ(tailer->trackedFileCount(), 1u);
}

TEST_F(Follower, GrowingDormantWakingAndDeleted)
{
    fs::path const path = today / "rollout-a.jsonl";
    writeBeforeStart(path, line(1));
    auto tailer = makeTailer();
    tailer->start(Date::fromSeconds(noon));
    EXPECT_EQ(markers(poll(*tailer, noon)), (std::vector<int> { 1 }));
    appendFile(path, line(2) + line(3));
    EXPECT_EQ(markers(poll(*tailer, noon + 10)), (std::vector<int> { 2, 3 }));
    // Idle for longer than two hours: closed and remembered.
    EXPECT_TRUE(poll(*tailer, noon + 10 + 7201).empty());
    EXPECT_EQ(tailer->trackedFileCount(), 0u);
    EXPECT_EQ(tailer->dormantFileCount(), 1u);
    EXPECT_TRUE(poll(*tailer, noon + 10 + 7300).empty());
    EXPECT_EQ(tailer->dormantFileCount(), 1u);
    // Growth wakes it where it was left.
    appendFile(path, line(4));
    EXPECT_EQ(markers(poll(*tailer, noon + 10 + 7400)), (std::vector<int> { 4 }));
    EXPECT_EQ(tailer->trackedFileCount(), 1u);
    EXPECT_EQ(tailer->dormantFileCount(), 0u);
    // A dormant file that shrank is followed from its new end.
    EXPECT_TRUE(poll(*tailer, noon + 20000).empty());
    EXPECT_EQ(tailer->dormantFileCount(), 1u);
    // Cut back to a single line, shorter than what was already read.
    fs::resize_file(path, line(1).size());
    EXPECT_TRUE(poll(*tailer, noon + 20001).empty());
    appendFile(path, line(5));
    EXPECT_EQ(markers(poll(*tailer, noon + 20002)), (std::vector<int> { 5 }));
    // A deleted dormant file is forgotten.
    EXPECT_TRUE(poll(*tailer, noon + 30000).empty());
    EXPECT_EQ(tailer->dormantFileCount(), 1u);
    fs::remove(path);
    // Once removed, the file is no longer tracked or counted as resting.
    EXPECT_TRUE(poll(*tailer, noon + 30001).empty());
    EXPECT_EQ(tailer->dormantFileCount(), 0u);
    EXPECT_EQ(tailer->trackedFileCount(), 0u);
}

TEST_F(Follower, PartialLastLineIsEmittedWholeOnceComplete)
{
    fs::path const path = today / "rollout-a.jsonl";
    writeBeforeStart(path, "");
    auto tailer = makeTailer();
    tailer->start(Date::fromSeconds(noon));
    std::string const second = line(2);
    appendFile(path, line(1) + second.substr(0, 20));
    EXPECT_EQ(markers(poll(*tailer, noon)), (std::vector<int> { 1 }));
    EXPECT_TRUE(poll(*tailer, noon + 1).empty());
    appendFile(path, second.substr(20, second.size() - 21));
    EXPECT_TRUE(poll(*tailer, noon + 2).empty());
    // The empty lines in between are skipped without being counted as dropped.
    appendFile(path, "\n\n\n" + line(3));
    EXPECT_EQ(markers(poll(*tailer, noon + 3)), (std::vector<int> { 2, 3 }));
    EXPECT_EQ(tailer->droppedLines(), 0);
}

TEST_F(Follower, OverlongLineIsDroppedOnceAndSkippedAcrossPasses)
{
    CodexRolloutTailer::Config config;
    config.maxLineBytes = 1000;
    fs::path const path = today / "rollout-a.jsonl";
    writeBeforeStart(path, "");
    auto tailer = makeTailer(config);
    tailer->start(Date::fromSeconds(noon));
    appendFile(path, line(1) + std::string(2500, 'x'));
    EXPECT_EQ(markers(poll(*tailer, noon)), (std::vector<int> { 1 }));
    EXPECT_EQ(tailer->droppedLines(), 0);
    EXPECT_TRUE(poll(*tailer, noon + 1).empty());
    // On the next pass they pass the limit and count as one dropped line, once.
    EXPECT_EQ(tailer->droppedLines(), 1);
    appendFile(path, std::string(200, 'x') + "\n" + line(2));
    EXPECT_TRUE(poll(*tailer, noon + 2).empty());
    EXPECT_EQ(markers(poll(*tailer, noon + 3)), (std::vector<int> { 2 }));
    EXPECT_EQ(tailer->droppedLines(), 1);
    // A whole line of exactly the limit without its break is overlong too; one just below is not.
    std::string const fits = line(3, 1000 - line(3).size());
    // 999 bytes of text plus the line feed, which is just under the limit, so it is read.
    ASSERT_EQ(fits.size(), 1000u);
    appendFile(path, fits);
    EXPECT_EQ(markers(poll(*tailer, noon + 4)), (std::vector<int> { 3 }));
    std::string const tooLong = line(4, 1001 - line(4).size());
    appendFile(path, tooLong + line(5));
    EXPECT_TRUE(poll(*tailer, noon + 5).empty());
    EXPECT_EQ(tailer->droppedLines(), 2);
    EXPECT_EQ(markers(poll(*tailer, noon + 6)), (std::vector<int> { 5 }));
}

// A copy renamed over the transcript that is not shorter than what was read holds the line being
// skipped as well: its rest is still skipped, not read as a line of its own.
TEST_F(Follower, ACopyRenamedOverALineBeingSkippedGoesOnSkippingIt)
{
    CodexRolloutTailer::Config config;
    config.maxLineBytes = 1000;
    std::string const begun = line(1) + std::string(2500, 'x');
    struct Case {
        char const* name;
        std::string copy;
    } const cases[] = {
        { "exactly what was read", begun.substr(0, line(1).size() + 1000) },
        { "with more of the line", begun + std::string(300, 'x') },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TemporaryDirectory folder;
        fs::path const day = folder.path() / "2026" / "03" / "07";
        fs::path const path = day / "rollout-a.jsonl";
        writeBeforeStart(path, "");
        CodexRolloutTailer tailer(folder.path(), config, CodexRolloutTailer::fixedOffsetCalendar(0), [] { return Date::fromSeconds(noon); });
        tailer.start(Date::fromSeconds(noon));
        appendFile(path, begun);
        EXPECT_EQ(markers(poll(tailer, noon)), (std::vector<int> { 1 }));
        EXPECT_TRUE(poll(tailer, noon + 1).empty());
        ASSERT_EQ(tailer.droppedLines(), 1);
        writeFile(day / ".rollout-a.tmp", c.copy);
        fs::rename(day / ".rollout-a.tmp", path);
        // The copy is not shorter than what was read, so reading goes on at the same offset and
        // still skips.
        EXPECT_TRUE(poll(tailer, noon + 2).empty());
        appendFile(path, std::string(200, 'x') + "\n" + line(2));
        std::vector<int> seen;
        // Four passes, one second apart, give both the end of the skip and the next line time to
        // come through.
        for (double t = noon + 3; t < noon + 7; ++t)
            for (int marker : markers(poll(tailer, t)))
                seen.push_back(marker);
        EXPECT_EQ(seen, (std::vector<int> { 2 }));
        EXPECT_EQ(tailer.droppedLines(), 1);
    }
}

TEST_F(Follower, TruncatedFileIsFollowedFromItsNewSize)
{
    fs::path const path = today / "rollout-a.jsonl";
    writeBeforeStart(path, line(1) + line(2));
    auto tailer = makeTailer();
    tailer->start(Date::fromSeconds(noon));
    EXPECT_EQ(markers(poll(*tailer, noon)), (std::vector<int> { 1, 2 }));
    fs::resize_file(path, line(1).size());
    // The file is now shorter than the offset, so reading goes on from its new end and nothing is
    // read again.
    EXPECT_TRUE(poll(*tailer, noon + 1).empty());
    appendFile(path, line(3));
    EXPECT_EQ(markers(poll(*tailer, noon + 2)), (std::vector<int> { 3 }));
}

TEST_F(Follower, EventsComeInPathOrder)
{
    // b is written before a, yet a's events come first.
    writeBeforeStart(today / "rollout-b.jsonl", "");
    writeBeforeStart(today / "rollout-a.jsonl", "");
    auto tailer = makeTailer();
    tailer->start(Date::fromSeconds(noon));
    appendFile(today / "rollout-b.jsonl", line(20) + line(21));
    appendFile(today / "rollout-a.jsonl", line(10) + line(11));
    auto events = poll(*tailer, noon);
    EXPECT_EQ(markers(events), (std::vector<int> { 10, 11, 20, 21 }));
    EXPECT_EQ(events[0].sid, "codex:a");
    EXPECT_EQ(events[2].sid, "codex:b");
}

TEST_F(Follower, MidnightMovesDiscoveryToTheNewDayFolder)
{
    // Two hours east of UTC: 21:59:30 UTC is 23:59:30 local on the 7th.
    double const beforeMidnight = noon + 9 * 3600 + 59 * 60 + 30;
    fs::path const day7 = base / "2026" / "03" / "07";
    fs::path const day8 = base / "2026" / "03" / "08";
    fs::path const day9 = base / "2026" / "03" / "09";
    writeBeforeStart(day7 / "rollout-evening.jsonl", "", beforeMidnight - 60);
    auto tailer = makeTailer({}, 2 * 3600);
    tailer->start(Date::fromSeconds(beforeMidnight));
    writeFile(day8 / "rollout-early.jsonl", line(1));
    // Before local midnight the next day's folder is not searched yet.
    EXPECT_TRUE(poll(*tailer, beforeMidnight).empty());
    appendFile(day7 / "rollout-evening.jsonl", line(2));
    writeFile(day7 / "rollout-late.jsonl", line(3));
    // A minute later it is past local midnight, and both the day that just ended and the new one
    // are searched, the older first.
    EXPECT_EQ(markers(poll(*tailer, beforeMidnight + 60)), (std::vector<int> { 2, 3, 1 }));
    // A day later only the 8th and the 9th are searched.
    writeFile(day7 / "rollout-too-late.jsonl", line(4));
    writeFile(day9 / "rollout-next.jsonl", line(5));
    appendFile(day7 / "rollout-evening.jsonl", line(6));
    // The evening file was already being followed, so it is still read even though its folder is
    // no longer searched for new files.
    EXPECT_EQ(markers(poll(*tailer, beforeMidnight + 86400 + 60)), (std::vector<int> { 6, 5 }));
}

// Editors, sync tools and restores write a transcript anew and rename it over the old one: the same
// path names a new file. A transcript is one session's and its writer only appends, so the new file
// is read on from where reading stood, or from its end when it is shorter, whatever it holds: no
// record counts twice and none written after that point is lost. A file cut back in place is read
// on from its new end too, and neither way takes the next record for the rest of an over-long line
// that was being skipped.
TEST_F(Follower, AFileRenamedOverTheTranscriptIsReadOnlyPastWhatWasRead)
{
    std::string const records = line(1) + line(2) + line(3) + line(4) + line(5);
    std::string large;
    for (int i = 100; large.size() <= 300 * 1024; ++i)
        large += line(i, 100);
    // More than the line cap without a line break: dropped, and its rest is being skipped.
    std::string const overlong(static_cast<size_t>(CodexRolloutTailer::Config {}.maxLineBytes) + 1, 'x');
    enum class How { renamedOver,
        rewrittenInPlace };
    struct Case {
        char const* name;
        std::string grown;
        How how;
        std::string replacement;
        std::vector<int> expected;
    } const cases[] = {
        { "the same records", "", How::renamedOver, records, {} },
        { "one record appended", "", How::renamedOver, records + line(6), { 6 } },
        { "the first record changed, one appended", "", How::renamedOver, line(9) + line(2) + line(3) + line(4) + line(5) + line(6), { 6 } },
        { "other records, shorter than what was read", "", How::renamedOver, line(10) + line(11), {} },
        { "shorter than what was read", "", How::renamedOver, line(1) + line(2), {} },
        { "an over-long line, renamed over without it", overlong, How::renamedOver, records, {} },
        { "an over-long line, truncated away in place", overlong, How::rewrittenInPlace, records, {} },
    };
    // Each case runs twice: once while the file is followed, and once after it has rested.
    for (bool const resting : { false, true }) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (resting ? ", while the file rests" : ""));
            TestSupport::TemporaryDirectory folder;
            fs::path const day = folder.path() / "2026" / "03" / "07";
            fs::path const path = day / "rollout-a.jsonl";
            writeBeforeStart(path, records);
            CodexRolloutTailer tailer(folder.path(), {}, CodexRolloutTailer::fixedOffsetCalendar(0), [] { return Date::fromSeconds(noon); });
            tailer.start(Date::fromSeconds(noon));
            ASSERT_EQ(markers(poll(tailer, noon)), (std::vector<int> { 1, 2, 3, 4, 5 }));
            double t = noon + 1;
            int64_t const dropped = c.grown.empty() ? 0 : 1;
            if (!c.grown.empty()) {
                appendFile(path, c.grown);
                EXPECT_TRUE(poll(tailer, t).empty());
                t += 1;
                EXPECT_TRUE(poll(tailer, t).empty());
                ASSERT_EQ(tailer.droppedLines(), dropped);
            }
            if (resting) {
                // noon + 8000 is more than two hours after the last growth.
                t = noon + 8000;
                EXPECT_TRUE(poll(tailer, t).empty());
                ASSERT_EQ(tailer.dormantFileCount(), 1u);
            }
            if (c.how == How::renamedOver) {
                // Made before the old one goes, so the file system cannot hand the new file the old inode.
                writeFile(day / ".rollout-a.tmp", c.replacement);
                fs::rename(day / ".rollout-a.tmp", path);
            } else {
                writeFile(path, c.replacement);
            }
            // A resting file is looked at again only once its size differs.
            bool const sameSize = c.replacement.size() == records.size() + c.grown.size();
            if (resting && sameSize)
                appendFile(path, line(8));
            auto expected = c.expected;
            if (resting && sameSize)
                expected.push_back(8);
            // In every case only records past the old offset come back: a longer file gives its
            // extra records, and a shorter one gives nothing.
            EXPECT_EQ(markers(poll(tailer, t + 1)), expected);
            // Followed on from there.
            appendFile(path, line(20));
            EXPECT_EQ(markers(poll(tailer, t + 2)), (std::vector<int> { 20 }));
            EXPECT_EQ(tailer.droppedLines(), dropped);
        }
    }
}

// The same, counted in events over a transcript's life: whether it was resting since before the
// follower started, rewritten with a record edited, or larger than a newly found file's replay.
TEST_F(Follower, ATranscriptReplacedByRenameCountsEachRecordOnce)
{
    auto records = [](int first, int last) {
        std::string bytes;
        for (int i = first; i <= last; ++i)
            bytes += line(i, 100);
        return bytes;
    };
    // Record 105 (or 1005) rewritten as 905 (or 9005): same length, other content.
    auto edited = [](std::string bytes, int from, int to) {
        std::string const old = line(from, 100), replacement = line(to, 100);
        bytes.replace(bytes.find(old), old.size(), replacement);
        return bytes;
    };
    std::string const five = records(1, 5), twenty = records(101, 120), large = records(1000, 1000 + 2600);
    ASSERT_GT(large.size(), 256u * 1024);
    enum class How { rename,
        append };
    struct Step {
        How how;
        std::string content;
        size_t events;
    };
    struct Case {
        char const* name;
        double writtenBeforeStart;
        std::string initial;
        size_t eventsAtStart;
        std::vector<Step> steps;
    };
    // Written an hour before start, the file over 256 KiB gives nothing at start. Its first step
    // changes a record without changing the size, and the second undoes that edit and adds one
    // record, which is the only one counted.
    Case const cases[] {
        { "last written 7 h before start, renamed over with one record more", 7 * 3600, five, 0,
            { { How::rename, five + line(6, 100), 1 }, { How::append, five + line(6, 100) + line(7, 100), 1 } } },
        { "last written 3 h before start, renamed over with one record more", 3 * 3600, five, 0,
            { { How::rename, five + line(6, 100), 1 }, { How::append, five + line(6, 100) + line(7, 100), 1 } } },
        { "20 records, renamed over with one edited, then one appended", 60, twenty, 20,
            { { How::rename, edited(twenty, 105, 905), 0 }, { How::append, edited(twenty, 105, 905) + line(121, 100), 1 } } },
        { "over 256 KiB, one record edited, then the edit undone and one more", 3600, large, 0,
            { { How::rename, edited(large, 1005, 9005), 0 }, { How::rename, large + line(7000, 100), 1 } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TemporaryDirectory folder;
        fs::path const day = folder.path() / "2026" / "03" / "07";
        fs::path const path = day / "rollout-a.jsonl";
        writeBeforeStart(path, c.initial, noon - c.writtenBeforeStart);
        CodexRolloutTailer tailer(folder.path(), {}, CodexRolloutTailer::fixedOffsetCalendar(0), [] { return Date::fromSeconds(noon); });
        tailer.start(Date::fromSeconds(noon));
        EXPECT_EQ(poll(tailer, noon).size(), c.eventsAtStart);
        double t = noon;
        for (auto const& step : c.steps) {
            t += 1;
            if (step.how == How::rename) {
                writeFile(day / ".rollout-a.tmp", step.content);
                fs::rename(day / ".rollout-a.tmp", path);
            } else {
                // An append step writes only the bytes past the file's current size.
                appendFile(path, step.content.substr(TestSupport::readFile(path).size()));
            }
            // &step - c.steps.data() is the index of the step.
            EXPECT_EQ(poll(tailer, t).size(), step.events) << "after step " << (&step - c.steps.data());
        }
        EXPECT_EQ(tailer.droppedLines(), 0);
    }
}

// Files found after start: up to exactly 256 KiB they are read whole, past it only from their end.
TEST_F(Follower, NewFileReplayStopsAtExactly256KiB)
{
    // Adds lines padded by 1000 bytes while one more, plus a plain final line, still fit in the
    // total. It then pads the final line so the whole comes to exactly total bytes.
    auto linesOfSize = [](size_t total) {
        std::string bytes;
        int marker = 1;
        while (bytes.size() + line(marker, 1000).size() + line(marker + 1).size() <= total)
            bytes += line(marker++, 1000);
        return bytes + line(marker, total - bytes.size() - line(marker).size());
    };
    struct Case {
        size_t size;
        bool replayed;
    } const cases[] = { { 262144, true }, { 262145, false } };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.size);
        TestSupport::TemporaryDirectory folder;
        fs::path const day = folder.path() / "2026" / "03" / "07";
        fs::create_directories(day);
        CodexRolloutTailer tailer(folder.path(), {}, CodexRolloutTailer::fixedOffsetCalendar(0), [] { return Date::fromSeconds(noon); });
        tailer.start(Date::fromSeconds(noon));
        std::string const bytes = linesOfSize(c.size);
        ASSERT_EQ(bytes.size(), c.size);
        writeFile(day / "rollout-a.jsonl", bytes);
        EXPECT_EQ(poll(tailer, noon).empty(), !c.replayed);
        // The file is tracked either way; when it is too large it is followed from its end.
        EXPECT_EQ(tailer.trackedFileCount(), 1u);
    }
}

// An open file rests after two hours without growth, not before.
TEST_F(Follower, AFileRestsAfterTwoHoursWithoutGrowth)
{
    fs::create_directories(today);
    auto tailer = makeTailer();
    tailer->start(Date::fromSeconds(noon));
    writeFile(today / "rollout-a.jsonl", line(1));
    EXPECT_EQ(markers(poll(*tailer, noon)), (std::vector<int> { 1 }));
    // Exactly 7200 seconds without growth is not yet a rest; 7201 is.
    EXPECT_TRUE(poll(*tailer, noon + 7200).empty());
    EXPECT_EQ(tailer->trackedFileCount(), 1u);
    EXPECT_TRUE(poll(*tailer, noon + 7201).empty());
    EXPECT_EQ(tailer->trackedFileCount(), 0u);
    EXPECT_EQ(tailer->dormantFileCount(), 1u);
}

TEST_F(Follower, PathsThatAreNoRegularFilesAreLeftAlone)
{
    fs::create_directories(today);
    ASSERT_EQ(mkfifo((today / "rollout-fifo.jsonl").c_str(), 0600), 0);
    // A folder whose name looks like a transcript's.
    fs::create_directories(today / "rollout-folder.jsonl");
    auto tailer = makeTailer();
    tailer->start(Date::fromSeconds(noon));
    writeFile(today / "rollout-real.jsonl", line(1));
    // Opening the FIFO for reading would wait for a writer that never comes.
    EXPECT_EQ(markers(poll(*tailer, noon)), (std::vector<int> { 1 }));
    // Only the real file is tracked; the FIFO and the folder are passed over.
    EXPECT_EQ(tailer->trackedFileCount(), 1u);
}

/*
 * Checks SpriteDirectoryWriter::forEach. With several threads and no Qt application object it
 * throws before running any job. On a single thread, or with an application object present, it
 * runs each index exactly once. Each test first asserts that no application object exists yet.
 */
#include "SpriteDirectoryWriter.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

using SpriteArt::SpriteDirectoryWriter;

namespace {

// How often each job ran.
std::vector<int> runCounts(int count, unsigned threads)
{
    // The counters are atomic because workers increment them concurrently; a job that ran twice
    // would show as 2.
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
    SpriteDirectoryWriter::forEach(count, threads, [&](int index) { ++runs[static_cast<std::size_t>(index)]; });
    std::vector<int> counts;
    for (auto const& run : runs)
        counts.push_back(run.load());
    return counts;
}

}

TEST(SpriteDirectoryWriter, RefusesWorkerThreadsBeforeTheApplicationObjectAndRunsNothing)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    std::atomic<int> runs { 0 };
    // The exception comes before any job runs, so the count stays at zero.
    EXPECT_THROW(SpriteDirectoryWriter::forEach(8, 4, [&](int) { ++runs; }), std::logic_error);
    EXPECT_EQ(runs.load(), 0);
}

TEST(SpriteDirectoryWriter, RunsEveryJobOnceOnTheCallingThreadAloneOrOnWorkersWithAnApplication)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(runCounts(5, 1), std::vector<int>(5, 1));
    int argc = 1;
    char name[] = "tests";
    char* argv[] = { name, nullptr };
    // The object is made only after the single-threaded run, which shows that one thread needs no
    // application object.
    QCoreApplication const application(argc, argv);
    EXPECT_EQ(runCounts(40, 4), std::vector<int>(40, 1));
}

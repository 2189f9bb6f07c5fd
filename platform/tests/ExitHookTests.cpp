/*
 * Death tests expect an ExitHook to pass the exit status to its work only when std::exit runs on
 * the thread holding the hook while the hook lives. Each case ends a child process, and its
 * standard error is searched for reportRun's line.
 */
#include "platform/ExitHook.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace {

void reportRun(int status)
{
    std::fprintf(stderr, "work ran with status %d\n", status);
}

}

TEST(ExitHook, RunsItsWorkWhenItsThreadEndsTheProcessWhileItLives)
{
    // The threadsafe style re-runs the test binary for each child, so the case that starts a
    // thread does not fork an already threaded process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        char const* name;
        std::function<void()> end;
        int status;
        bool runs;
    };
    Case const cases[] {
        { "exit while the hook lives", [] {
             Platform::ExitHook hook(reportRun);
             std::exit(3);
         },
            3, true },
        { "exit after the hook ended", [] {
             {
                 Platform::ExitHook hook(reportRun);
             }
             std::exit(4);
         },
            4, false },
        { "exit from another thread", [] {
             Platform::ExitHook hook(reportRun);
             std::thread([] { std::exit(5); }).join();
         },
            5, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const ran = "work ran with status " + std::to_string(c.status);
        if (c.runs)
            EXPECT_EXIT(c.end(), testing::ExitedWithCode(c.status), testing::HasSubstr(ran));
        else
            EXPECT_EXIT(c.end(), testing::ExitedWithCode(c.status), testing::Not(testing::HasSubstr("work ran")));
    }
}

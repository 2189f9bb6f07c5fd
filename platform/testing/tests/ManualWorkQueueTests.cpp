/*
 * Checks that ManualWorkQueue fires timers in due order while moving an attached clock, and that
 * async work waits for its turn, running after the firing that queued it.
 */
#include "platform/testing/ManualClock.hpp"
#include "platform/testing/ManualWorkQueue.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Platform;

TEST(ManualWorkQueue, TimersFireInTimeOrderMovingTheClockAndWorkWaitsForItsTurn)
{
    ManualClock clock(100, 10);
    ManualWorkQueue queue(&clock);
    std::vector<std::string> events;
    auto fast = queue.repeating(1, 1, [&] { events.push_back("fast@" + std::to_string(static_cast<int>(clock.monotonic()))); });
    auto slow = queue.repeating(2.5, 10, [&] {
        events.push_back("slow@" + std::to_string(static_cast<int>(clock.monotonic())));
        queue.async([&] { events.push_back("posted"); });
    });
    queue.async([&] { events.push_back("first"); });
    EXPECT_TRUE(events.empty());
    queue.advance(3);
    // fast fires at 1, 2 and 3 and slow at 2.5, so monotonic 10 reads 11, 12, 12 (12.5 truncated)
    // and 13; first was queued before any timer and runs ahead of them.
    EXPECT_EQ(events, (std::vector<std::string> { "first", "fast@11", "fast@12", "slow@12", "posted", "fast@13" }));
    EXPECT_EQ(clock.now(), 103);
    fast.reset();
    queue.advance(2);
    EXPECT_EQ(events.size(), 6u);
    EXPECT_EQ(queue.activeTimers(), 1u);
}

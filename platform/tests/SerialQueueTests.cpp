/*
 * Checks the serial queue's contract. Work added with async runs in submission order, one piece at
 * a time, on a thread other than the caller's. sync blocks until earlier work has run, and runs in
 * place when called from the queue's own thread. A repeating timer fires on the queue until its
 * handle is released. Destroying the queue waits for the running piece and discards work not yet
 * begun.
 */
#include "PawletKit/tests/TestSupport.hpp"
#include "platform/SerialQueue.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace Platform;

TEST(SerialQueue, WorkRunsInOrderOneAtATimeOnItsOwnThread)
{
    SerialQueue queue("test.order");
    std::vector<int> order;
    std::atomic<int> running { 0 };
    std::atomic<bool> overlapped { false };
    std::thread::id worker;
    for (int index = 0; index < 200; ++index)
        queue.async([&, index] {
            // The counter goes above one only if two pieces run at once. The flag records that
            // without failing inside the worker thread.
            if (++running > 1)
                overlapped = true;
            order.push_back(index);
            // Only the last piece's thread survives in this variable. The later check therefore
            // proves that piece ran off the test thread, not that every piece shared one thread.
            worker = std::this_thread::get_id();
            --running;
        });
    // sync waits for everything added before it.
    queue.sync([] {});
    // order is a plain vector written on the worker, so reading it here relies on the preceding
    // sync having ordered those writes before this thread.
    ASSERT_EQ(order.size(), 200u);
    for (int index = 0; index < 200; ++index)
        EXPECT_EQ(order[static_cast<size_t>(index)], index);
    EXPECT_FALSE(overlapped);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(SerialQueue, SyncAnswersFromManyThreadsAndRunsInPlaceOnTheQueueItself)
{
    SerialQueue queue("test.sync");
    int counter = 0;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([&] {
            for (int step = 0; step < 100; ++step)
                queue.sync([&] { ++counter; });
        });
    for (auto& thread : threads)
        thread.join();
    int seen = 0;
    // Reading counter through the queue orders the read after the writes made on it.
    queue.sync([&] { seen = counter; });
    EXPECT_EQ(seen, 400);

    std::promise<bool> nested;
    queue.async([&] {
        bool ran = false;
        // If this sync queued behind the piece that issues it, it would wait forever. The test
        // expects it to run at once on the queue, so isCurrent reports true.
        queue.sync([&] { ran = queue.isCurrent(); });
        nested.set_value(ran);
    });
    auto answer = nested.get_future();
    // The ten-second bound turns a deadlock into a test failure instead of a hung run.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "a sync from the queue itself must not wait for itself";
    EXPECT_TRUE(answer.get());
}

TEST(SerialQueue, ATimerRepeatsOnTheQueueUntilItsHandleIsDropped)
{
    SerialQueue queue("test.timer");
    std::atomic<int> beats { 0 };
    std::atomic<bool> offQueue { false };
    auto timer = queue.repeating(0.001, 0.005, [&] {
        if (!queue.isCurrent())
            offQueue = true;
        ++beats;
    });
    // eventually polls until five beats have arrived or its own limit passes, so the test does not
    // depend on exact timer timing.
    ASSERT_TRUE(TestSupport::eventually([&] { return beats.load() >= 5; }));
    // Releasing the handle is the only step this test takes to stop the timer.
    timer.reset();
    // Whatever was due has run once the queue has served a later piece of work.
    queue.sync([] {});
    int const stopped = beats.load();
    // Waiting 50 ms gives a timer that is still live many chances to fire, so the count must not
    // move.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(beats.load(), stopped);
    EXPECT_FALSE(offQueue);
}

TEST(SerialQueue, DestructionDropsWorkNotBegunAndWaitsForTheRunningPiece)
{
    std::atomic<bool> finished { false };
    std::atomic<bool> laterRan { false };
    // started guarantees the first piece is running before the queue leaves scope, so the second
    // piece has certainly not begun.
    std::promise<void> started;
    {
        SerialQueue queue("test.end");
        queue.async([&] {
            started.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
        queue.async([&] { laterRan = true; });
        // Leaving the scope right after this destroys the queue while the first piece is still in
        // its 50 ms sleep.
        started.get_future().wait();
    }
    EXPECT_TRUE(finished) << "the running piece finished before the queue was gone";
    EXPECT_FALSE(laterRan);
}

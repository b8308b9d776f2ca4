/*
 * Runs the timer classes with real delays of a few milliseconds and waits on Finished() instead of
 * sleeping for a guessed time. Results are read after that wait, once the handler can no longer be
 * adding to them. The last two tests work on the process-wide set of running timers through
 * StopAll and RunningCount, with timers to which the caller holds no reference.
 */
#include "Utils.TimerThread.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(TimerThreadTest, WaitThreadFiresOnceUnlessCancelled)
{
    std::atomic<int> fired{0};
    TRef<TWaitThread> quick = StartTimer<TWaitThread>(20, [&](TCustomTimerThread*) { ++fired; });
    // Adds 100 where the other timer adds 1, so the total of 1 shows which of the two fired.
    TRef<TWaitThread> cancelled = StartTimer<TWaitThread>(500, [&](TCustomTimerThread*) { fired += 100; });
    cancelled->Cancel();
    ASSERT_TRUE(WaitUntil([&] { return quick->Finished() && cancelled->Finished(); }));
    EXPECT_EQ(fired.load(), 1);
    cancelled->Cancel(); // harmless after the end
    quick->Cancel();
}

TEST(TimerThreadTest, CountdownTicksDownToZeroThenEnds)
{
    std::vector<int> seen;
    std::mutex m;
    TRef<TCountdownThread> t = StartTimer<TCountdownThread>(10, 25, [&](TCustomTimerThread* s) {
        std::lock_guard<std::mutex> g(m);
        seen.push_back(static_cast<TCountdownThread*>(s)->GetCountdown());
    }, true);
    ASSERT_TRUE(WaitUntil([&] { return t->Finished(); }));
    // Each tick takes off 10 ms: 25 becomes 15, then 5, and the next step stops at 0 instead of
    // going to -5.
    EXPECT_EQ(seen, (std::vector<int>{15, 5, 0}));

    std::atomic<int> calls{0};
    TRef<TCountdownThread> silent = StartTimer<TCountdownThread>(5, 12, [&](TCustomTimerThread*) { ++calls; }, false);
    ASSERT_TRUE(WaitUntil([&] { return silent->Finished(); }));
    // With the last argument false the handler is not called at all, though the count still runs
    // 12, 7, 2, 0.
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(silent->GetCountdown(), 0);
}

TEST(TimerThreadTest, DisablingAPeriodicTimerEndsIt)
{
    std::atomic<int> ticks{0};
    TRef<TTimerThread> t = StartTimer<TTimerThread>(5, [&](TCustomTimerThread*) { ++ticks; }, true);
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 2; }));
    t->SetEnabled(false);
    ASSERT_TRUE(WaitUntil([&] { return t->Finished(); }));
}

TEST(TimerThreadTest, StopAllEndsEveryTimerEvenUnreferenced)
{
    // A null handler is accepted. The 10 second period is far longer than StopAll's 3 second
    // limit, so this timer has to be woken, not waited out.
    StartTimer<TTimerThread>(10000, nullptr, true); // nobody keeps a reference
    StartTimer<TWaitThread>(10000, [](TCustomTimerThread*) { FAIL() << "must not fire"; });
    EXPECT_GE(TCustomTimerThread::RunningCount(), 2);
    EXPECT_TRUE(TCustomTimerThread::StopAll(3000));
    EXPECT_EQ(TCustomTimerThread::RunningCount(), 0);
}

TEST(TimerThreadTest, StopAllWhileTimersEndNeverTouchesAFreedTimer)
{
    // Timers that end at once or on their own (releasing their last reference) while StopAll
    // runs: the sanitizers catch a timer freed before its creator held it, or reached by StopAll
    // while it is being destroyed.
    for (int round = 0; round < 20; ++round) {
        // Delays of 0, 1 and 2 ms let some timers end before StopAll starts and others while it
        // runs.
        for (int i = 0; i < 20; ++i)
            StartTimer<TWaitThread>(i % 3, [](TCustomTimerThread*) {});
        EXPECT_TRUE(TCustomTimerThread::StopAll(3000));
    }
    EXPECT_EQ(TCustomTimerThread::RunningCount(), 0);
}

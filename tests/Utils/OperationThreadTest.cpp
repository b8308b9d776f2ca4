/*
 * Exercises a worker thread that runs queued operations one at a time, and the calls by which a
 * worker reaches the main thread. The operations write to a journal when they execute, complete,
 * fail and are freed, and the tests compare that record. The test body is the main thread and
 * waits with WaitUntil, which keeps serving calls from the worker; a plain blocking wait would
 * hold up an operation that cancels itself or reports progress. Whatever an operation refers to is
 * declared before the thread, so that it outlives it.
 */
#include "Pixaroon.Utils.OperationThread.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// A thread-safe record of what happened, in order.
class TJournal {
public:
    void Add(const std::string& AEntry)
    {
        std::lock_guard<std::mutex> g(FMutex);
        FEntries.push_back(AEntry);
    }
    std::vector<std::string> Entries()
    {
        std::lock_guard<std::mutex> g(FMutex);
        return FEntries;
    }
    bool Contains(const std::string& AEntry)
    {
        // Works on the copy from Entries and takes no lock itself: std::mutex is not recursive, so
        // locking here as well would deadlock.
        auto e = Entries();
        return std::find(e.begin(), e.end(), AEntry) != e.end();
    }
private:
    std::mutex FMutex;
    std::vector<std::string> FEntries;
};

// Records each stage of its life under its tag. The journal is held by reference and written even
// in the destructor, so it must outlive the operation.
class TTestOp : public TOperation {
public:
    TTestOp(TJournal& AJournal, std::string AName, std::function<int(TTestOp*)> ABody = nullptr)
        : FJournal(AJournal), FTag(std::move(AName)), FBody(std::move(ABody))
    {
        OnExecute = [this](TOperation*) { FJournal.Add(FTag + ":execute"); };
        OnComplete = [this](TOperation*, int ACode) { FJournal.Add(FTag + ":complete " + std::to_string(ACode)); };
        OnException = [this](TOperation*, const std::exception& E) {
            FJournal.Add(FTag + ":exception " + ExceptionMessage(E).toStdString());
        };
    }
    // This is the last entry of an operation, so a test that has seen it can rely on the earlier
    // ones being there.
    ~TTestOp() override { FJournal.Add(FTag + ":freed"); }
    TJournal& FJournal;
    std::string FTag;
protected:
    int DoExecute() override { return FBody ? FBody(this) : 0; }
private:
    std::function<int(TTestOp*)> FBody;
};

// Behaves like its base and differs only in type, which is what SendExclusiveCommand goes by.
class TOtherOp : public TTestOp {
    using TTestOp::TTestOp;
};

// Blocks its worker until released, so that later commands stay queued.
struct TGate {
    TEvent Entered, Release;
    std::function<int(TTestOp*)> Body()
    {
        return [this](TTestOp*) {
            Entered.SetEvent();
            Release.WaitFor(5000);
            return 0;
        };
    }
};

} // namespace

TEST(OperationThreadTest, RunsQueuedOperationsInOrderOneAtATime)
{
    TJournal j;
    std::atomic<int> running{0}, maxRunning{0};
    auto body = [&](TTestOp*) {
        maxRunning = std::max(maxRunning.load(), ++running);
        // Gives a second operation time to overlap, should the thread ever run two at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --running;
        return 7;
    };
    {
        TOperationThread<TOperation> thread;
        // The thread takes over the operations and frees them, as the freed entries show; the test
        // must not delete them.
        for (const char* n : {"a", "b", "c"})
            thread.SendCommand(new TTestOp(j, n, body));
        ASSERT_TRUE(WaitUntil([&] { return j.Contains("c:freed"); }));
    }
    EXPECT_EQ(maxRunning.load(), 1);
    EXPECT_EQ(j.Entries(), (std::vector<std::string>{"a:execute", "a:complete 7", "a:freed", "b:execute",
                                                     "b:complete 7", "b:freed", "c:execute", "c:complete 7",
                                                     "c:freed"}));
}

TEST(OperationThreadTest, FailingOperationCompletesWithMinusOneAndTheNextStillRuns)
{
    TJournal j;
    TOperationThread<TOperation> thread;
    // The return type is spelled out because a lambda that only throws would otherwise return
    // void. The failure is reported as code -1 first and as an exception after that, before the
    // operation is freed.
    thread.SendCommand(new TTestOp(j, "bad", [](TTestOp*) -> int { throw EConvertError(QStringLiteral("boom")); }));
    thread.SendCommand(new TTestOp(j, "good"));
    ASSERT_TRUE(WaitUntil([&] { return j.Contains("good:freed"); }));
    EXPECT_EQ(j.Entries(), (std::vector<std::string>{"bad:execute", "bad:complete -1", "bad:exception boom",
                                                     "bad:freed", "good:execute", "good:complete 0",
                                                     "good:freed"}));
}

TEST(OperationThreadTest, ExecuteOnTheMainThreadDoesNothing)
{
    TJournal j;
    TTestOp op(j, "main", [](TTestOp*) { return 5; });
    op.Cancel(); // runs its state change inline on the main thread
    op.Execute();
    // The body would have returned 5; 0 shows that it did not run.
    EXPECT_EQ(op.GetExitCode(), 0);
    // The cancel is still in force, since only a real start resets it.
    EXPECT_EQ(op.GetCancelStatus(), csEnough);
    EXPECT_FALSE(j.Contains("main:execute"));
}

TEST(OperationThreadTest, TwoStepCancelThenSilentAbort)
{
    TJournal j;
    std::vector<std::pair<TCancelStatus, bool>> seen; // status and event state at each step
    std::atomic<int> stateChanges{0};
    bool thirdRaised = false;
    bool wasCancelledBeforeCancel = true;
    {
        TOperationThread<TOperation> thread;
        // The first cancel gives csEnough, the second csAbort, and the third raises EAbort inside
        // the operation.
        auto* op = new TTestOp(j, "op", [&](TTestOp* self) {
            wasCancelledBeforeCancel = self->WasCancelled(); // the cancel before the start was reset
            for (int i = 0; i < 2; ++i) {
                self->Cancel();
                seen.emplace_back(self->GetCancelStatus(), self->CancelledEvent().IsSet());
            }
            try {
                self->Cancel();
            } catch (const EAbort&) {
                thirdRaised = true;
            }
            return self->WasCancelled() ? 1223 : 0;
        });
        // The cancels come from the worker, yet the handler must be called on the main thread.
        op->OnStateChange = [&](TOperation*, const QString&, const QString&, int) {
            EXPECT_TRUE(TMainThread::IsMainThread());
            ++stateChanges;
        };
        op->Cancel(); // before it runs
        // The cancel before the start has already been reported, so the count starts again for
        // those made during the run.
        stateChanges = 0;
        thread.SendCommand(op);
        ASSERT_TRUE(WaitUntil([&] { return j.Contains("op:freed"); }));
    }
    // These values were written by the worker and are read only after the block has destroyed the
    // thread, so they need no lock.
    EXPECT_FALSE(wasCancelledBeforeCancel);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(csEnough, true));
    EXPECT_EQ(seen[1], std::make_pair(csAbort, true));
    EXPECT_TRUE(thirdRaised);
    // Two reports for three cancels: the third raises without reporting a change.
    EXPECT_EQ(stateChanges.load(), 2);
    EXPECT_TRUE(j.Contains("op:complete 1223"));
}

TEST(OperationThreadTest, SendIfIdleAndSendExclusive)
{
    TJournal j;
    TGate gate;
    TOperationThread<TOperation> thread;
    ASSERT_TRUE(WaitUntil([&] { return thread.SendCommandIfIdle(new TTestOp(j, "idle")); }, 3000));
    ASSERT_TRUE(WaitUntil([&] { return j.Contains("idle:freed"); }));

    thread.SendCommand(new TTestOp(j, "gate", gate.Body()));
    // Once the gate is running, everything sent below stays in the queue.
    ASSERT_EQ(gate.Entered.WaitFor(5000), TWaitResult::wrSignaled);
    auto* refused = new TTestOp(j, "refused");
    EXPECT_FALSE(thread.SendCommandIfIdle(refused)); // busy: the command stays with us
    delete refused;

    thread.SendCommand(new TTestOp(j, "A1"));
    thread.SendCommand(new TTestOp(j, "B1"));
    thread.SendCommand(new TTestOp(j, "A2"));
    thread.SendCommand(new TOtherOp(j, "sub")); // a subclass is not replaced
    // Takes the place of the first queued operation of exactly the same type: A1 goes and A3
    // stands in its position, while A2 stays. The replaced one is freed before the call returns.
    thread.SendExclusiveCommand(new TTestOp(j, "A3"));
    EXPECT_TRUE(j.Contains("A1:freed"));
    thread.SendExclusiveCommand(new TOtherOp(j, "sub2"));
    EXPECT_TRUE(j.Contains("sub:freed"));
    // A3, B1, A2 and sub2; the running gate is not counted.
    EXPECT_EQ(thread.Count(), 4);
    gate.Release.SetEvent();
    ASSERT_TRUE(WaitUntil([&] { return thread.Count() == 0 && j.Contains("sub2:freed"); }));
    std::vector<std::string> order;
    for (const auto& e : j.Entries())
        if (e.ends_with(":execute"))
            order.push_back(e.substr(0, e.find(':')));
    EXPECT_EQ(order, (std::vector<std::string>{"idle", "gate", "A3", "B1", "A2", "sub2"}));
}

TEST(OperationThreadTest, DestroyingCancelsTheRunningJobAndFreesQueuedOnesUnrun)
{
    TJournal j;
    TEvent entered;
    {
        TOperationThread<TOperation> thread;
        thread.SendCommand(new TTestOp(j, "running", [&](TTestOp* self) {
            entered.SetEvent();
            // Waits for the cancel, reporting progress to the main thread meanwhile: the owner's
            // wait must keep serving these calls.
            while (self->CancelledEvent().WaitFor(10) != TWaitResult::wrSignaled)
                self->Update();
            // The owner's third cancel must not escape its Stop.
            return self->GetCancelStatus() == csEnough ? 1223 : 0;
        }));
        for (const char* n : {"q1", "q2", "q3"})
            thread.SendCommand(new TTestOp(j, n));
        // Without this wait the block could end before the operation starts, and it would be
        // dropped like the queued ones.
        ASSERT_EQ(entered.WaitFor(5000), TWaitResult::wrSignaled);
    }
    EXPECT_TRUE(j.Contains("running:complete 1223"));
    for (const char* n : {"q1", "q2", "q3"}) {
        EXPECT_FALSE(j.Contains(std::string(n) + ":execute"));
        EXPECT_TRUE(j.Contains(std::string(n) + ":freed"));
    }
}

TEST(OperationThreadTest, StopSwallowsTheThirdCancel)
{
    TJournal j;
    TEvent entered, twice;
    {
        TOperationThread<TOperation> thread;
        thread.SendCommand(new TTestOp(j, "op", [&](TTestOp* self) {
            // These use up both steps, so the cancel made by Stop is the third, the one that
            // raises EAbort.
            self->Cancel();
            self->Cancel();
            entered.SetEvent();
            // Keeps the operation inside its body while Stop is called.
            twice.WaitFor(5000);
            return 0;
        }));
        // The two cancels report to the main thread: keep serving while waiting.
        ASSERT_TRUE(WaitUntil([&] { return entered.IsSet(); }));
        EXPECT_NO_THROW(thread.Stop());
        twice.SetEvent();
    }
    EXPECT_TRUE(j.Contains("op:freed"));
}

TEST(DispatcherTest, SyncRethrowsInTheWorkerAndQueueRunsLater)
{
    std::string caught;
    bool queuedRan = false;
    std::thread worker([&] {
        try {
            // The worker blocks here until the main thread has run the call, and the exception
            // thrown there comes back to it with its type kept.
            TMainThread::Sync([] { throw EConvertError(QStringLiteral("from main")); });
        } catch (const EConvertError& E) {
            caught = E.Message().toStdString();
        }
        TMainThread::Queue([&] { queuedRan = TMainThread::IsMainThread(); });
    });
    // Must come before the join: the worker needs the main thread to serve its Sync, and joining
    // first would leave both waiting for each other.
    ASSERT_TRUE(WaitUntil([&] { return queuedRan; }));
    worker.join();
    EXPECT_EQ(caught, "from main");

    bool forced = false;
    TMainThread::ForceQueue([&] { forced = true; });
    EXPECT_FALSE(forced); // never inline, even on the main thread
    EXPECT_TRUE(WaitUntil([&] { return forced; }));
}

#ifndef NDEBUG
// Sync blocks the worker until the main thread answers. If the main thread then wanted the same
// object lock, neither could go on, so the call ends the process with a message.
TEST(DispatcherDeathTest, AWorkerHoldingAnObjectLockMayNotWaitForTheMainThread)
{
    // The threadsafe style starts the test program afresh for the dying part instead of only
    // forking, which suits code that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TRef<TInterfacedObjectADC> object = Create<TInterfacedObjectADC>();
            std::thread worker([&] {
                TLockGuard held(object.get());
                TMainThread::Sync([] {});
            });
            WaitUntil([] { return false; }, 5000);
            worker.join();
        },
        "holding 1 object lock");
}
#endif

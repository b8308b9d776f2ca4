/*
 * Answers how much disk space is free, through a replaceable function, and runs queued jobs on a
 * fixed set of threads. Submit queues a job, Run takes jobs in order on each thread, and WaitIdle
 * and the destructor wait for them. One mutex guards the queue, the running count and the stop
 * flag; one condition variable announces new jobs, finished jobs and stopping.
 */
#include "Pixaroon.Logic.VideoOperations.h"

#include "Pixaroon.Utils.IOUtils.h"
#include "Utils.Logger.h"

#include <sys/resource.h>
#include <unistd.h>

namespace {

std::mutex GFreeSpaceLock;
TFreeSpaceFunc GFreeSpace;

} // namespace

void SetFreeSpaceFunc(TFreeSpaceFunc AFunc)
{
    std::lock_guard<std::mutex> g(GFreeSpaceLock);
    GFreeSpace = std::move(AFunc);
}

std::optional<qint64> FreeSpace(const QString& APath)
{
    {
        std::lock_guard<std::mutex> g(GFreeSpaceLock);
        if (GFreeSpace)
            return GFreeSpace(APath);
    }
    return AvailableBytes(APath);
}

TWorkerPool::TWorkerPool(int AThreads, int AMaxPending, int ANice) : FMaxPending(std::max(1, AMaxPending))
{
    for (int i = 0; i < std::max(1, AThreads); ++i)
        FThreads.emplace_back([this, ANice] {
            if (ANice > 0)
                ::setpriority(PRIO_PROCESS, pid_t(::gettid()), ANice);
            Run();
        });
}

TWorkerPool::~TWorkerPool()
{
    {
        std::lock_guard<std::mutex> g(FLock);
        FStopping = true;
    }
    FChanged.notify_all();
    for (std::thread& t : FThreads)
        t.join();
}

void TWorkerPool::Submit(std::function<void()> AJob)
{
    std::unique_lock<std::mutex> g(FLock);
    // Running jobs count too: with a limit of 4, two running and two queued make the caller wait
    // until one finishes.
    FChanged.wait(g, [this] { return int(FJobs.size()) + FRunning < FMaxPending; });
    FJobs.push_back(std::move(AJob));
    FChanged.notify_all();
}

void TWorkerPool::WaitIdle()
{
    std::unique_lock<std::mutex> g(FLock);
    FChanged.wait(g, [this] { return FJobs.empty() && FRunning == 0; });
}

void TWorkerPool::Run()
{
    std::unique_lock<std::mutex> g(FLock);
    for (;;) {
        FChanged.wait(g, [this] { return FStopping || !FJobs.empty(); });
        // The stop flag alone does not end the thread, so jobs queued before destruction still
        // run.
        if (FJobs.empty())
            return; // stopping with nothing left to do
        std::function<void()> job = std::move(FJobs.front());
        FJobs.pop_front();
        ++FRunning;
        g.unlock();
        try {
            job();
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TWorkerPool "));
        } catch (...) {
        }
        // Frees what the job captured before it counts as finished, so WaitIdle cannot return
        // while that is still held.
        job = nullptr;
        g.lock();
        --FRunning;
        FChanged.notify_all();
    }
}

/*
 * Checks the worker thread's life cycle and the singleton template. A gated worker blocks inside
 * Run until the test opens its gate, so the test can observe it while it runs and then after it
 * finishes: its exit code, a refused second Start, a Start allowed once it is done, and a
 * destructor that waits. The singleton test counts live instances across Instance, Create and
 * Destroy.
 */
#include "zmSingleton.h"
#include "zmWorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

/// A worker that runs until the test opens its gate, then reads one of its own members.
class GatedWorker : public zmWorkerThread {
public:
    // Waiting here keeps the thread from outliving the mutex and condition that Run uses, since
    // members are destroyed after this body.
    ~GatedWorker() override { Wait(); }

    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        gate_.notify_all();
    }
    std::atomic<bool> started{false};
    // Optional; when set, Run raises it once the gate has opened, so a test can tell that Run has
    // finished.
    std::atomic<bool>* finishedFlag = nullptr;

protected:
    uint32_t Run() override
    {
        started = true;
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers an open() that comes before the wait, and spurious wake-ups.
        gate_.wait(lock, [this] { return open_; });
        if (finishedFlag)
            *finishedFlag = true;
        return result_;
    }

private:
    std::mutex mutex_;
    std::condition_variable gate_;
    bool open_ = false;
    uint32_t result_ = 42;
};

/// The worker is a plain thread and this program has no event loop, so a spin; ctest's time-out bounds it.
void spinUntil(const std::atomic<bool>& flag)
{
    while (!flag)
        std::this_thread::yield();
}

TEST(WorkerThread, RunsAndKeepsItsExitCode)
{
    GatedWorker w;
    EXPECT_FALSE(w.IsDone());
    EXPECT_EQ(w.ExitCode(), 0u);
    ASSERT_TRUE(w.Start());
    // Waiting for Run to begin makes IsRunning be checked while the thread is inside Run.
    spinUntil(w.started);
    EXPECT_TRUE(w.IsRunning());
    w.open();
    w.Wait();
    EXPECT_TRUE(w.IsDone());
    EXPECT_EQ(w.ExitCode(), 42u);
    EXPECT_FALSE(w.IsRunning());
}

TEST(WorkerThread, SecondStartWhileRunningIsRefusedAndAfterFinishAllowed)
{
    GatedWorker w;
    ASSERT_TRUE(w.Start());
    spinUntil(w.started);
    EXPECT_FALSE(w.Start());
    w.open();
    w.Wait();
    EXPECT_TRUE(w.Start()) << "a finished worker is joined and a new one starts";
    w.Wait();
    EXPECT_TRUE(w.IsDone());
}

TEST(WorkerThread, DestroyingARunningWorkerWaitsForIt)
{
    std::atomic<bool> finished{false};
    auto* w = new GatedWorker;
    w->finishedFlag = &finished;
    ASSERT_TRUE(w->Start());
    spinUntil(w->started);
    // The 20 ms delay lets the delete begin while Run is still blocked at the gate.
    std::thread opener([w] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        w->open();
    });
    delete w;  // must not return before Run has
    EXPECT_TRUE(finished);
    opener.join();
}

TEST(WorkerThread, NeverStartedWorkerDestroysCleanly)
{
    GatedWorker w;
    EXPECT_FALSE(w.IsRunning());
    EXPECT_FALSE(w.IsDone());
}

struct Counted : zmSingleton<Counted> {
    // Counts live instances, so each Destroy can be seen to delete one.
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
};

TEST(Singleton, LazyOneInstanceRecreatedAfterDestroy)
{
    EXPECT_EQ(Counted::alive, 0);
    Counted* first = Counted::Instance();
    EXPECT_EQ(Counted::Instance(), first);
    EXPECT_EQ(Counted::Create(), first);
    EXPECT_EQ(Counted::alive, 1);
    Counted::Destroy();
    EXPECT_EQ(Counted::alive, 0) << "deleted through the template's virtual destructor";
    // A second Destroy with no instance deletes nothing and must not fail.
    Counted::Destroy();
    EXPECT_EQ(Counted::alive, 0);
    Counted* second = Counted::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Counted::alive, 1);
    Counted::Destroy();
}

}  // namespace

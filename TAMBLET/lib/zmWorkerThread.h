// An object that runs its own Run() on a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class zmWorkerThread {
public:
    zmWorkerThread() = default;
    zmWorkerThread(const zmWorkerThread&) = delete;
    zmWorkerThread& operator=(const zmWorkerThread&) = delete;
    /// Waits for a started worker; a derived class whose Run reads its own members must call
    /// Wait() in its own destructor, before those members die.
    virtual ~zmWorkerThread();

    /// Starts Run() on a new thread. Refused (false) while an earlier worker still runs; a finished
    /// worker is joined first.
    bool Start();
    /// Blocks until a started worker has finished; returns at once when none was started.
    void Wait();
    /// True once Run() has returned.
    bool IsDone() const { return done_.load(); }
    /// Run()'s result, 0 until it has returned.
    uint32_t ExitCode() const { return exitCode_.load(); }
    /// True while a started worker has not finished.
    bool IsRunning() const;

protected:
    /// The work; executes on the worker thread.
    virtual uint32_t Run() = 0;

private:
    static uint32_t ThreadEntry(zmWorkerThread* self);

    mutable std::mutex threadMutex_;
    std::thread thread_;
    std::atomic<uint32_t> exitCode_{0};
    std::atomic<bool> done_{false};
};

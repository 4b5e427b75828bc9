/*
 * Runs a derived class's Run() on a std::thread through ThreadEntry. Start, Wait and IsRunning
 * share thread_ only under threadMutex_.
 */
#include "zmWorkerThread.h"

#include <system_error>

zmWorkerThread::~zmWorkerThread()
{
    Wait();
}

bool zmWorkerThread::Start()
{
    std::lock_guard<std::mutex> lock(threadMutex_);
    if (thread_.joinable()) {
        // A finished worker is joined here, so assigning a new std::thread never replaces one that
        // is still joinable.
        if (!done_.load())
            return false;
        thread_.join();
    }
    exitCode_ = 0;
    done_ = false;
    try {
        thread_ = std::thread(&zmWorkerThread::ThreadEntry, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void zmWorkerThread::Wait()
{
    std::lock_guard<std::mutex> lock(threadMutex_);
    // Joining from the worker's own thread would fail, for example when the destructor runs there,
    // so that case returns without joining.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

bool zmWorkerThread::IsRunning() const
{
    std::lock_guard<std::mutex> lock(threadMutex_);
    return thread_.joinable() && !done_.load();
}

uint32_t zmWorkerThread::ThreadEntry(zmWorkerThread* self)
{
    const uint32_t code = self->Run();
    // The code is stored before done_ is set, so a caller that sees IsDone() reads the final
    // ExitCode().
    self->exitCode_ = code;
    self->done_ = true;
    return code;
}

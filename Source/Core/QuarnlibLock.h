// The device library keeps one unguarded manager for the whole process, so every use of it in the
// program, from quarnlib_Open to quarnlib_Close, holds this lock.
#pragma once

#include <mutex>

/// The one lock around the program's uses of the device library.
std::mutex& quarnlibMutex();

/// Holds `quarnlibMutex()` for the life of the object.
class QuarnlibLock {
public:
    QuarnlibLock() : lock_(quarnlibMutex()) {}

private:
    std::lock_guard<std::mutex> lock_;
};

/*
 * One function-local static mutex, built on first call and shared by every caller.
 */
#include "QuarnlibLock.h"

std::mutex& quarnlibMutex()
{
    static std::mutex mutex;
    return mutex;
}

/*
 * Holds a process-wide time scale, read from DREVIK_TIME_SCALE and changeable later through
 * setTimeScale. Sleep applies the scale: it first hands the requested milliseconds to an optional
 * observer, then sleeps the scaled amount. The scale sits in an atomic so readers need no lock,
 * while the observer is kept behind its own mutex.
 */
#include <zmplatform/simulation.h>
#include <zmplatform/windows.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

double scaleFromEnvironment()
{
    const char* text = std::getenv("DREVIK_TIME_SCALE");
    // An unset or empty variable means real time, a scale of 1.0.
    if (!text || !*text)
        return 1.0;
    // Read as written in any locale: "0.5", never "0,5".
    double scale = 0;
    const char* end = text + std::strlen(text);
    const std::from_chars_result read = std::from_chars(text, end, scale);
    // The whole text must be read. "1x", infinity, NaN and negatives all stop the process with
    // exit code 2.
    if (read.ec != std::errc() || read.ptr != end || !std::isfinite(scale) || scale < 0) {
        std::fprintf(stderr, "DREVIK_TIME_SCALE: '%s' is not a number of 0 or more\n", text);
        std::exit(2);
    }
    return scale;
}

std::atomic<double>& scaleSetting()
{
    // Built on first use, so the environment is read, and a bad value ends the process, at the
    // first timeScale or setTimeScale call.
    static std::atomic<double> scale{scaleFromEnvironment()};
    return scale;
}

struct SleepObserver {
    std::mutex mutex;
    std::function<void(DWORD)> observer;
};

SleepObserver& sleepObserver()
{
    static SleepObserver observer;
    return observer;
}

}  // namespace

namespace zmplatform {

double timeScale()
{
    return scaleSetting().load();
}

int64_t scaledMilliseconds(int64_t milliseconds)
{
    // Rounds to the nearest millisecond. For example, 1500 ms at scale 0.5 gives 750, and at scale
    // 0 every sleep becomes zero length.
    return static_cast<int64_t>(std::llround(static_cast<double>(milliseconds) * timeScale()));
}

}  // namespace zmplatform

namespace zmsim {

void setTimeScale(double scale)
{
    scaleSetting() = scale;
}

void observeSleeps(std::function<void(DWORD)> observer)
{
    SleepObserver& s = sleepObserver();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.observer = std::move(observer);
}

}  // namespace zmsim

void Sleep(DWORD milliseconds)
{
    // The observer is copied under the lock, so one that is replaced or cleared during the call
    // still runs to the end from this copy.
    std::function<void(DWORD)> observer;
    {
        SleepObserver& s = sleepObserver();
        std::lock_guard<std::mutex> lock(s.mutex);
        observer = s.observer;
    }
    // Called unlocked, so that an observer may change the machine or observe anew.
    if (observer)
        observer(milliseconds);
    // The observer sees the unscaled request; only the actual wait is scaled.
    std::this_thread::sleep_for(std::chrono::milliseconds(zmplatform::scaledMilliseconds(milliseconds)));
}

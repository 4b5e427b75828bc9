// Process start to main window painted, and to first scan taken in, with the resident memory after
// the scan: the program's own start-up (start_probe) on the demo machine and on 24 docks.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The window and scan values the probe prints are subtracted from this, so they are read as
// nanoseconds on the same clock.
long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// -1 means the probe did not print that key; startUp stops on a negative window or scan.
struct Start {
    double windowMs = -1;
    double scanMs = -1;
    double rssMb = -1;
};

/// A user folder of its own, so the start asks nothing and leaves the user's settings alone.
std::string makeProfile()
{
    // mkdtemp rewrites the XXXXXX in place, so it needs the writable buffer of base.
    std::string base = (std::filesystem::temp_directory_path() / "drevik-bench-XXXXXX").string();
    const std::string dir = mkdtemp(base.data());
    // The lock's folders of its own too, so that a running window of the user does not answer the starts.
    for (const char* folder : {"/config/Quarn", "/runtime", "/lock/run/user", "/lock/tmp"})
        std::filesystem::create_directories(dir + folder);
    // Owner only, as the XDG runtime directory convention asks.
    std::filesystem::permissions(dir + "/runtime", std::filesystem::perms::owner_all);
    std::ofstream(dir + "/config/Quarn/Drevik.ini") << "[warn]\nrescan=false\n";
    return dir;
}

Start startOnce(const std::string& machine, const std::string& profile)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    std::vector<std::string> env = {"DREVIK_MACHINE=" + machine, "XDG_CONFIG_HOME=" + profile + "/config",
                                    "XDG_RUNTIME_DIR=" + profile + "/runtime", "DREVIK_LOCK_ROOT=" + profile + "/lock"};
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // rfind(prefix, 0) is 0 only when the entry starts with prefix. So only entries starting
        // with none of the four are copied, and the values set above are never duplicated.
        if (entry.rfind("DREVIK_MACHINE=", 0) && entry.rfind("XDG_CONFIG_HOME=", 0) && entry.rfind("XDG_RUNTIME_DIR=", 0) &&
            entry.rfind("DREVIK_LOCK_ROOT=", 0))
            env.push_back(entry);
    }
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    // envp points into env's strings, so env must stay alive until posix_spawn returns.
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child keeps only the pipe's write end, as its stdout.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char program[] = START_PROBE;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    // Taken just before the spawn, so process creation counts toward both times.
    const long long startNs = monotonicNs();
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end; otherwise the read loop would never see end of file.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return {};
    }
    std::string text;
    char buffer[256];
    // Reads until end of file, when the child has closed its stdout or exited, then reaps it.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    Start result;
    std::istringstream lines(text);
    std::string key;
    long long value = 0;
    // Reads "key value" pairs until the first one that does not parse. rss is taken as kibibytes:
    // 204800 gives 200.
    while (lines >> key >> value) {
        if (key == "window")
            result.windowMs = double(value - startNs) / 1e6;
        else if (key == "scan")
            result.scanMs = double(value - startNs) / 1e6;
        else if (key == "rss")
            result.rssMb = double(value) / 1024.0;
    }
    return result;
}

void startUp(benchmark::State& state, const std::string& machine)
{
    const std::string profile = makeProfile();
    double scanSum = 0, rssMax = 0;
    int runs = 0;
    for (auto _ : state) {
        const Start s = startOnce(machine, profile);
        if (s.windowMs < 0 || s.scanMs < 0) {
            state.SkipWithError("the program did not report its window and its first scan");
            break;
        }
        // Window time is the benchmark's time; scan time is averaged and rss kept at its maximum.
        state.SetIterationTime(s.windowMs / 1000.0);
        scanSum += s.scanMs;
        rssMax = std::max(rssMax, s.rssMb);
        ++runs;
    }
    if (runs) {
        state.counters["to_scan_ms"] = scanSum / runs;
        state.counters["rss_MB_max"] = rssMax;
    }
    std::filesystem::remove_all(profile);
}

} // namespace

// Each case runs 10 starts that reuse one profile, removed after the last start.
BENCHMARK_CAPTURE(startUp, demo_machine, std::string(MACHINES_DIR "/demo.json"))
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(startUp, docks_24, std::string(BENCH_DIR "/docks-24.json"))
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();

/*
 * Keeps the process-wide simulated machine together with its per-disk command counters, the set of
 * disabled disks and the mount state, all under one mutex. The first call to state() loads the
 * machine named by DREVIK_MACHINE, or an empty machine when the variable is unset or empty, and
 * exits the process with code 2 if that file cannot be read. The load functions replace the
 * machine and reset the counters, disabled disks and mounts together. Readers get a shared_ptr
 * snapshot, so a machine already handed out stays unchanged while a new one is installed.
 */
#include "state.h"

#include <cstdio>
#include <cstdlib>
#include <zmplatform/simulation.h>

namespace zmsim {

namespace {

std::shared_ptr<const Machine> machineFromEnvironment()
{
    const char* path = std::getenv("DREVIK_MACHINE");
    if (!path || !*path)
        return std::make_shared<Machine>();
    std::string error;
    auto machine = readMachineFile(path, error);
    if (!machine) {
        // Nothing may run against a half-read machine.
        std::fprintf(stderr, "DREVIK_MACHINE: %s\n", error.c_str());
        std::exit(2);
    }
    return std::make_shared<Machine>(std::move(*machine));
}

}  // namespace

State& state()
{
    // The lambda runs once, on first use; C++ guarantees this for a function-local static, even
    // across threads.
    static State* s = [] {
        auto* fresh = new State;  // never destroyed: exit handlers of other modules may still call in
        fresh->machine = machineFromEnvironment();
        return fresh;
    }();
    return *s;
}

std::shared_ptr<const Machine> currentMachine()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Returns a copy of the pointer, so the caller's machine stays alive and unchanged after a
    // later install.
    return s.machine;
}

namespace {

// Replaces the machine and clears all state from the previous one under the same lock, so no
// reader sees a new machine with old counters or disabled disks.
void install(Machine machine)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.machine = std::make_shared<Machine>(std::move(machine));
    s.counters.clear();
    s.disabledDisks.clear();
    resetMounts(s);
}

}  // namespace

// Returns an empty string on success and the error text otherwise; a failed load leaves the
// current machine installed.
std::string loadMachineFile(const std::string& path)
{
    std::string error;
    auto machine = readMachineFile(path, error);
    if (!machine)
        return error;
    install(std::move(*machine));
    return "";
}

std::string loadMachineText(const std::string& json, const std::string& name, const std::string& baseDir)
{
    std::string error;
    auto machine = parseMachineText(json, name, baseDir, error);
    if (!machine)
        return error;
    install(std::move(*machine));
    return "";
}

void loadEmptyMachine()
{
    install(Machine{});
}

uint64_t commandCount(uint32_t diskNumber)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.counters.find(diskNumber);
    // A disk that has received no commands reads as 0.
    return it == s.counters.end() ? 0 : it->second.commands;
}

std::vector<std::vector<uint8_t>> commandLog(uint32_t diskNumber)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.counters.find(diskNumber);
    return it == s.counters.end() ? std::vector<std::vector<uint8_t>>{} : it->second.log.items();
}

bool isDiskDisabled(uint32_t diskNumber)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.disabledDisks.count(diskNumber) != 0;
}

bool setDiskDisabled(uint32_t diskNumber, bool disabled)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Refuses disk numbers absent from the current machine. Disabling or enabling twice has no
    // further effect.
    if (!s.machine->disks.count(diskNumber))
        return false;
    if (disabled)
        s.disabledDisks.insert(diskNumber);
    else
        s.disabledDisks.erase(diskNumber);
    return true;
}

}  // namespace zmsim

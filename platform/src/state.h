// The process-wide simulated machine and the lock that guards it.
#pragma once

#include "bounded_log.h"
#include "machine.h"
#include "mounts.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace zmsim {

struct DiskCounters {
    uint64_t commands = 0;
    BoundedLog<Bytes> log;
};

struct State {
    std::mutex mutex;
    std::shared_ptr<const Machine> machine;  // replaced whole, never edited in place
    std::map<uint32_t, DiskCounters> counters;
    /// Disks taken out of service through SetupAPI; a new machine starts with all of them in service.
    std::set<uint32_t> disabledDisks;
    MountState mounts;
};

/// The state, with the machine of DREVIK_MACHINE read on first use. A description that cannot be
/// read stops the process with its one-line message.
State& state();
/// The current machine, safe to read without the lock.
std::shared_ptr<const Machine> currentMachine();

}  // namespace zmsim

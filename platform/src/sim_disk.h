// What a simulated disk, and the bridge or write-blocker in front of it, answers to a SCSI command.
#pragma once

#include "machine.h"

#include <cstdint>

namespace zmsim {

struct ScsiCommand {
    Bytes cdb;
    bool dataIn = false;
    uint32_t transferLength = 0;
};

struct ScsiAnswer {
    uint8_t status = 0;      // 0 good, 2 check condition, or the disk's configured status
    Bytes data;              // data-in bytes
    Bytes sense;             // fixed-format sense data with a check condition
    int64_t delayMs = 0;     // time the device takes before it answers
    bool answers = true;     // false: the device never answers
};

/// Answers one command as the disk and its bridge would.
ScsiAnswer answerScsi(const Disk& disk, const ScsiCommand& command);

}  // namespace zmsim

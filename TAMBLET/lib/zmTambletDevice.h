// One write-blocker unit found on one drive: its connection, its two information pages, and the
// firmware digest that a worker thread fetches from the unit.
#pragma once

#include "zmTambletDeviceInterface.h"
#include "zmTambletDigest.h"
#include "zmTambletInfo.h"
#include "zmWorkerThread.h"

#include <cstdint>
#include <string>

class zmTambletDevice : public zmTambletDeviceInterface, public zmWorkerThread {
public:
    /// `driveLetter` is 'A' plus the drive index of the unit's disk.
    explicit zmTambletDevice(char driveLetter);
    /// Waits for a started worker before anything of the device is destroyed, then releases the handle.
    ~zmTambletDevice() override;

    /// Reads and parses the unit's own page and the attached drive's page; call after a
    /// successful OpenConnection. False when either read or parse fails.
    bool QueryInfo();

    /// The digest command, on the worker thread: 0 when a digest was stored, 1 otherwise.
    uint32_t Run() override;

    /// The digest as 32 lower-case hex digits, made once from the first ready digest and kept;
    /// empty while no digest is ready.
    std::wstring GetDigestString();

    const zmTambletInfo& GetSelfInfo() const { return selfInfo_; }
    const zmTambletInfo& GetDeviceInfo() const { return deviceInfo_; }
    const zmTambletDigest& GetDigest() const { return digest_; }
    char GetDriveLetter() const { return driveLetter_; }

private:
    zmTambletInfo selfInfo_;
    zmTambletInfo deviceInfo_;
    zmTambletDigest digest_;
    std::wstring digestText_;
    char driveLetter_;
};

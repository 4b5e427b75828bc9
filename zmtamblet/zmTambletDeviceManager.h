// The process-wide owner of the write-blocker units of the last discovery.
#pragma once

#include "zmSingleton.h"
#include "zmTambletDevice.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

/// `InfoItem`: item codes of the manager's accessors.
enum InfoItem : int {
    ItemSelfManufacturer = 0,
    ItemSelfSerial = 1,
    ItemSelfProduct = 2,
    ItemSelfVendorId = 3,
    ItemSelfProductId = 4,
    ItemSelfHardwareRevision = 5,
    ItemSelfWriteBlockStatus = 6,
    ItemDeviceManufacturer = 7,
    ItemDeviceSerial = 8,
    ItemDeviceProduct = 9,
    ItemDeviceVendorId = 10,
    ItemDeviceProductId = 11,
    ItemDeviceHardwareRevision = 12,
    ItemDriveLetter = 13,
};

class zmTambletDeviceManager : public zmSingleton<zmTambletDeviceManager> {
public:
    /// Deletes every device, each after its worker has finished.
    ~zmTambletDeviceManager() override;

    /// Replaces the list with the units found on the disks of the disk-to-drive map, in ascending
    /// disk number; returns how many were found.
    int DiscoverDevices();
    /// Deletes every device (each waits for its worker) and empties the list.
    void DeleteAllDevices();
    int GetDeviceCount() const;

    /// Starts the unit's digest worker; false for a bad index or when no worker was started
    /// (one still runs).
    bool CalculateDigest(size_t index);
    bool IsDigestReady(size_t index) const;
    /// The digest text; empty for a bad index or while not ready.
    std::wstring GetDigestString(size_t index);
    /// N of \Device\HarddiskN; -1 for a bad index.
    int GetWinNtHdiskId(size_t index) const;

    /// Items 3-6 and 10-12; false for a bad index, another item or a null `out`.
    bool GetIntegerItem(size_t index, int item, int* out) const;
    /// Items 0-2 and 7-9: copies at most `characters` characters, no terminator.
    bool GetStringItem(size_t index, int item, wchar_t* dst, size_t characters) const;
    /// Item 13 only.
    bool GetDriveLetter(size_t index, int item, char* out) const;

private:
    zmTambletDevice* device(size_t index) const;

    std::vector<std::unique_ptr<zmTambletDevice>> devices_;
};

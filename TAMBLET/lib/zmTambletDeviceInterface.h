// The connection to a write-blocker unit: its vendor SCSI command, sent through the SCSI
// pass-through of a volume on the disk behind the unit, and the probe that recognises a unit.
#pragma once

#include "zmTambletInfo.h"

#include <zmplatform/windows.h>

#include <cstddef>
#include <cstdint>

/// The maker's USB vendor id, and the two product ids of its write-blocker units.
constexpr int32_t kTambletUsbVendorId = 0x2F5A;
constexpr int32_t kTambletProductIdA = 0x0100;
constexpr int32_t kTambletProductIdB = 0x0056;

/// `VendorCommand` sub-commands; each is also the page kind of zmTambletDeviceInterface::SendVendorCommand.
enum zmTambletSubCommand : int {
    SubCommandSelfInfo = 0x0A,
    SubCommandDeviceInfo = 0x0B,
    SubCommandDigest = 0x0C,
};

namespace tamblet {

/// Bytes ahead of the data area of a request block.
constexpr size_t kPassThroughHeader = sizeof(SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER);

/// Opens "\\?\X:" for the drive index 0..25 (A..Z); INVALID_HANDLE_VALUE for any other index or failure.
HANDLE OpenDrive(int driveIndex);
/// True when the adapter of the volume is on the USB bus.
bool IsUsbBus(HANDLE handle);
/// One zeroed heap block: the filled 96-byte header (12-byte CDB, data in) and `dataSize` data bytes.
SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER* AllocPassThrough(size_t dataSize, uint32_t timeoutSeconds);
/// Frees a request block; null is ignored.
void FreePassThrough(SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER* block);
/// The data area of a request block.
uint8_t* PassThroughData(SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER* block);
/// Sends the block; -1 when the call fails or the SCSI status is not 0, else the byte count reported.
int SendPassThrough(HANDLE handle, SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER* block);

}  // namespace tamblet

class zmTambletDeviceInterface {
public:
    zmTambletDeviceInterface() = default;
    zmTambletDeviceInterface(const zmTambletDeviceInterface&) = delete;
    zmTambletDeviceInterface& operator=(const zmTambletDeviceInterface&) = delete;
    /// Releases the device handle.
    ~zmTambletDeviceInterface();

    /// The probe: a USB adapter and a self page naming one of the maker's write-blocker units.
    /// Stores `hdisk` and `drive` on success; releases what it opened on every path.
    bool OpenConnection(int hdisk, int drive);

    /// Sends sub-command `pageKind` to the unit and copies `size` reply bytes into `buffer`.
    bool SendVendorCommand(int pageKind, uint8_t* buffer, size_t size, size_t* bytesReturned = nullptr);
    /// Each needs a buffer of at least 256 bytes.
    bool ReadSelfInfoPage(uint8_t* buffer, size_t size, size_t* bytesReturned = nullptr);
    bool ReadDeviceInfoPage(uint8_t* buffer, size_t size, size_t* bytesReturned = nullptr);
    bool ReadDigestPage(uint8_t* buffer, size_t size, size_t* bytesReturned = nullptr);

    /// Closes the device handle when it is open.
    void Close();

    /// N of \Device\HarddiskN; -1 until a probe succeeded.
    int GetNtDiskNumber() const { return ntDiskNumber_; }
    /// 0..25 for A..Z; -1 until a probe succeeded.
    int GetDriveIndex() const { return driveIndex_; }

private:
    bool ReadPage(int pageKind, uint8_t* buffer, size_t size, size_t* bytesReturned);

    int32_t ntDiskNumber_ = -1;
    int32_t driveIndex_ = -1;
    HANDLE deviceHandle_ = INVALID_HANDLE_VALUE;
};

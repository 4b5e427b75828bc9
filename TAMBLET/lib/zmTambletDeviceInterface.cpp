/*
 * Talks to a write-blocker unit through SCSI pass-through on its drive letter. OpenDrive opens the
 * volume, IsUsbBus checks the adapter's bus type, and the Alloc, Send and Free helpers build a
 * vendor command and its data area in one heap block. OpenConnection probes a drive with the
 * self-info command and keeps the disk and drive numbers only when the answer parses to the
 * expected vendor and product. Each later page read opens the drive again, sends one command and
 * closes the drive before returning.
 */
#include "zmTambletDeviceInterface.h"

#include "zmTambletDebug.h"

#include <cstdlib>
#include <cstring>

namespace tamblet {

namespace {

constexpr uint8_t kVendorOperation = 0x21;
constexpr uint8_t kCdbLength = 12;
constexpr uint8_t kSenseLength = 24;
constexpr uint32_t kPageTimeoutSeconds = 5;
// The digest command gets a much longer timeout than the page reads.
constexpr uint32_t kDigestTimeoutSeconds = 60;
// An answer shorter than this many bytes counts as a failure.
constexpr int kAnsweredBytes = 8;
// Large enough for every page; keeps the request's 32-bit transfer length honest.
constexpr size_t kMaxDataSize = 64 * 1024;

/// Closes a handle that this file opened.
void closeDrive(HANDLE handle)
{
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
}

}  // namespace

HANDLE OpenDrive(int driveIndex)
{
    // Only indexes 0 to 25 map to the letters A to Z; any other index fails with
    // ERROR_INVALID_PARAMETER as the last error.
    if (driveIndex < 0 || driveIndex > 25) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Builds a volume path: index 3 gives "\\?\D:".
    const wchar_t path[] = {L'\\', L'\\', L'?', L'\\', static_cast<wchar_t>(L'A' + driveIndex), L':', L'\0'};
    // The share flags let other handles on the same volume stay open while this one is used.
    return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

bool IsUsbBus(HANDLE handle)
{
    STORAGE_PROPERTY_QUERY query;
    std::memset(&query, 0, sizeof query);
    query.PropertyId = StorageAdapterProperty;
    query.QueryType = PropertyStandardQuery;
    uint8_t descriptor[512] = {};
    DWORD returned = 0;
    if (!DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor, sizeof descriptor,
                         &returned, nullptr))
        return false;
    // The answer must reach the BusType field, otherwise the drive counts as not USB; the field is
    // read as one byte at its offset.
    if (returned <= offsetof(STORAGE_ADAPTER_DESCRIPTOR, BusType))
        return false;
    return descriptor[offsetof(STORAGE_ADAPTER_DESCRIPTOR, BusType)] == BusTypeUsb;
}

SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER* AllocPassThrough(size_t dataSize, uint32_t timeoutSeconds)
{
    // Sizes above 64 KiB are refused, so the cast to ULONG below cannot truncate.
    if (dataSize > kMaxDataSize)
        return nullptr;
    // Zeroed as a whole, data area included: a short transfer must never leave old heap bytes
    // for the caller to copy or parse.
    auto* block = static_cast<SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER*>(std::calloc(1, kPassThroughHeader + dataSize));
    if (!block)
        return nullptr;
    SCSI_PASS_THROUGH_DIRECT& request = block->sptd;
    request.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    request.PathId = 0;
    request.TargetId = 1;
    request.Lun = 0;
    request.CdbLength = kCdbLength;
    request.SenseInfoLength = kSenseLength;
    // The data flows from the device to the host.
    request.DataIn = SCSI_IOCTL_DATA_IN;
    request.DataTransferLength = static_cast<ULONG>(dataSize);
    request.TimeOutValue = timeoutSeconds;
    request.DataBuffer = PassThroughData(block);
    // Sense data lands in the block's own SenseBuf member.
    request.SenseInfoOffset = offsetof(SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER, SenseBuf);
    return block;
}

void FreePassThrough(SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER* block)
{
    std::free(block);
}

uint8_t* PassThroughData(SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER* block)
{
    return reinterpret_cast<uint8_t*>(block) + kPassThroughHeader;
}

int SendPassThrough(HANDLE handle, SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER* block)
{
    DWORD returned = 0;
    // Only the header goes in and out; the data moves through DataBuffer, which points into the
    // same block.
    const BOOL ok = DeviceIoControl(handle, IOCTL_SCSI_PASS_THROUGH_DIRECT, block, kPassThroughHeader, block,
                                    kPassThroughHeader, &returned, nullptr);
    block->BytesReturned = returned;
    // Returns -1 when the call fails or the device reports a non-zero SCSI status; otherwise
    // returns the byte count, which is also kept in BytesReturned.
    if (!ok || block->sptd.ScsiStatus != 0)
        return -1;
    return static_cast<int>(returned);
}

}  // namespace tamblet

using namespace tamblet;

zmTambletDeviceInterface::~zmTambletDeviceInterface()
{
    Close();
}

bool zmTambletDeviceInterface::OpenConnection(int hdisk, int drive)
{
    // A failed check logs an assertion line; the drive index must be 0 to 25, while hdisk only
    // needs to be non-negative.
    if (!ZM_TAMBLET_CHECK(0 <= hdisk && 0 <= drive && drive < 26))
        return false;
    HANDLE handle = OpenDrive(drive);
    if (handle == INVALID_HANDLE_VALUE)
        return false;

    const char letter = static_cast<char>('A' + drive);
    SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER* block = nullptr;
    bool found = false;
    // A non-USB drive is rejected without sending any command; a failed allocation leaves found
    // false and logs only the final trace.
    if (!IsUsbBus(handle)) {
        zmTambletLog(LOG_TRACE, FormatLogText(L"Drive %c: is not a USB device", letter));
    } else if ((block = AllocPassThrough(kTambletPageSize, kPageTimeoutSeconds)) != nullptr) {
        block->sptd.Cdb[0] = kVendorOperation;
        block->sptd.Cdb[1] = SubCommandSelfInfo;
        // A parse that succeeds is not enough: the vendor ID and one of the two product IDs must
        // also match.
        if (SendPassThrough(handle, block) >= kAnsweredBytes) {
            zmTambletInfo self;
            found = self.ParseInfoPage(PassThroughData(block), kTambletPageSize) &&
                    self.vendorId == kTambletUsbVendorId &&
                    (self.productId == kTambletProductIdA || self.productId == kTambletProductIdB);
            if (!found)
                zmTambletLog(LOG_TRACE, FormatLogText(L"Data parsing failed for drive %c:", letter));
        }
    }
    // The numbers are stored only on success, so a failed probe keeps the earlier values.
    if (found) {
        ntDiskNumber_ = hdisk;
        driveIndex_ = drive;
    } else {
        zmTambletLog(LOG_TRACE, FormatLogText(L"OpenConnection() failed on drive %c:", letter));
    }
    // Runs on every path; when no block was allocated, FreePassThrough receives null, and free
    // does nothing with null.
    closeDrive(handle);
    FreePassThrough(block);
    return found;
}

bool zmTambletDeviceInterface::SendVendorCommand(int pageKind, uint8_t* buffer, size_t size, size_t* bytesReturned)
{
    uint32_t timeout = 0;
    // An unknown page kind fails before anything is allocated.
    switch (pageKind) {
    case SubCommandSelfInfo:
    case SubCommandDeviceInfo:
        timeout = kPageTimeoutSeconds;
        break;
    case SubCommandDigest:
        timeout = kDigestTimeoutSeconds;
        break;
    default:
        return false;
    }
    if (!buffer)
        return false;
    SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER* block = AllocPassThrough(size, timeout);
    if (!block)
        return false;
    // Uses the drive index saved by OpenConnection and opens a new handle for each command.
    HANDLE handle = OpenDrive(driveIndex_);
    if (handle == INVALID_HANDLE_VALUE) {
        FreePassThrough(block);
        return false;
    }
    block->sptd.Cdb[0] = kVendorOperation;
    block->sptd.Cdb[1] = static_cast<UCHAR>(pageKind);
    const int answered = SendPassThrough(handle, block);
    // A failure or an answer under 8 bytes releases everything and leaves the caller's buffer
    // untouched.
    if (answered < kAnsweredBytes) {
        closeDrive(handle);
        FreePassThrough(block);
        return false;
    }
    // Copies the whole requested size; the block was zeroed, so bytes the device did not deliver
    // read as zero.
    std::memcpy(buffer, PassThroughData(block), size);
    if (bytesReturned)
        *bytesReturned = static_cast<size_t>(answered);
    FreePassThrough(block);
    closeDrive(handle);
    return true;
}

bool zmTambletDeviceInterface::ReadPage(int pageKind, uint8_t* buffer, size_t bufferSize, size_t* bytesReturned)
{
    // Page reads need a buffer of at least 256 bytes; a smaller one logs an assertion line and
    // fails.
    if (!ZM_TAMBLET_CHECK(bufferSize >= 256))
        return false;
    return SendVendorCommand(pageKind, buffer, bufferSize, bytesReturned);
}

bool zmTambletDeviceInterface::ReadSelfInfoPage(uint8_t* buffer, size_t size, size_t* bytesReturned)
{
    return ReadPage(SubCommandSelfInfo, buffer, size, bytesReturned);
}

bool zmTambletDeviceInterface::ReadDeviceInfoPage(uint8_t* buffer, size_t size, size_t* bytesReturned)
{
    return ReadPage(SubCommandDeviceInfo, buffer, size, bytesReturned);
}

bool zmTambletDeviceInterface::ReadDigestPage(uint8_t* buffer, size_t size, size_t* bytesReturned)
{
    return ReadPage(SubCommandDigest, buffer, size, bytesReturned);
}

void zmTambletDeviceInterface::Close()
{
    // The handle is reset after closing, so a second Close, such as the one in the destructor,
    // does nothing.
    if (deviceHandle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(deviceHandle_);
        deviceHandle_ = INVALID_HANDLE_VALUE;
    }
}

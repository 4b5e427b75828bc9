/*
 * Sends ATA commands wrapped in SCSI pass-through requests through DeviceIoControl. Each request
 * lives in a heap block that holds the request header followed by a 512-byte data area, which the
 * header points back into. Each command is tried first with a 16-byte CDB and, only if that fails,
 * with a 12-byte one. The module also reads the adapter's bus type and rearranges the bytes of a
 * dock's product-information block.
 */
#include "AtaPassThrough.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

constexpr DWORD kHeaderSize = sizeof(SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER);
constexpr DWORD kDataSize = 512;
constexpr ULONG kIdentifyTimeoutSeconds = 10;
constexpr ULONG kSmartTimeoutSeconds = 1;

struct Cdb {
    uint8_t bytes[16];
    uint8_t length;
};

Cdb identifyCdb16(uint8_t features)
{
    return {{0x85, 0x08, 0x0E, 0, features, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0}, 16};
}

Cdb identifyCdb12(uint8_t features)
{
    return {{0xA1, 0x08, 0x0E, features, 1, 0, 0, 0, 0, 0xEC, 0, 0}, 12};
}

const Cdb kSmartCdb16 = {{0x85, 0x08, 0x0E, 0, 0xD0, 0, 1, 0, 0, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0}, 16};
const Cdb kSmartCdb12 = {{0xA1, 0x08, 0x0E, 0xD0, 1, 0, 0x4F, 0xC2, 0, 0xB0, 0, 0}, 12};

/// One request in a fresh heap block, freed on every path. The whole block starts zeroed, so a
/// short answer never hands stale heap bytes to the caller.
bool passThroughAttempt(HANDLE volume, const Cdb& cdb, ULONG timeoutSeconds, uint8_t (&out)[512])
{
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kHeaderSize + kDataSize]());
    if (!block)
        return false;
    auto* request = reinterpret_cast<SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER*>(block.get());
    SCSI_PASS_THROUGH_DIRECT& sptd = request->sptd;
    sptd.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    sptd.PathId = 0;
    sptd.TargetId = 1;
    sptd.Lun = 0;
    sptd.CdbLength = cdb.length;
    sptd.SenseInfoLength = 24;
    sptd.DataIn = SCSI_IOCTL_DATA_IN;
    sptd.DataTransferLength = kDataSize;
    sptd.TimeOutValue = timeoutSeconds;
    // The data area sits directly after the header in the same block, so only the header size is
    // passed as the input and output lengths.
    sptd.DataBuffer = block.get() + kHeaderSize;
    sptd.SenseInfoOffset = offsetof(SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER, SenseBuf);
    std::memcpy(sptd.Cdb, cdb.bytes, cdb.length);

    DWORD returned = 0;
    const BOOL sent = DeviceIoControl(volume, IOCTL_SCSI_PASS_THROUGH_DIRECT, block.get(), kHeaderSize, block.get(),
                                      kHeaderSize, &returned, nullptr);
    // Success needs the call to succeed, a zero SCSI status and a nonzero returned count.
    // Otherwise out is left untouched.
    if (!sent || request->sptd.ScsiStatus != 0 || returned == 0)
        return false;
    std::memcpy(out, block.get() + kHeaderSize, kDataSize);
    return true;
}

/// Bridges differ in the CDB length they take: the short form only after the long one failed.
bool ataCommand(HANDLE volume, const Cdb& long16, const Cdb& short12, ULONG timeoutSeconds, uint8_t (&out)[512])
{
    // Short-circuits, so a device that takes the 16-byte form is never sent the 12-byte one.
    return passThroughAttempt(volume, long16, timeoutSeconds, out) ||
           passThroughAttempt(volume, short12, timeoutSeconds, out);
}

}  // namespace

bool AtaIdentifyDevice(HANDLE volume, uint8_t features, uint8_t (&out)[512])
{
    return ataCommand(volume, identifyCdb16(features), identifyCdb12(features), kIdentifyTimeoutSeconds, out);
}

bool AtaSmartReadData(HANDLE volume, uint8_t (&out)[512])
{
    return ataCommand(volume, kSmartCdb16, kSmartCdb12, kSmartTimeoutSeconds, out);
}

int32_t QueryBusType(HANDLE volume)
{
    STORAGE_PROPERTY_QUERY query;
    std::memset(&query, 0, sizeof query);
    query.PropertyId = StorageAdapterProperty;
    query.QueryType = PropertyStandardQuery;
    uint8_t answer[512] = {};
    DWORD returned = 0;
    // Fails with 0. On success, a reply too short to reach BusType still reads 0 from the zeroed
    // buffer.
    if (!DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, answer, sizeof answer, &returned,
                         nullptr))
        return 0;
    // Only one byte is read, so the result lies between 0 and 255.
    return answer[offsetof(STORAGE_ADAPTER_DESCRIPTOR, BusType)];
}

void SwapProductInfo(ProductInfoBuffer& block)
{
    // First swaps the bytes of every 16-bit word across the whole 256 bytes.
    for (size_t i = 0; i < sizeof block; i += 2)
        std::swap(block[i], block[i + 1]);
    static const std::pair<size_t, size_t> numberFields[] = {
        {2, 2}, {144, 2}, {68, 4}, {72, 4}, {148, 4}, {188, 4}, {192, 4}, {196, 4}, {108, 8}, {116, 8}, {124, 8}};
    // Then reverses each listed number field in place. A 2-byte field thus gets back its original
    // order. A 4-byte field b0 b1 b2 b3 becomes b1 b0 b3 b2 and then b2 b3 b0 b1, so its two words
    // trade places. An 8-byte field ends with its word order reversed and the bytes inside each
    // word kept.
    for (const auto& [offset, size] : numberFields)
        std::reverse(block + offset, block + offset + size);
}

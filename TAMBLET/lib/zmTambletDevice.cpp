/*
 * QueryInfo reads and parses the unit's two info pages, Run fetches the digest page on the worker
 * thread and stores the digest, and GetDigestString turns the stored digest into text once and
 * caches it.
 */
#include "zmTambletDevice.h"

#include <algorithm>

namespace {

constexpr uint8_t kErrorBit = 0x80;
constexpr size_t kRecordHeader = 8;

}  // namespace

zmTambletDevice::zmTambletDevice(char driveLetter) : driveLetter_(driveLetter) {}

zmTambletDevice::~zmTambletDevice()
{
    // The worker reads this object: it must be gone before any member is.
    Wait();
}

bool zmTambletDevice::QueryInfo()
{
    uint8_t page[kTambletPageSize] = {};
    if (!ReadSelfInfoPage(page, sizeof page) || !selfInfo_.ParseInfoPage(page, sizeof page))
        return false;
    // The same buffer is reused, and clearing it keeps bytes of the first page from being parsed
    // as the second.
    std::fill(page, page + sizeof page, 0);
    if (!ReadDeviceInfoPage(page, sizeof page))
        return false;
    return deviceInfo_.ParseInfoPage(page, sizeof page);
}

uint32_t zmTambletDevice::Run()
{
    uint8_t page[kTambletPageSize] = {};
    if (!ReadDigestPage(page, sizeof page))
        return 1;
    // Bytes 6 and 7 hold a big-endian data length: 0x01 and 0x02 give 258, and the result must
    // equal kTambletDigestSize. A first byte of zero, or one with its top bit set, also fails.
    const size_t length = static_cast<size_t>(page[6]) << 8 | page[7];
    if (page[0] == 0 || (page[0] & kErrorBit) || length != kTambletDigestSize)
        return 1;
    // The digest bytes follow the 8-byte record header.
    digest_.Store(page + kRecordHeader);
    return 0;
}

std::wstring zmTambletDevice::GetDigestString()
{
    if (digestText_.empty()) {
        if (!digest_.IsReady())
            return std::wstring();
        uint8_t bytes[kTambletDigestSize];
        digest_.Read(bytes);
        digestText_ = tamblet::DigestToHexString(bytes);
    }
    return digestText_;
}

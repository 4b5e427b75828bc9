#include "zmTambletInfo.h"

namespace {

constexpr uint8_t kErrorBit = 0x80;
constexpr uint8_t kKindUtf16Le = 0x14;
constexpr size_t kRecordHeader = 8;

enum InfoFieldId : uint8_t {
    FieldVendorId = 1,
    FieldProductId = 2,
    FieldManufacturer = 3,
    FieldProduct = 4,
    FieldSerial = 5,
    FieldHardwareRevision = 6,
    FieldWriteBlockStatus = 7,
};

}  // namespace

bool zmTambletInfo::ParseInfoPage(const uint8_t* page, size_t size)
{
    if (!page)
        return false;
    // Every value is read with its own byte order (lengths big-endian, numbers and texts
    // little-endian), so the walk reads the page the same way on any host and never changes it.
    size_t at = 0;
    while (at < size && page[at] != 0) {
        const uint8_t* record = page + at;
        if (record[0] & kErrorBit)
            return false;
        if (size - at < kRecordHeader)
            return false;
        const size_t length = static_cast<size_t>(record[6]) << 8 | record[7];
        if (size - at - kRecordHeader < length)
            return false;
        const uint8_t* value = record + kRecordHeader;
        switch (record[2]) {
        case FieldVendorId:
        case FieldProductId:
        case FieldHardwareRevision:
        case FieldWriteBlockStatus: {
            // A number is the first two value bytes whatever the length says; they must lie in the page.
            if (size - at - kRecordHeader < 2)
                return false;
            const int32_t number = value[0] | value[1] << 8;
            if (record[2] == FieldVendorId)
                vendorId = number;
            else if (record[2] == FieldProductId)
                productId = number;
            else if (record[2] == FieldHardwareRevision)
                hardwareRevision = number;
            else
                writeBlockStatus = number;
            break;
        }
        case FieldManufacturer:
        case FieldProduct:
        case FieldSerial: {
            if (record[1] != kKindUtf16Le)
                break;
            std::wstring text;
            text.reserve(length / 2);
            for (size_t i = 0; i + 1 < length; i += 2)
                text.push_back(static_cast<wchar_t>(value[i] | value[i + 1] << 8));
            if (record[2] == FieldManufacturer)
                manufacturer = std::move(text);
            else if (record[2] == FieldProduct)
                product = std::move(text);
            else
                serial = std::move(text);
            break;
        }
        default:
            break;
        }
        at += kRecordHeader + length;
    }
    return true;
}

// Identification of one disk: IDENTIFY data, the dock's product-information block, the product
// code in a drive model, and SMART values.
#include "DeviceCatalog.h"
#include "DeviceInfoMgr.h"
#include "DriveEnumeration.h"

#include <zmplatform/ascii.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// GetDeviceInfo stores these texts in lastError; its bool result only says whether the record is
// usable, and the text names the step that failed.
const char kNoDeviceHandle[] = "GetDeviceInfo: Could not get handle to drive.";
const char kInvalidBusType[] = "GetDeviceInfo: Invalid bus type. Expected USB, FireWire, or SATA.";
const char kNoDriveInformation[] = "GetDeviceInfo: Could not get drive information.";
const char kNotSupported[] = "GetDeviceInfo: Not a supported Quarn device.";
const char kNoZmMatch[] = "GetDeviceInfo: Failed to match ZM code.";
const char kNoQuarnInformation[] = "GetDeviceInfo: Could not get Quarn product information.";
const char kNoSmart[] = "GetDeviceInfo: Could not get SMART information.";
// The vendor name used when neither the catalog path nor the block supplies one.
const char kMakerName[] = "Quarn";

// IDENTIFY DEVICE fields, as byte offsets into the 512-byte answer.
constexpr size_t kSerialOffset = 20, kSerialSize = 20;      // words 10-19
constexpr size_t kFirmwareOffset = 46, kFirmwareSize = 8;   // words 23-26
constexpr size_t kModelOffset = 54, kModelSize = 40;        // words 27-46
constexpr size_t kLba28Offset = 120;                        // words 60-61
constexpr size_t kCommandSetOffset = 172;                   // word 86
// Bit 10 of word 86 selects the 64-bit sector count of words 100-103 over the 32-bit count of
// words 60-61.
constexpr uint16_t kLba48Supported = 1u << 10;
constexpr size_t kLba48Offset = 200;                        // words 100-103

/// Closes the volume on every way out of the identification.
class VolumeGuard {
public:
    explicit VolumeGuard(HANDLE handle) : handle_(handle) {}
    ~VolumeGuard()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    // Copying is deleted so that only one guard closes a given handle.
    VolumeGuard(const VolumeGuard&) = delete;
    VolumeGuard& operator=(const VolumeGuard&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

uint16_t le16(const uint8_t* p)
{
    // Little-endian on any host: the bytes 0x34, 0x12 give 0x1234.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(le16(p)) | (static_cast<uint32_t>(le16(p + 2)) << 16);
}

uint64_t le64(const uint8_t* p)
{
    return static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

// ASCII only; used to decide whether a block's text field starts with text at all.
bool isLetterOrDigit(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool startsWith(const std::string& text, const char* prefix)
{
    // When the text is shorter than the prefix, compare returns nonzero, so "Z" does not start
    // with "ZM".
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

/// ATA sends the first character of each text word in its high byte.
void exchangeWordBytes(uint8_t* data, size_t firstWord, size_t words)
{
    // Works in place. For example, if bytes 54 and 55 hold 'D' and 'W', they become 'W' and 'D',
    // giving the reading order "WD".
    for (size_t w = firstWord; w < firstWord + words; ++w)
        std::swap(data[2 * w], data[2 * w + 1]);
}

std::string trimmed(std::string text)
{
    // TrimRight runs first on the local copy, and its returned reference goes to TrimLeft, so both
    // ends are stripped.
    return TrimLeft(TrimRight(text));
}

void resetKeepingIndex(DeviceInfo& out)
{
    // The index is the record's device number, so clearing the record must not lose it.
    const int32_t index = out.index;
    out = DeviceInfo();
    out.index = index;
}

/// Hexadecimal digits only, at least one; anything else is not a number here.
bool parseHex(const std::string& text, int32_t& value)
{
    // More than eight digits would not fit in 32 bits. For example, "1A2" parses to 0x1A2 = 418.
    if (text.empty() || text.size() > 8)
        return false;
    for (char c : text) {
        if (!zmplatform::isAsciiHexDigit(c))
            return false;
    }
    value = static_cast<int32_t>(std::strtoul(text.c_str(), nullptr, 16));
    return true;
}

/// The chip model is six bytes that a six-character model fills without a terminator.
void copyChipModel(char (&field)[6], const uint8_t* source)
{
    const std::string model = FieldText(source, sizeof field);
    // FieldText stops at the first zero or after six bytes; the memset clears the bytes that a
    // shorter model leaves.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, model.data(), model.size());
}

// Maps a SMART attribute id to its SMART_DATA member; any other id, including 0 for an unused
// table entry, gives nullptr and is skipped.
uint32_t SMART_DATA::*smartField(uint8_t id)
{
    switch (id) {
    case 1: return &SMART_DATA::rawReadErrorRate;
    case 2: return &SMART_DATA::throughputPerformance;
    case 3: return &SMART_DATA::spinUpTime;
    case 4: return &SMART_DATA::startStopCount;
    case 5: return &SMART_DATA::reallocatedSectors;
    case 7: return &SMART_DATA::seekErrorRate;
    case 9: return &SMART_DATA::powerOnHours;
    case 10: return &SMART_DATA::spinRetryCount;
    case 11: return &SMART_DATA::calibrationRetryCount;
    case 12: return &SMART_DATA::powerCycleCount;
    case 13: return &SMART_DATA::softReadErrorRate;
    case 193: return &SMART_DATA::loadUnloadCycleCount;
    case 194: return &SMART_DATA::temperature;
    case 195: return &SMART_DATA::hardwareEccRecovered;
    case 196: return &SMART_DATA::reallocationEventCount;
    case 197: return &SMART_DATA::currentPendingSectors;
    case 198: return &SMART_DATA::offlineUncorrectable;
    case 199: return &SMART_DATA::udmaCrcErrorCount;
    case 200: return &SMART_DATA::multiZoneErrorRate;
    case 202: return &SMART_DATA::dataAddressMarkErrors;
    case 221: return &SMART_DATA::gSenseErrorRate;
    case 228: return &SMART_DATA::powerOffRetractCount;
    default: return nullptr;
    }
}

}  // namespace

// Opens the volume of slot 0, accepts only USB, FireWire or SATA, reads IDENTIFY, and then asks
// the disk for the product block. The block wins; otherwise a "ZM" model on SATA or USB is looked
// up by its code; otherwise the disk is a plain drive unless quarnOnly rejects it. Geometry and,
// on request, SMART follow.
bool DeviceInfoMgr::GetDeviceInfo(DriveElt& drive, DeviceInfo& out, bool readSmart, bool quarnOnly)
{
    // Clearing first keeps values from an earlier use of the record out of this result.
    resetKeepingIndex(out);
    out.driveInfo.drive = drive;
    if (!drive.valid)
        return false;

    // The guard closes the handle on every return below.
    VolumeGuard volume(OpenDrive(drive.volumes[0].letter));
    if (!volume.valid()) {
        lastError = kNoDeviceHandle;
        resetKeepingIndex(out);
        return false;
    }
    const int32_t busType = QueryBusType(volume.get());
    if (busType != BusTypeUsb && busType != BusType1394 && busType != BusTypeSata) {
        lastError = kInvalidBusType;
        resetKeepingIndex(out);
        return false;
    }
    out.busType = busType;

    // Zero-filled, so fields the command leaves unwritten read as empty text or zero.
    uint8_t identify[512] = {};
    if (!AtaIdentifyDevice(volume.get(), 0, identify)) {
        lastError = kNoDriveInformation;
        return false;
    }
    // Only the serial, firmware and model words are exchanged; the numeric words stay
    // little-endian for le16, le32 and le64.
    exchangeWordBytes(identify, 10, 10);
    exchangeWordBytes(identify, 23, 4);
    exchangeWordBytes(identify, 27, 20);
    ParseIdentifyData(drive, identify);
    // ParseIdentifyData wrote into the caller's drive, so it is copied into the record again.
    out.driveInfo.drive = drive;
    out.driveInfo.valid = true;

    uint8_t answer[512] = {};
    ProductInfoBuffer block = {};
    bool haveBlock = false;
    if (AtaIdentifyDevice(volume.get(), kProductInfoFeature, answer)) {
        std::memcpy(block, answer, sizeof block);
        // A block that arrives byte-exchanged shows its signature as 0x5A, 0xEC and is restored
        // first; only the native-order signature counts as a block.
        if (block[0] == 0x5A && block[1] == 0xEC)
            SwapProductInfo(block);
        haveBlock = block[0] == 0xEC && block[1] == 0x5A;
    }

    // Tested on the exchanged bytes, so 'Z' and 'M' are the first two model characters in reading
    // order.
    const bool codeInModel = identify[kModelOffset] == 'Z' && identify[kModelOffset + 1] == 'M';
    if (haveBlock) {
        if (!ParseProductInfo(out, block)) {
            lastError = kNotSupported;
            return false;
        }
        out.dock.isQuarnDevice = true;
    } else if ((busType == BusTypeSata || busType == BusTypeUsb) && codeInModel) {
        // The first five model characters form the product code.
        const std::string code = FieldText(identify + kModelOffset, 5);
        if (!MatchZmCode(out, code.c_str())) {
            lastError = kNoZmMatch;
            return false;
        }
        out.dock.isQuarnDevice = true;
        out.driveInfo.valid = true;
    } else if (quarnOnly) {
        lastError = kNoQuarnInformation;
        resetKeepingIndex(out);
        return false;
    } else {
        out.dock.isQuarnDevice = false;
        out.driveInfo.valid = true;
    }

    // The result is ignored; when the request fails, the geometry zeroed by the reset stays.
    GetDriveGeometry(volume.get(), &out.driveInfo.geometry);

    // A SMART failure sets lastError but still returns true, with smartValid false.
    if (readSmart) {
        uint8_t smart[512];
        if (AtaSmartReadData(volume.get(), smart)) {
            // A fresh SMART_DATA is all 0xFF, so attributes absent from the table read as -1.
            SMART_DATA values;
            ParseSmartAttributes(values, smart);
            out.driveInfo.smart = values;
            out.driveInfo.smartValid = true;
        } else {
            lastError = kNoSmart;
            out.driveInfo.smartValid = false;
        }
    }
    return true;
}

void DeviceInfoMgr::ParseIdentifyData(DriveElt& drive, const IdentifyData& data)
{
    const std::string modelText = trimmed(FieldText(data + kModelOffset, kModelSize));
    std::string vendor;
    std::string model;
    // "WDC WD10EZEX" gives vendor "WDC" and model "WD10EZEX"; a "ZM..." model with a space gives
    // vendor "Unknown"; "ST1000DM003" gives vendor "Seagate" and the whole text as model.
    const size_t space = modelText.find(' ');
    if (space != std::string::npos) {
        model = modelText.substr(space + 1);
        vendor = startsWith(modelText, "ZM") ? "Unknown" : modelText.substr(0, space);
    } else if (startsWith(modelText, "ST")) {
        vendor = "Seagate";
        model = modelText;
    } else {
        // One word that names no vendor: the model keeps the whole text.
        model = modelText;
    }
    CopyText(drive.vendor, vendor);
    CopyText(drive.model, model);
    CopyText(drive.serialNumber, trimmed(FieldText(data + kSerialOffset, kSerialSize)));
    CopyText(drive.firmwareRevision, trimmed(FieldText(data + kFirmwareOffset, kFirmwareSize)));

    // Filled only while capacity is still -1; the value is the ATA sector count, not bytes.
    if (drive.capacity == -1) {
        if (le16(data + kCommandSetOffset) & kLba48Supported)
            drive.capacity = static_cast<int64_t>(le64(data + kLba48Offset));
        else
            drive.capacity = static_cast<int64_t>(le32(data + kLba28Offset));
    }
}

bool DeviceInfoMgr::MatchZmCode(DeviceInfo& out, const char* code)
{
    // A missing entry leaves `out` as it was.
    const CatalogLookupResult entry = FindCatalogEntryByZmCode(code);
    if (!entry.found)
        return false;
    DockInfo& dock = out.dock;
    CopyText(dock.name, entry.displayEsata.empty() ? std::string("Unknown device") : entry.displayEsata);
    // The catalog writes the USB product id's hexadecimal digits as a decimal number.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", entry.productId);
    dock.productId = static_cast<int32_t>(std::strtol(digits, nullptr, 16));
    CopyText(dock.zmCode, entry.zmCode.substr(0, 5));
    CopyText(dock.vendorName, kMakerName);
    dock.fireWireVendorId = kQuarnFireWireVendorId;
    dock.usbVendorId = kQuarnUsbVendorId;
    // -1 marks that no product block was read for this record.
    dock.bufferVersion = -1;
    return true;
}

bool DeviceInfoMgr::ParseProductInfo(DeviceInfo& out, const ProductInfoBuffer& block)
{
    // The product text of a version 0 block may run past offset 12, but never past the block.
    const std::string product = isLetterOrDigit(block[4]) ? FieldText(block + 4, sizeof block - 4) : std::string();
    const std::string name = isLetterOrDigit(block[16]) ? FieldText(block + 16, 32) : std::string();

    CatalogLookupResult byName, byCode, byNameField;
    if (!product.empty()) {
        byName = FindCatalogEntryByDeviceString(product.c_str(), -1);
        byCode = FindCatalogEntryByZmCode(product.c_str());
    }
    if (!name.empty())
        byNameField = FindCatalogEntryByDeviceString(name.c_str(), -1);

    // The version is the dword at 12; a version 1 block with a nonzero word at 144 is read as
    // version 2, so its product and chip ids are used.
    auto bufferVersion = [&block] {
        int32_t v = static_cast<int32_t>(le32(block + 12));
        if (v == 1 && le16(block + 144) != 0)
            v = 2;
        return v;
    };
    const CatalogLookupResult* entry = nullptr;
    int32_t version = 0;
    // Order of trust: product text as a device string (version 0), then product text as a code
    // (block version only when the name field has text), then the name field.
    if (byName.found) {
        entry = &byName;
        version = 0;
    } else if (byCode.found) {
        entry = &byCode;
        version = name.empty() ? 0 : bufferVersion();
    } else if (byNameField.found) {
        entry = &byNameField;
        version = bufferVersion();
    } else {
        return false;
    }

    DockInfo& dock = out.dock;
    DriveInfo& drive = out.driveInfo;
    drive.valid = true;

    // A dword at 12 of 0x80000000 or more gives a negative version and skips the name and code.
    if (version >= 0) {
        dock.bufferVersion = version;
        // The name prefers the catalog display, then the block's name field, then the eSATA
        // display.
        if (!entry->display.empty())
            CopyText(dock.name, entry->display);
        else if (!name.empty())
            CopyText(dock.name, name);
        else
            CopyText(dock.name, entry->displayEsata);
        CopyText(dock.zmCode, entry->zmCode.substr(0, 5));
    }

    if (version >= 1) {
        CopyText(dock.vendorName, FieldText(block + 48, 20));
        dock.fireWireVendorId = static_cast<int32_t>(le32(block + 68));
        dock.usbVendorId = static_cast<int32_t>(le32(block + 72));
        CopyText(dock.serialNumber, FieldText(block + 76, 20));
        CopyText(dock.firmwareVersion, FieldText(block + 96, 10));

        // Sizes from the drive's native maximum, visible size and DCO boundary, without wrap-around.
        const uint64_t maximum = le64(block + 108);
        const uint64_t visible = le64(block + 116);
        const uint64_t boundary = le64(block + 124);
        // For example, maximum 1000, visible 900 and boundary 949 give dco = 50 and hpa = 1000 -
        // 900 - 50 = 50; a boundary at or above the maximum gives dco 0.
        const uint64_t dco = boundary < maximum ? maximum - boundary - 1 : 0;
        const uint64_t hpa = (visible <= maximum && dco <= maximum - visible) ? maximum - visible - dco : 0;
        drive.dcoSize = static_cast<int64_t>(dco);
        drive.hpaSize = static_cast<int64_t>(hpa);
        drive.maxCapacity = static_cast<int64_t>(maximum);
        drive.visibleCapacity = static_cast<int64_t>(visible);

        dock.readWriteMode = block[135] == 1 ? 1 : 0;
        for (int bay = 0; bay < 4; ++bay) {
            const uint8_t temperature = block[136 + 2 * bay];
            drive.temperature[bay] = temperature;
            // Temperatures are stored as read; health is known only for 1..99, otherwise -1.
            drive.health[bay] = (temperature >= 1 && temperature <= 99) ? (block[137 + 2 * bay] != 0 ? 1 : 0) : -1;
        }
        dock.blockFlag132 = block[132];
        dock.blockFlag133 = block[133];
    }

    if (version < 2) {
        const std::string code = FieldText(dock.zmCode, sizeof dock.zmCode);
        int32_t productId = 0;
        // Below version 2, the product id comes from the code's hex digits after its first two
        // characters: "ZM1A2" gives 0x1A2. When parsing fails, the id stays.
        if (code.size() > 2 && parseHex(code.substr(2), productId))
            dock.productId = productId;
    } else {
        dock.productId = le16(block + 144);
        dock.chipIdHi = block[147];
        dock.chipIdLo = static_cast<int32_t>(le32(block + 148));
    }

    if (version >= 4) {
        // The PIN is four raw bytes with no terminator.
        std::memcpy(dock.pin, block + 164, sizeof dock.pin);
        dock.fanKickOnThreshold = block[168];
        dock.enclosureAlarmThreshold = block[169];
        dock.driveWarningThreshold = block[170];
        dock.driveAlarmThreshold = block[171];
        dock.systemWarningEnabled = block[172] == 1 ? 1 : 0;
        dock.systemAlarmEnabled = block[173] == 1 ? 1 : 0;
        dock.raidWarningEnabled = block[174] == 1 ? 1 : 0;
        dock.raidAlarmEnabled = block[175] == 1 ? 1 : 0;
        dock.hpaDcoMode = block[184];
        copyChipModel(dock.chipModel, block + 178);
        drive.startsStops = static_cast<int32_t>(le32(block + 188));
        drive.powerCycles = static_cast<int32_t>(le32(block + 192));
        drive.badSectors = static_cast<int32_t>(le32(block + 196));
    }

    // Fields that the block left empty or at -1, including every field of a version 0 block, get
    // the maker's values.
    if (dock.vendorName[0] == '\0')
        CopyText(dock.vendorName, kMakerName);
    if (dock.fireWireVendorId == -1)
        dock.fireWireVendorId = kQuarnFireWireVendorId;
    if (dock.usbVendorId == -1)
        dock.usbVendorId = kQuarnUsbVendorId;

    if (version >= 4) {
        const std::string chipModel = FieldText(dock.chipModel, sizeof dock.chipModel);
        // Substring test: for example, a chip model "936Q" counts as known and gives type 2.
        const bool knownChip = std::string("936QSE").find(chipModel) != std::string::npos ||
                               std::string("936DS").find(chipModel) != std::string::npos;
        dock.chipType = knownChip ? 2 : 3;
    } else {
        dock.chipType = 3;
    }
    return true;
}

void DeviceInfoMgr::ParseSmartAttributes(SMART_DATA& out, const SmartReadData& answer)
{
    // The attribute table starts at byte 2 and holds 30 entries of 12 bytes, each with its id at
    // byte 0. Only the low 16 bits of the raw value at byte 5 are read, so entry i's value sits at
    // bytes 2 + 12i + 5 and 2 + 12i + 6.
    constexpr size_t kFirstEntry = 2, kEntrySize = 12, kEntries = 30, kRawOffset = 5;
    for (size_t i = 0; i < kEntries; ++i) {
        const uint8_t* entry = answer + kFirstEntry + i * kEntrySize;
        if (uint32_t SMART_DATA::*field = smartField(entry[0]))
            out.*field = le16(entry + kRawOffset);
    }
}

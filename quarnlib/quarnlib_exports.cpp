// The library's exported functions: thin readers over the device manager's last scan and the catalog.
#include "quarnlib.h"

#include "DeviceCatalog.h"
#include "DeviceInfoMgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

/// A fixed text field, measured without reading past its end (some fields fill up unterminated).
struct Text {
    // Not owned: points into the measured field or buffer, so it is valid only while that storage
    // lives.
    const char* data;
    size_t length;
    // The array form bounds the scan by the array size, so a 6-byte field holding six characters
    // and no zero measures 6, not more.
    template <size_t N>
    Text(const char (&field)[N]) : data(field), length(strnlen(field, N))
    {
    }
    // For a pointer the caller gives the bound; a buffer with no zero inside `bound` measures
    // exactly `bound`.
    Text(const char* text, size_t bound) : data(text), length(strnlen(text, bound)) {}
    bool empty() const { return length == 0; }
};

/// strncpy semantics over a field: zero padding up to `len`, no terminator when the text fills it.
void boundedCopy(char* dst, size_t len, Text text)
{
    // For a 10-character text and len 4, 4 bytes are copied and nothing is zeroed, so no
    // terminator; for len 16, 10 are copied and 6 zeroed. len 0 writes nothing.
    const size_t count = std::min(text.length, len);
    std::memcpy(dst, text.data, count);
    std::memset(dst + count, 0, len - count);
}

/// The record of device `dev` of the last scan, or null; creates the manager on first use.
const DeviceInfo* device(int32_t dev)
{
    // The vector belongs to the manager and is only read here; the returned pointer refers into
    // it.
    const std::vector<DeviceInfo>& list = DeviceInfoMgr::Instance()->Devices();
    // The negativity test comes first so the cast to size_t cannot turn -1 into a huge index that
    // slips past the size check.
    if (dev < 0 || static_cast<size_t>(dev) >= list.size())
        return nullptr;
    return &list[static_cast<size_t>(dev)];
}

// Shared entry of the per-device readers: 0 for a bad index or a null output, otherwise whatever
// `read` returns. `out` is only tested here; `read` writes it.
template <class Read>
int32_t onDevice(int32_t dev, const void* out, Read read)
{
    const DeviceInfo* d = device(dev);
    if (!d || !out)
        return 0;
    return read(*d);
}

/// A number that is unknown at -1: then 0 and nothing written.
template <class Out, class Field>
int32_t knownNumber(int32_t dev, Out* out, Field field)
{
    // Example: a field of -1 gives 0 and leaves *out as the caller had it; a field of 42 writes 42
    // and gives 1.
    return onDevice(dev, out, [&](const DeviceInfo& d) {
        const auto value = field(d);
        if (value == -1)
            return 0;
        *out = static_cast<Out>(value);
        return 1;
    });
}

/// A number that is always written, so that -1 reaches the caller; 0 for -1.
template <class Out, class Field>
int32_t alwaysNumber(int32_t dev, Out* out, Field field)
{
    return onDevice(dev, out, [&](const DeviceInfo& d) {
        const auto value = field(d);
        *out = static_cast<Out>(value);
        // For an unsigned Out, -1 arrives converted, e.g. 0xFFFFFFFF for uint32_t, while the
        // result is 0.
        return value == -1 ? 0 : 1;
    });
}

/// A text copied bounded by `len`; 1 when the text is not empty.
template <class Field>
int32_t textField(int32_t dev, char* dst, size_t len, Field field)
{
    return onDevice(dev, dst, [&](const DeviceInfo& d) {
        const Text text = field(d);
        boundedCopy(dst, len, text);
        // The result comes from the source text, not from what fit: with len 0 nothing is copied
        // yet a non-empty field still gives 1.
        return text.empty() ? 0 : 1;
    });
}

/// A text whose result says whether the device has a product code.
template <class Field>
int32_t textFollowingCode(int32_t dev, char* dst, size_t len, Field field)
{
    return onDevice(dev, dst, [&](const DeviceInfo& d) {
        boundedCopy(dst, len, field(d));
        // The copied text does not affect the result: a device with a name but an empty product
        // code gives 0 with the name written.
        return Text(d.dock.zmCode).empty() ? 0 : 1;
    });
}

/// A number formatted in upper-case hex, copied with the smaller of `len` and `bound`.
template <class Field>
int32_t hexField(int32_t dev, char* dst, size_t len, const char* format, size_t bound, bool zeroUnknown, Field field)
{
    return onDevice(dev, dst, [&](const DeviceInfo& d) {
        // With zeroUnknown, used for the product id, 0 also counts as unknown; the vendor ids
        // instead print 0 as zero digits.
        const int32_t value = field(d);
        if (value == -1 || (zeroUnknown && value == 0))
            return 0;
        char digits[16];
        // Example: value 0x1A2B with "%04X" gives "1A2B"; the cast hands %X the unsigned type it
        // expects.
        std::snprintf(digits, sizeof digits, format, static_cast<unsigned>(value));
        // Each caller's bound is the width plus one, so with len at least the bound the byte after
        // the digits is zeroed: "1A2B" into len 8 becomes 1A2B and four zeros. With len 4 it stays
        // unterminated.
        boundedCopy(dst, std::min(len, bound), Text(digits, sizeof digits));
        return 1;
    });
}

/// A switch: writes 1 for on and 0 for anything else; 0 and nothing written when unknown.
template <class Field>
int32_t switchField(int32_t dev, int32_t* out, Field field)
{
    return onDevice(dev, out, [&](const DeviceInfo& d) {
        // Example: a field of 2 writes 0 and gives 1, since only exactly 1 counts as on; -1 gives
        // 0 without writing.
        const int32_t value = field(d);
        if (value == -1)
            return 0;
        *out = value == 1 ? 1 : 0;
        return 1;
    });
}

// `values` picks which four-entry per-bay array of DriveInfo is read. The bay is checked before
// any lookup, so bay 4 gives 0 with *out untouched and the index stays in range.
int32_t bayValue(int32_t dev, int32_t bay, uint32_t* out, int32_t (DriveInfo::*values)[4])
{
    if (bay < 0 || bay > 3)
        return 0;
    return knownNumber(dev, out, [&](const DeviceInfo& d) { return (d.driveInfo.*values)[bay]; });
}

// Copies a catalog match into `out`; when nothing matched, `out` is left as it was and the result
// is false.
QuarnBool fillDevInfo(const CatalogLookupResult& match, QuarnDevInfo& out)
{
    if (!match.found)
        return QuarnFalse;
    out.productId = match.productId;
    // Unlike boundedCopy this always keeps a zero: a 10-character text into an 8-byte field copies
    // 7 and zeroes the last byte.
    auto copyTerminated = [](char* dst, size_t size, const std::string& text) {
        const size_t count = std::min(text.size(), size - 1);
        std::memcpy(dst, text.data(), count);
        std::memset(dst + count, 0, size - count);
    };
    copyTerminated(out.zmCode, sizeof out.zmCode, match.zmCode);
    copyTerminated(out.display, sizeof out.display, match.display);
    copyTerminated(out.displayEsata, sizeof out.displayEsata, match.displayEsata);
    out.appTunevale = match.appTunevale;
    out.appDrevik = match.appDrevik;
    return QuarnTrue;
}

}  // namespace

// ---- lifecycle and scan ----

int32_t quarnlib_Open()
{
    // The catalog is loaded before the manager is reached; the result reports only whether the
    // catalog loaded.
    const bool parsed = LoadDeviceCatalog();
    DeviceInfoMgr::Instance();
    return parsed ? 1 : 0;
}

void quarnlib_Close()
{
    // The catalog is cleared first, then the manager is destroyed; a later call reaching
    // Instance() goes through the manager's Instance() again.
    ClearDeviceCatalog();
    DeviceInfoMgr::Destroy();
}

int32_t quarnlib_FindDevices(int32_t readSmart)
{
    DeviceInfoMgr* manager = DeviceInfoMgr::Instance();
    // An empty catalog gives -1 without scanning, so -1 tells a missing catalog apart from a scan
    // that found nothing.
    if (DeviceCatalog.empty())
        return -1;
    // Only exactly 1 turns SMART reading on; 2 counts as off. The third flag is set, the position
    // in which quarnlib_devel_FindDevices passes its quarnOnly argument.
    return manager->FindDevices(readSmart == 1 ? QuarnTrue : QuarnFalse, QuarnFalse, QuarnTrue);
}

void quarnlib_GetLastError(char* dst, size_t len)
{
    // The text is fetched even when dst is null; it is then simply not copied.
    const std::string text = DeviceInfoMgr::Instance()->GetLastError();
    // Same bounding as the field readers: a message of len characters or more arrives without a
    // terminator.
    if (dst)
        boundedCopy(dst, len, Text(text.c_str(), text.size()));
}

int32_t quarnlib_GetDeviceCount()
{
    // Counts the records of the last scan, the same vector the per-device readers index.
    return static_cast<int32_t>(DeviceInfoMgr::Instance()->Devices().size());
}

int32_t quarnlib_GetBusType(int32_t dev, int32_t* out)
{
    // Maps the bus type to 0, 1 or 2; unlike knownNumber, an unknown type still writes -1 before
    // giving 0.
    return onDevice(dev, out, [&](const DeviceInfo& d) {
        switch (d.busType) {
        case BusTypeUsb:
            *out = 0;
            return 1;
        case BusType1394:
            *out = 1;
            return 1;
        case BusTypeSata:
            *out = 2;
            return 1;
        default:
            *out = -1;
            return 0;
        }
    });
}

// ---- the maker's product ----

int32_t quarnlib_Dock_GetBufferVersion(int32_t dev, uint32_t* out)
{
    // alwaysNumber, so a version of -1 reaches the caller as the converted value while the result
    // is 0.
    return alwaysNumber(dev, out, [](const DeviceInfo& d) { return d.dock.bufferVersion; });
}

int32_t quarnlib_Dock_GetZmCode(int32_t dev, char* dst, size_t len)
{
    return textField(dev, dst, len, [](const DeviceInfo& d) { return Text(d.dock.zmCode); });
}

int32_t quarnlib_Dock_GetProductId(int32_t dev, char* dst, size_t len)
{
    // The product id counts as unknown at 0 as well as -1; four digits plus a terminator fit the
    // bound of 5.
    return hexField(dev, dst, len, "%04X", 5, true, [](const DeviceInfo& d) { return d.dock.productId; });
}

int32_t quarnlib_Dock_GetName(int32_t dev, char* dst, size_t len)
{
    // The result follows the product code, not whether the name is empty.
    return textFollowingCode(dev, dst, len, [](const DeviceInfo& d) { return Text(d.dock.name); });
}

int32_t quarnlib_Dock_GetVendorName(int32_t dev, char* dst, size_t len)
{
    return textFollowingCode(dev, dst, len, [](const DeviceInfo& d) { return Text(d.dock.vendorName); });
}

int32_t quarnlib_Dock_GetFireWireVendorId(int32_t dev, char* dst, size_t len)
{
    // Six digits and a terminator give the bound of 7.
    return hexField(dev, dst, len, "%06X", 7, false, [](const DeviceInfo& d) { return d.dock.fireWireVendorId; });
}

int32_t quarnlib_Dock_GetUsbVendorId(int32_t dev, char* dst, size_t len)
{
    return hexField(dev, dst, len, "%04X", 5, false, [](const DeviceInfo& d) { return d.dock.usbVendorId; });
}

int32_t quarnlib_Dock_GetSerialNumber(int32_t dev, char* dst, size_t len)
{
    return textField(dev, dst, len, [](const DeviceInfo& d) { return Text(d.dock.serialNumber); });
}

int32_t quarnlib_Dock_GetFirmwareVersion(int32_t dev, char* dst, size_t len)
{
    return textField(dev, dst, len, [](const DeviceInfo& d) { return Text(d.dock.firmwareVersion); });
}

int32_t quarnlib_Dock_GetChipIdHi(int32_t dev, char* dst, size_t len)
{
    return hexField(dev, dst, len, "%02X", 3, false, [](const DeviceInfo& d) { return d.dock.chipIdHi; });
}

int32_t quarnlib_Dock_GetChipIdLo(int32_t dev, char* dst, size_t len)
{
    // Eight digits and a terminator give the bound of 9; the high half uses two digits and a bound
    // of 3.
    return hexField(dev, dst, len, "%08X", 9, false, [](const DeviceInfo& d) { return d.dock.chipIdLo; });
}

int32_t quarnlib_Dock_IsForensic(int32_t dev, int32_t* out)
{
    return onDevice(dev, out, [&](const DeviceInfo& d) {
        // The search runs over the measured length, so a name filling its field is never read past
        // its end.
        const Text name(d.dock.name);
        *out = std::string_view(name.data, name.length).find("Forensic") != std::string_view::npos ? 1 : 0;
        // The flag is written even for an empty name, as 0, while the result is then 0.
        return name.empty() ? 0 : 1;
    });
}

int32_t quarnlib_Dock_GetReadWriteMode(int32_t dev, uint32_t* out)
{
    return alwaysNumber(dev, out, [](const DeviceInfo& d) { return d.dock.readWriteMode; });
}

int32_t quarnlib_Dock_GetPin(int32_t dev, char* dst, size_t len)
{
    return onDevice(dev, dst, [&](const DeviceInfo& d) {
        // The PIN is copied into at most 4 bytes and is unterminated when it fills them; the copy
        // happens whether or not the PIN is known.
        boundedCopy(dst, std::min<size_t>(len, 4), Text(d.dock.pin));
        // Known only for a Quarn device with buffer version 5 or more and a first PIN byte other
        // than 0xFF.
        const bool known = d.dock.isQuarnDevice && d.dock.bufferVersion >= 5 &&
                           static_cast<unsigned char>(d.dock.pin[0]) != 0xFF;
        return known ? 1 : 0;
    });
}

int32_t quarnlib_Dock_GetFanKickOnThreshold(int32_t dev, uint32_t* out)
{
    return knownNumber(dev, out, [](const DeviceInfo& d) { return d.dock.fanKickOnThreshold; });
}

int32_t quarnlib_Dock_GetEnclosureAlarmThreshold(int32_t dev, uint32_t* out)
{
    return knownNumber(dev, out, [](const DeviceInfo& d) { return d.dock.enclosureAlarmThreshold; });
}

int32_t quarnlib_Dock_GetDriveWarningThreshold(int32_t dev, uint32_t* out)
{
    return knownNumber(dev, out, [](const DeviceInfo& d) { return d.dock.driveWarningThreshold; });
}

int32_t quarnlib_Dock_GetDriveAlarmThreshold(int32_t dev, uint32_t* out)
{
    return knownNumber(dev, out, [](const DeviceInfo& d) { return d.dock.driveAlarmThreshold; });
}

int32_t quarnlib_Dock_SystemWarningEnabled(int32_t dev, int32_t* out)
{
    return switchField(dev, out, [](const DeviceInfo& d) { return d.dock.systemWarningEnabled; });
}

int32_t quarnlib_Dock_SystemAlarmEnabled(int32_t dev, int32_t* out)
{
    return switchField(dev, out, [](const DeviceInfo& d) { return d.dock.systemAlarmEnabled; });
}

int32_t quarnlib_Dock_RaidWarningEnabled(int32_t dev, int32_t* out)
{
    return switchField(dev, out, [](const DeviceInfo& d) { return d.dock.raidWarningEnabled; });
}

int32_t quarnlib_Dock_RaidAlarmEnabled(int32_t dev, int32_t* out)
{
    return switchField(dev, out, [](const DeviceInfo& d) { return d.dock.raidAlarmEnabled; });
}

int32_t quarnlib_Dock_GetOxfordChipModel(int32_t dev, char* dst, size_t len)
{
    // The field may hold six characters with no terminator; the PIN follows it directly.
    return onDevice(dev, dst, [&](const DeviceInfo& d) {
        const Text model(d.dock.chipModel);
        boundedCopy(dst, len, model);
        // Unlike textField, the result reflects what was copied: len 0 gives 0 even for a
        // non-empty model.
        return std::min(len, model.length) > 0 ? 1 : 0;
    });
}

int32_t quarnlib_Dock_GetHpaDcoMode(int32_t dev, uint32_t* out)
{
    return knownNumber(dev, out, [](const DeviceInfo& d) { return d.dock.hpaDcoMode; });
}

// ---- the drive ----

int32_t quarnlib_Drive_GetPhysicalDriveNumber(int32_t dev, uint32_t* out)
{
    return knownNumber(dev, out, [](const DeviceInfo& d) { return d.driveInfo.drive.diskNumber; });
}

int32_t quarnlib_Drive_GetLogicalDriveLetters(int32_t dev, char* buf, int32_t n)
{
    // Below one slot nothing is written, so there is nothing of ours to judge.
    if (n < 1)
        return 0;
    return onDevice(dev, buf, [&](const DeviceInfo& d) {
        // Copies one letter per slot, at most 32: n of 40 writes 32 bytes and leaves the rest, n
        // of 3 writes 3. No terminator is added.
        const int32_t slots = std::min(n, 32);
        for (int32_t i = 0; i < slots; ++i)
            buf[i] = d.driveInfo.drive.volumes[i].letter;
        // Judged by the first slot only; later letters after a zero slot do not change the result.
        return buf[0] != 0 ? 1 : 0;
    });
}

int32_t quarnlib_Drive_GetVolumeName(int32_t dev, int32_t vol, char* dst, size_t len)
{
    // Checked before the lookup so the index into the 32 volume entries stays in range.
    if (vol < 0 || vol > 31)
        return 0;
    return onDevice(dev, dst, [&](const DeviceInfo& d) {
        const Text label(d.driveInfo.drive.volumes[vol].label);
        if (label.empty())
            return 0;
        // At most 32 bytes are copied even when len is larger; an empty label gives 0 with dst
        // untouched.
        boundedCopy(dst, std::min<size_t>(len, 32), label);
        return 1;
    });
}

int32_t quarnlib_Drive_GetModelNumber(int32_t dev, char* dst, size_t len)
{
    return textField(dev, dst, len, [](const DeviceInfo& d) { return Text(d.driveInfo.drive.model); });
}

int32_t quarnlib_Drive_GetSerialNumber(int32_t dev, char* dst, size_t len)
{
    return textField(dev, dst, len, [](const DeviceInfo& d) { return Text(d.driveInfo.drive.serialNumber); });
}

int32_t quarnlib_Drive_GetFirmwareRevision(int32_t dev, char* dst, size_t len)
{
    return textField(dev, dst, len, [](const DeviceInfo& d) { return Text(d.driveInfo.drive.firmwareRevision); });
}

int32_t quarnlib_Drive_GetMaxCapacity(int32_t dev, uint64_t* out)
{
    return knownNumber(dev, out, [](const DeviceInfo& d) { return d.driveInfo.maxCapacity; });
}

int32_t quarnlib_Drive_GetVisibleCapacity(int32_t dev, uint64_t* out)
{
    return knownNumber(dev, out, [](const DeviceInfo& d) { return d.driveInfo.drive.capacity; });
}

int32_t quarnlib_Drive_GetHpaSize(int32_t dev, uint64_t* out)
{
    return knownNumber(dev, out, [](const DeviceInfo& d) { return d.driveInfo.hpaSize; });
}

int32_t quarnlib_Drive_GetDcoSize(int32_t dev, uint64_t* out)
{
    return knownNumber(dev, out, [](const DeviceInfo& d) { return d.driveInfo.dcoSize; });
}

int32_t quarnlib_Drive_GetTemperature(int32_t dev, uint32_t* out)
{
    // The single-drive form reads bay 0.
    return quarnlib_DriveN_GetTemperature(dev, 0, out);
}

int32_t quarnlib_DriveN_GetTemperature(int32_t dev, int32_t bay, uint32_t* out)
{
    return bayValue(dev, bay, out, &DriveInfo::temperature);
}

int32_t quarnlib_Drive_GetHealth(int32_t dev, uint32_t* out)
{
    return quarnlib_DriveN_GetHealth(dev, 0, out);
}

int32_t quarnlib_DriveN_GetHealth(int32_t dev, int32_t bay, uint32_t* out)
{
    return bayValue(dev, bay, out, &DriveInfo::health);
}

int32_t quarnlib_Drive_GetSmartData(int32_t dev, SMART_DATA* out)
{
    return onDevice(dev, out, [&](const DeviceInfo& d) {
        *out = d.driveInfo.smart;
        // The SMART block is copied even when not valid; the result alone tells whether it can be
        // used.
        return d.driveInfo.smartValid ? 1 : 0;
    });
}

int32_t quarnlib_Drive_GetStartsStops(int32_t dev, uint32_t* out)
{
    return knownNumber(dev, out, [](const DeviceInfo& d) { return d.driveInfo.startsStops; });
}

int32_t quarnlib_Drive_GetPowerCycles(int32_t dev, uint32_t* out)
{
    return knownNumber(dev, out, [](const DeviceInfo& d) { return d.driveInfo.powerCycles; });
}

int32_t quarnlib_Drive_GetBadSectors(int32_t dev, uint32_t* out)
{
    return knownNumber(dev, out, [](const DeviceInfo& d) { return d.driveInfo.badSectors; });
}

// ---- decorated names ----

int32_t quarnlib_devel_FindDevices(QuarnBool quarnOnly, QuarnBool unused, QuarnBool readSmart)
{
    // The flags are passed in a different order from this function's parameters: readSmart first,
    // quarnOnly last.
    return DeviceInfoMgr::Instance()->FindDevices(readSmart, unused, quarnOnly);
}

int32_t quarnlib_devel_QuarnDeviceCount()
{
    return DeviceInfoMgr::Instance()->QuarnDeviceCount();
}

int32_t quarnlib_devel_DriveOnlyCount()
{
    return DeviceInfoMgr::Instance()->DriveOnlyCount();
}

QuarnBool quarnlib_devel_GetDeviceInfo(int32_t dev, DeviceInfo* out)
{
    const DeviceInfo* d = device(dev);
    if (!d || !out)
        return QuarnFalse;
    *out = *d;
    return QuarnTrue;
}

QuarnBool quarnlib_devel_GetSmartData(char driveLetter, SMART_DATA& out)
{
    return DeviceInfoMgr::Instance()->GetSmartData(driveLetter, out) ? QuarnTrue : QuarnFalse;
}

QuarnBool quarnlib_devel_CollectDriveInfo(char driveLetter, DriveElt& out, DISK_GEOMETRY_EX* geometry, QuarnBool)
{
    // The fourth flag is accepted but not passed on.
    return DeviceInfoMgr::Instance()->GetDrives(driveLetter, out, geometry) ? QuarnTrue : QuarnFalse;
}

QuarnBool quarnlib_devel_GetUsbTambletFirmwareHash(int32_t hdisk, char driveLetter, char* out, uint64_t size)
{
    return DeviceInfoMgr::Instance()->GetUsbTambletFirmwareHash(hdisk, driveLetter, out, size) ? QuarnTrue
                                                                                                : QuarnFalse;
}

QuarnBool quarnlib_devel_IsValidDeviceString(const char* name, QuarnDevInfo& out, int32_t productId)
{
    // A null name is rejected before any catalog lookup, leaving `out` untouched.
    if (!name)
        return QuarnFalse;
    // The product id goes to the catalog lookup with the name; fillDevInfo fills `out` only on a
    // match.
    return fillDevInfo(FindCatalogEntryByDeviceString(name, productId), out);
}

QuarnBool quarnlib_devel_IsValidProductId(int32_t productId, QuarnDevInfo& out)
{
    return fillDevInfo(FindCatalogEntryByProductId(productId), out);
}

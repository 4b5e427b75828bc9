// Write-blocker units: recognised and described through the write-blocker classes, one unit object
// per call, never kept between calls.
#include "DeviceInfoMgr.h"
#include "DriveEnumeration.h"

#include <zmTambletDevice.h>

#include <cstdio>
#include <cstring>
#include <string>

// The write-blocker classes carry the maker's vendor id of their own; it is the same constant.
static_assert(kTambletUsbVendorId == kQuarnUsbVendorId, "one maker, one USB vendor id");

namespace {

constexpr int kDigestPolls = 60;
constexpr DWORD kDigestPollMs = 1000;
constexpr size_t kDigestDigits = 32;

/// The low 8 bits of each UTF-16 code unit.
std::string narrow(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        out.push_back(static_cast<char>(static_cast<uint32_t>(c) & 0xFF));
    return out;
}

/// Cut to the array less one and terminated.
template <size_t N>
void copyInto(char (&field)[N], const std::string& text)
{
    const size_t count = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), count);
    std::memset(field + count, 0, N - count);
}

template <size_t N>
void copyRevision(char (&field)[N], int32_t revision)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(revision) & 0xFFFFu);
    copyInto(field, text);
}

}  // namespace

bool DeviceInfoMgr::IsUsbTamblet(int32_t diskNumber, char driveLetter)
{
    zmTambletDevice unit(driveLetter);
    const bool found = unit.OpenConnection(diskNumber, driveLetter - 'A');
    if (found)
        unit.Close();
    return found;
}

bool DeviceInfoMgr::CollectUsbTambletInfo(DeviceInfo& record)
{
    record.isUsbTamblet = true;
    DriveElt& drive = record.driveInfo.drive;
    const char letter = drive.volumes[0].letter;
    zmTambletDevice unit(letter);
    if (!unit.OpenConnection(drive.diskNumber, letter - 'A'))
        return false;
    if (!unit.QueryInfo())
        return false;

    const zmTambletInfo& self = unit.GetSelfInfo();
    record.busType = BusTypeUsb;
    record.dock.isQuarnDevice = true;
    record.dock.readWriteMode = self.writeBlockStatus == 0 ? 1 : 0;
    std::string name = narrow(self.product);
    TrimRight(name);
    TrimLeft(name);
    copyInto(record.dock.name, name);
    copyInto(record.dock.vendorName, narrow(self.manufacturer));
    copyInto(record.dock.serialNumber, narrow(self.serial));
    record.dock.usbVendorId = self.vendorId;
    record.dock.productId = self.productId;
    copyRevision(record.dock.firmwareVersion, self.hardwareRevision);

    const zmTambletInfo& attached = unit.GetDeviceInfo();
    record.driveInfo.valid = true;
    drive.usbVendorId = attached.vendorId;
    drive.usbProductId = attached.productId;
    copyInto(drive.model, narrow(attached.product));
    copyInto(drive.vendor, narrow(attached.manufacturer));
    copyInto(drive.serialNumber, narrow(attached.serial));
    copyRevision(drive.firmwareRevision, attached.hardwareRevision);

    unit.Close();
    return true;
}

bool DeviceInfoMgr::GetUsbTambletFirmwareHash(int32_t hdisk, char driveLetter, char* out, uint64_t size)
{
    std::string text;
    {
        zmTambletDevice unit(driveLetter);
        // When the probe fails the worker's command fails too, and the wait runs its full length.
        unit.OpenConnection(hdisk, driveLetter - 'A');
        if (unit.Start()) {
            for (int poll = 0; poll < kDigestPolls && !unit.GetDigest().IsReady(); ++poll)
                Sleep(kDigestPollMs);
        }
        text = unit.GetDigest().IsReady() ? narrow(unit.GetDigestString()) : std::string(kDigestDigits, '0');
        // The unit's destructor waits for the worker before anything of it goes.
    }
    if (out && size > 0) {
        const size_t count = std::min<uint64_t>(text.size(), size - 1);
        std::memcpy(out, text.data(), count);
        out[count] = '\0';
    }
    return !text.empty() && text != std::string(kDigestDigits, '0');
}

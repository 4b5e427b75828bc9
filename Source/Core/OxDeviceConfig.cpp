/*
 * Reads the uploader library's information object held in deviceInfo, with fixed fallbacks when
 * none is held, and decodes the enclosure settings from its custom data area: bytes 4 to 7 are
 * signed thresholds, bits 0x10 to 0x80 of byte 8 are switches, and bytes 10 and 11 form the PIN.
 * newOxDeviceInfo and the deleter pair raw storage with placement construction.
 */
#include "OxDeviceConfig.h"

#include "FieldText.h"

#include <cstring>
#include <new>

void OxDeviceInfoDeleter::operator()(zmOxDeviceInfo* info) const
{
    ::operator delete(static_cast<void*>(info));
}

OxDeviceInfoPtr newOxDeviceInfo()
{
    // zmOxDeviceInfoStorage bytes are allocated and all zeroed before construction.
    void* storage = ::operator new(zmOxDeviceInfoStorage);
    std::memset(storage, 0, zmOxDeviceInfoStorage);
    try {
        return OxDeviceInfoPtr(new (storage) zmOxDeviceInfo());
    } catch (...) {
        ::operator delete(storage);
        throw;
    }
}

QString OxDeviceConfig::GetFirmwareString() const { return deviceInfo ? fieldText(deviceInfo->firmware) : QString(); }
int OxDeviceConfig::GetChipType() const { return deviceInfo ? deviceInfo->chipType : 0; }
QString OxDeviceConfig::GetVendorName() const { return deviceInfo ? fieldText(deviceInfo->vendorName) : QString(); }
int OxDeviceConfig::GetFireWireVendorId() const { return deviceInfo ? deviceInfo->fireWireVendorId : 0; }
int OxDeviceConfig::GetChipIdHi() const { return deviceInfo ? deviceInfo->chipIdHi : 0; }
int OxDeviceConfig::GetChipIdLo() const { return deviceInfo ? deviceInfo->chipIdLo : 0; }
int OxDeviceConfig::GetUsbVendorId() const { return deviceInfo ? deviceInfo->usbVendorId : 0; }
unsigned int OxDeviceConfig::GetProductId() const { return deviceInfo ? deviceInfo->productId : 0xFFFFFFFFu; }
QString OxDeviceConfig::GetProductName() const { return deviceInfo ? fieldText(deviceInfo->productName) : QString(); }
QString OxDeviceConfig::GetSerialNumber() const { return deviceInfo ? fieldText(deviceInfo->serialNumber) : QString(); }
unsigned char* OxDeviceConfig::GetCustomData() const { return deviceInfo ? deviceInfo->GetCustomData() : nullptr; }

int OxDeviceConfig::threshold(int byte) const
{
    const unsigned char* area = GetCustomData();
    // The byte is read as signed: 0xFF gives -1 and 0x80 gives -128, so a stored -1 reads the same
    // as a missing area.
    return area ? static_cast<int>(static_cast<signed char>(area[byte])) : -1;
}

bool OxDeviceConfig::switchEnabled(unsigned char bit) const
{
    const unsigned char* area = GetCustomData();
    return area && (area[8] & bit) != 0;
}

int OxDeviceConfig::GetFanKickOnThreshold() const { return threshold(4); }
int OxDeviceConfig::GetEnclosureAlarmThreshold() const { return threshold(5); }
int OxDeviceConfig::GetDriveWarningThreshold() const { return threshold(6); }
int OxDeviceConfig::GetDriveAlarmThreshold() const { return threshold(7); }
bool OxDeviceConfig::IsSystemWarningEnabled() const { return switchEnabled(0x10); }
bool OxDeviceConfig::IsSystemAlarmEnabled() const { return switchEnabled(0x20); }
bool OxDeviceConfig::IsRaidWarningEnabled() const { return switchEnabled(0x40); }
bool OxDeviceConfig::IsRaidAlarmEnabled() const { return switchEnabled(0x80); }

QString OxDeviceConfig::GetPin() const
{
    const unsigned char* area = GetCustomData();
    if (!area)
        return QString();
    // Each byte gives two hex digits: 0x12 and 0xAB give "12ab".
    return QString::asprintf("%02x%02x", area[10], area[11]);
}

// The fields of the bridge-chip device that the uploader library found, as the program reads them.
#pragma once

#include <ruvik.h>

#include <QString>

#include <memory>

/// Frees an information object's storage; the object itself holds nothing to release.
struct OxDeviceInfoDeleter {
    void operator()(zmOxDeviceInfo* info) const;
};
using OxDeviceInfoPtr = std::unique_ptr<zmOxDeviceInfo, OxDeviceInfoDeleter>;

/// A fresh, empty information object in storage of the size the library expects.
OxDeviceInfoPtr newOxDeviceInfo();

class OxDeviceConfig {
public:
    /// Firmware description text; the scan cuts the firmware version out of it.
    QString GetFirmwareString() const;
    /// Bridge-chip type code: 14, 16, 18 or 20; 0 without an information object.
    int GetChipType() const;
    QString GetVendorName() const;
    int GetFireWireVendorId() const;
    int GetChipIdHi() const;
    int GetChipIdLo() const;
    int GetUsbVendorId() const;
    /// All ones when the device reports no product id (and without an information object).
    unsigned int GetProductId() const;
    QString GetProductName() const;
    QString GetSerialNumber() const;
    /// The device's writable custom data area, or null.
    unsigned char* GetCustomData() const;

    /// Enclosure settings in the custom data area: thresholds -1, switches false and the PIN empty
    /// when there is no area.
    int GetFanKickOnThreshold() const;
    int GetEnclosureAlarmThreshold() const;
    int GetDriveWarningThreshold() const;
    int GetDriveAlarmThreshold() const;
    bool IsSystemWarningEnabled() const;
    bool IsSystemAlarmEnabled() const;
    bool IsRaidWarningEnabled() const;
    bool IsRaidAlarmEnabled() const;
    /// Four lower-case hex digits from bytes 10 and 11 of the area.
    QString GetPin() const;

protected:
    /// Information object of the device found by the last successful search, or null.
    OxDeviceInfoPtr deviceInfo;

private:
    int threshold(int byte) const;
    bool switchEnabled(unsigned char bit) const;
};

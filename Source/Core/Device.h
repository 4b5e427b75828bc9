// The program's records of what a scan found.
#pragma once

#include "LoggedDevice.h"

#include <quarnlib/quarnlib.h>

#include <QString>

#include <cstddef>

/// A scanned device: the device library's record followed by what the program adds to it.
/// Deriving keeps the `DeviceInfo` first, so the library can fill a `Device` in place.
struct Device : DeviceInfo {
    /// Made from the bridge-chip device that the uploader library found, not from the device library.
    /// Aligned like the base so that it starts past the base's tail padding, which the compiler would
    /// otherwise fill with these fields and a byte copy of a `DeviceInfo` would overwrite.
    alignas(DeviceInfo) bool fromBridgeLibrary = false;
    /// The product has enclosure alarm settings.
    bool hasEnclosureAlarms = false;
    /// Last write-block test in this scan: 0 not tested, -1 not completed, 1 read/write, 2 write-blocked.
    int writeBlockTestResult = 0;
};

// offsetof on a class with a base is conditionally supported; GCC and Clang give the real offset.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Device, fromBridgeLibrary) >= sizeof(DeviceInfo),
              "the program's fields of a Device must lie past the whole library record");
#pragma GCC diagnostic pop

/// Why the scan rejected a device.
enum IncompatibleReason : int {
    ReasonNone = 0,
    ReasonForeignDevice = 1,
    ReasonUnknownProduct = 2,
    ReasonUnsupportedProduct = 3,
};

/// A device that the scan rejected.
struct IncompatibleDevice {
    QString name;
    QString serial;
    /// Catalog form (see `catalogProductId`).
    int productId = 0;
    IncompatibleReason reason = ReasonNone;
};

/// What the main window compares between two scans to tell newly connected devices.
struct DeviceSnapshot {
    DeviceSnapshot(int productId, const QString& name, const QString& serial, int readWriteMode, bool driveValid,
                   const QString& driveModel, const QString& driveSerial);

    /// This is the older snapshot, `other` the newer one. The drive part is not compared.
    bool operator==(const DeviceSnapshot& other) const;

    int productId;
    QString name;
    QString serial;
    int readWriteMode;
    /// `rowid` holds the drive-present flag, `name` the drive model, `serial` the drive serial.
    LoggedDevice drive;
};

/// The main window's pages: index in its page stack and data of its navigation item.
enum TabIndex : int {
    TabDrive = 0,
    TabProduct = 1,
    TabHpaDco = 2,
    TabFirmware = 3,
    TabAdministration = 4,
    TabSettings = 5,
    TabLog = 6,
    TabAbout = 7,
};

/// The catalog form of a USB product id: its hexadecimal digits read as a decimal number
/// (0x0031 is 31); an id whose hexadecimal form holds a letter is 0; -1 stays -1.
int catalogProductId(int usbProductId);

// Device records built from a few fields, as a scan would leave them.
#pragma once

#include <Device.h>
#include <FieldText.h>

#include <QByteArray>

#include <initializer_list>
#include <utility>

namespace fixtures {

/// One mounted volume: label, letter, size in bytes.
struct Volume {
    const char* label;
    char letter;
    qint64 bytes;
};

// Resets the count first, so calling it again on a fixture replaces the volumes instead of
// appending to them, and an empty list leaves none. Each volume fills the next slot in list order.
inline void setVolumes(Device& d, std::initializer_list<Volume> volumes)
{
    d.driveInfo.drive.volumeCount = 0;
    for (const Volume& v : volumes) {
        VolumeElt& slot = d.driveInfo.drive.volumes[d.driveInfo.drive.volumeCount++];
        slot.letter = v.letter;
        setFieldText(slot.label, v.label);
        slot.totalBytes = v.bytes;
    }
}

inline void setDrive(Device& d, const char* vendor, const char* model, const char* serial, const char* firmware)
{
    d.driveInfo.valid = true;
    d.driveInfo.drive.valid = true;
    setFieldText(d.driveInfo.drive.vendor, vendor);
    setFieldText(d.driveInfo.drive.model, model);
    setFieldText(d.driveInfo.drive.serialNumber, serial);
    setFieldText(d.driveInfo.drive.firmwareRevision, firmware);
}

// Sizes are in sectors and the shown bytes are sectors times sectorSize, e.g. 900 visible sectors
// at 512 bytes give 460800. A -1 leaves a size unknown.
inline void setCapacity(Device& d, qint64 max, qint64 visible, qint64 hpa, qint64 dco, quint32 sectorSize = 512)
{
    d.driveInfo.maxCapacity = max;
    d.driveInfo.visibleCapacity = visible;
    d.driveInfo.hpaSize = hpa;
    d.driveInfo.dcoSize = dco;
    d.driveInfo.geometry.Geometry.BytesPerSector = sectorSize;
}

inline void setProduct(Device& d, int productId, const char* name, const char* serial, const char* firmware)
{
    // Marks the record as a maker device and fixes the vendor text, so fixtures differ only in id,
    // name, serial and firmware.
    d.dock.isQuarnDevice = true;
    d.dock.productId = productId;
    setFieldText(d.dock.name, name);
    setFieldText(d.dock.vendorName, "Quarn, Inc.");
    setFieldText(d.dock.serialNumber, serial);
    setFieldText(d.dock.firmwareVersion, firmware);
}

/// A dock with a drive whose capacity is fully broken down, status from the dock's own block.
inline Device dockWithDrive()
{
    Device d;
    d.busType = 7;
    setDrive(d, "Hollin", "HL2000-A", "WX41A0123456", "01.01A01");
    setVolumes(d, {{"Backup", 'E', 400000000}, {"Cases", 'F', 60000000}});
    // 900000 visible + 99990 HPA + 10 DCO equals the 1000000 maximum, so no sectors are left
    // unused.
    setCapacity(d, 1000000, 900000, 99990, 10);
    d.driveInfo.temperature[0] = 41;
    d.driveInfo.health[0] = 0;
    d.driveInfo.startsStops = 120;
    d.driveInfo.powerCycles = 98;
    d.driveInfo.badSectors = 0;
    setProduct(d, 31, "Ultradock v5", "3A2B00001234", "f_10_0003");
    d.dock.bufferVersion = 4;
    d.dock.usbVendorId = 2344;
    d.dock.fireWireVendorId = 0x00D04B;
    d.dock.chipIdHi = 0x0001;
    // The cast puts an unsigned pattern with its top bit set into the signed field.
    d.dock.chipIdLo = qint32(0x89ABCDEFu);
    d.dock.readWriteMode = 1;
    d.dock.hpaDcoMode = 2;
    return d;
}

/// A USB write-blocker unit: the drive is known from its volumes only.
inline Device tambletWithVolumes(const char* digest)
{
    Device d;
    d.isUsbTamblet = true;
    d.busType = 7;
    setDrive(d, "Hollin", "HL500", "S0123", "1.0");
    setVolumes(d, {{"EVIDENCE", 'G', 1000000000}, {"", 'H', 500000000}});
    // Set here because this fixture never calls setCapacity, which sets the sector size for the
    // others.
    d.driveInfo.geometry.Geometry.BytesPerSector = 512;
    setProduct(d, 23, "Tamblet USB", "0123456789AB", "2.1");
    d.dock.usbVendorId = 2344;
    d.dock.readWriteMode = 1;
    setFieldText(d.dock.firmwareHash, digest);
    return d;
}

} // namespace fixtures

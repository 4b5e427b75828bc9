/*
 * Builds scan snapshots and turns USB product ids into the catalog form used across the program.
 */
#include "Device.h"

DeviceSnapshot::DeviceSnapshot(int productId, const QString& name, const QString& serial, int readWriteMode,
                               bool driveValid, const QString& driveModel, const QString& driveSerial)
    : productId(productId), name(name), serial(serial), readWriteMode(readWriteMode)
{
    drive.rowid = driveValid ? 1 : 0;
    drive.name = driveModel;
    drive.serial = driveSerial;
}

bool DeviceSnapshot::operator==(const DeviceSnapshot& other) const
{
    if (productId != other.productId || name != other.name)
        return false;
    // A product may report its serial one character short; either reading is the same device.
    const QString& newer = other.serial;
    // Older "ABC123", newer "ABC1234": the shortened newer text is "ABC123", which the older
    // contains, so both are the same device. The test runs one way only: the older serial must
    // hold the newer text.
    const QString newerShort = newer.isEmpty() ? newer : newer.chopped(1);
    return serial == newer || serial.contains(newer) || serial.contains(newerShort);
}

int catalogProductId(int usbProductId)
{
    if (usbProductId == -1)
        return -1;
    // Lowercase hex without leading zeros: 0x31 gives "31" and so 31, while 0x1A gives "1a", whose
    // letter returns 0.
    const QString hex = QString::number(static_cast<uint>(usbProductId), 16);
    for (QChar c : hex)
        if (!c.isDigit())
            return 0;
    return hex.toInt();
}

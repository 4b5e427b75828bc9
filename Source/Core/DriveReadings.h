// What the Drive page and the device report both read from a drive record.
#pragma once

#include <quarnlib/quarnlib.h>

#include <QStringList>
#include <QtGlobal>

/// The drive's status values; -1 where missing.
struct DriveStatusValues {
    qint32 temperature;
    qint32 health;
    qint32 startsStops;
    qint32 powerCycles;
    qint32 badSectors;
};

/// The four counters from SMART when `smartValid` is set, else from the product information (bay 0);
/// health always from the product information.
DriveStatusValues driveStatusValues(const DriveInfo& drive);

/// "label (E:)" for each mounted volume, in slot order.
QStringList volumeLines(const DriveElt& drive);

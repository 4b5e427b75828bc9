/*
 * Turns a drive record into the status values and volume lines the pages display, taking the four
 * counters from SMART or from the product information according to the smartValid flag.
 */
#include "DriveReadings.h"

#include "FieldText.h"

#include <algorithm>

DriveStatusValues driveStatusValues(const DriveInfo& drive)
{
    // SMART raw values are unsigned in the record; all bits set is their missing marker.
    const bool smart = drive.smartValid;
    // The SMART values are cast to qint32, so their all-ones missing marker becomes -1 like the
    // other sources.
    return {smart ? qint32(drive.smart.temperature) : drive.temperature[0], drive.health[0],
            smart ? qint32(drive.smart.startStopCount) : drive.startsStops,
            smart ? qint32(drive.smart.powerCycleCount) : drive.powerCycles,
            smart ? qint32(drive.smart.reallocatedSectors) : drive.badSectors};
}

QStringList volumeLines(const DriveElt& drive)
{
    QStringList lines;
    const int count = std::clamp(drive.volumeCount, 0, 32);
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("%1 (%2:)").arg(fieldText(drive.volumes[i].label), QChar::fromLatin1(drive.volumes[i].letter));
    return lines;
}

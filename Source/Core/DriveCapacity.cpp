#include "DriveCapacity.h"

#include <algorithm>
#include <climits>

namespace {

constexpr quint64 kUnknown = ~quint64(0);

/// The mounted volumes' total in sectors; unknown when no volume size is known or the sector size is unusable.
quint64 visibleFromVolumes(const DriveElt& drive, qint32 sectorSize)
{
    if (sectorSize <= 0)
        return kUnknown;
    const int count = std::clamp(drive.volumeCount, 0, 32);
    quint64 total = 0;
    bool anyKnown = false;
    for (int i = 0; i < count; ++i) {
        const qint64 bytes = drive.volumes[i].totalBytes;
        if (bytes < 0)
            continue;
        if (total > kUnknown - 1 - quint64(bytes))
            return kUnknown;
        total += quint64(bytes);
        anyKnown = true;
    }
    return anyKnown ? total / quint64(sectorSize) : kUnknown;
}

} // namespace

void driveCapacityBreakdown(const DriveInfo* drive, quint64* max, quint64* visible, quint64* hpa, quint64* dco,
                            quint64* unused, qint32* sectorSize)
{
    if (!drive)
        return;

    const qint32 bytesPerSector = static_cast<qint32>(drive->geometry.Geometry.BytesPerSector);
    const quint64 maxSectors = quint64(drive->maxCapacity);
    const quint64 hpaSectors = quint64(drive->hpaSize);
    const quint64 dcoSectors = quint64(drive->dcoSize);

    quint64 visibleSectors = quint64(drive->visibleCapacity);
    if (visibleSectors == kUnknown && drive->drive.volumeCount > 0)
        visibleSectors = visibleFromVolumes(drive->drive, bytesPerSector);

    // The parts can only be taken from a known maximum that holds them all; otherwise the
    // subtraction would wrap to a huge figure.
    quint64 unusedSectors = kUnknown;
    if (maxSectors != kUnknown && visibleSectors != kUnknown && hpaSectors != kUnknown && dcoSectors != kUnknown
        && visibleSectors <= maxSectors && hpaSectors <= maxSectors - visibleSectors
        && dcoSectors <= maxSectors - visibleSectors - hpaSectors)
        unusedSectors = maxSectors - visibleSectors - hpaSectors - dcoSectors;

    if (max)
        *max = maxSectors;
    if (visible)
        *visible = visibleSectors;
    if (hpa)
        *hpa = hpaSectors;
    if (dco)
        *dco = dcoSectors;
    if (unused)
        *unused = unusedSectors;
    if (sectorSize)
        *sectorSize = bytesPerSector;
}

bool capacityPercent(quint64 figure, quint64 max, int* percent)
{
    if (figure == kUnknown || max == kUnknown || max == 0)
        return false;
    const double value = double(figure) / double(max) * 100.0;
    // qRound of a value beyond an int is undefined.
    if (!(value < double(INT_MAX)))
        return false;
    if (percent)
        *percent = qRound(value);
    return true;
}

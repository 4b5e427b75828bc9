// The capacity figures that the Drive page and the device report show.
#pragma once

#include <quarnlib/quarnlib.h>

#include <QtGlobal>

/// Maximum, visible, HPA, DCO and unused capacity in sectors (-1 when unknown) and the sector size.
/// Null outputs are skipped; a null `drive` writes nothing.
void driveCapacityBreakdown(const DriveInfo* drive, quint64* max, quint64* visible, quint64* hpa, quint64* dco,
                            quint64* unused, qint32* sectorSize);

/// `figure` as a whole percentage of `max`, rounded half up. False (shown as unknown) when either is
/// unknown, the maximum is 0 or the percentage leaves the range of an int.
bool capacityPercent(quint64 figure, quint64 max, int* percent);

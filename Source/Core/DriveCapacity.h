// The capacity figures that the Drive page and the device report show.
#pragma once

#include <quarnlib/quarnlib.h>

#include <QtGlobal>

/// Maximum, visible, HPA, DCO and unused capacity in sectors (-1 when unknown) and the sector size.
/// Null outputs are skipped; a null `drive` writes nothing.
void driveCapacityBreakdown(const DriveInfo* drive, quint64* max, quint64* visible, quint64* hpa, quint64* dco,
                            quint64* unused, qint32* sectorSize);

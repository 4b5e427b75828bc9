/*
 * Reads a write-blocker unit's firmware digest through the library while holding the library lock,
 * then checks it against the fixed list of expected digests. The worker slot does both steps and
 * emits the text together with the verdict.
 */
#include "TambletWorker.h"

#include "QuarnlibLock.h"
#include "Settings.h"

#include <quarnlib/quarnlib.h>

#include <cstring>

bool readTambletFirmwareHash(int diskNumber, char driveLetter, QString* hash)
{
    // The 40 bytes hold 32 hex digits and a terminator, and `strnlen` keeps the read inside the
    // buffer even when no terminator is written.
    char buffer[40] = {};
    QuarnlibLock lock;
    // The text is handed on either way: a unit without a digest leaves the library's zero text.
    const bool delivered =
        quarnlib_devel_GetUsbTambletFirmwareHash(diskNumber, driveLetter, buffer, sizeof buffer) == QuarnTrue;
    if (hash)
        *hash = QString::fromLatin1(buffer, static_cast<int>(strnlen(buffer, sizeof buffer)));
    return delivered;
}

bool isKnownFirmwareHash(QString hash)
{
    // Empty text never matches, and the comparison is case-sensitive, so an upper-case form of a
    // listed digest is not known.
    return !hash.isEmpty() && settingExpectedFirmwareDigests().contains(hash, Qt::CaseSensitive);
}

void TambletWorker::calculateFirmwareHash(int diskNumber, char driveLetter)
{
    QString hash;
    // The delivery flag is ignored here, so the verdict rests only on the text.
    readTambletFirmwareHash(diskNumber, driveLetter, &hash);
    emit firmwareHashComplete(hash, isKnownFirmwareHash(hash));
}

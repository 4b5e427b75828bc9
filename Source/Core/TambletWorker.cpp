#include "TambletWorker.h"

#include "Settings.h"

#include <quarnlib/quarnlib.h>

#include <cstring>

void readTambletFirmwareHash(int diskNumber, char driveLetter, QString* hash)
{
    char buffer[40] = {};
    // The result is not looked at: a unit without a digest leaves the library's zero text.
    quarnlib_devel_GetUsbTambletFirmwareHash(diskNumber, driveLetter, buffer, sizeof buffer);
    if (hash)
        *hash = QString::fromLatin1(buffer, static_cast<int>(strnlen(buffer, sizeof buffer)));
}

bool isKnownFirmwareHash(QString hash)
{
    return !hash.isEmpty() && settingExpectedFirmwareDigests().contains(hash, Qt::CaseSensitive);
}

void TambletWorker::calculateFirmwareHash(int diskNumber, char driveLetter)
{
    QString hash;
    readTambletFirmwareHash(diskNumber, driveLetter, &hash);
    emit firmwareHashComplete(hash, isKnownFirmwareHash(hash));
}

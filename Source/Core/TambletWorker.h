// The firmware digest of a USB write-blocker unit, computed on a page's worker thread.
#pragma once

#include <QObject>
#include <QString>

/// The digest text of the USB write-blocker unit on that disk: the library's 32 zeros when the unit
/// delivers none (blocks up to a minute while the unit computes). True when the library delivered a digest.
bool readTambletFirmwareHash(int diskNumber, char driveLetter, QString* hash);

/// True when `hash` is exactly one of the expected firmware digests.
bool isKnownFirmwareHash(QString hash);

class TambletWorker : public QObject {
    Q_OBJECT

public:
    TambletWorker() = default;

signals:
    /// Declared for progress reporting; the page drives its dialog from a timer instead.
    void progressChanged(int progress, QString status);
    void firmwareHashComplete(QString hash, bool verified);

public slots:
    void calculateFirmwareHash(int diskNumber, char driveLetter);
};

// The scan: turns the device library's drives (and the uploader library's bridge-chip device) into
// the program's device list and its list of rejected devices.
#pragma once

#include "Device.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

class ScanAllWorker : public QObject {
    Q_OBJECT

public:
    /// Works on the caller's two lists, which every scan empties first.
    ScanAllWorker(QVector<Device>* devices, QVector<IncompatibleDevice>* incompatibleDevices);

    /// Whether this program handles the product; on true `info` holds its catalog entry, else `reason` says why not.
    static bool IsSupported(QuarnDevInfo* info, IncompatibleReason* reason, QString name, QString vendorName,
                            int productId, int usbVendorId);

    /// Cleans the product name, serial number and vendor text of `device` in place.
    static void SanitizeStrings(Device& device);

    /// A product name as the catalog knows it: without a parenthesised part that holds a digit, trimmed,
    /// as local 8-bit text of at most 99 bytes.
    static QByteArray CatalogName(const QString& name);

signals:
    void ScanDone();

public slots:
    void Scan();

private:
    /// Reads the device library's drives; returns the bridge index b, or -1. `makerCount` gets m.
    int readLibraryDevices(int* makerCount);

    QVector<Device>* devices;
    QVector<IncompatibleDevice>* incompatibleDevices;
};

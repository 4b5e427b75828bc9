// The scan: turns the device library's drives (and the uploader library's bridge-chip device) into
// the program's device list and its list of rejected devices.
#pragma once

#include "Device.h"

class OxDeviceConfig;
class OxDeviceMgr;

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

class ScanAllWorker : public QObject {
    Q_OBJECT

public:
    /// Works on the caller's two lists, which every scan empties first. When given, `drivesLeftDisabled`
    /// gets the letter of each disk that the bridge-chip search could not bring back online.
    ScanAllWorker(QVector<Device>* devices, QVector<IncompatibleDevice>* incompatibleDevices,
                  QString* drivesLeftDisabled = nullptr);

    /// Whether this program handles the product; on true `info` holds its catalog entry, else `reason` says why not.
    static bool IsSupported(QuarnDevInfo* info, IncompatibleReason* reason, QString name, QString vendorName,
                            int productId, int usbVendorId);

    /// Cleans the product name, serial number and vendor text of `device` in place.
    static void SanitizeStrings(Device& device);

    /// A product name as the catalog knows it: without a parenthesised part that holds a digit, trimmed,
    /// as local 8-bit text of at most 99 bytes.
    static QByteArray CatalogName(const QString& name);

    /// Writes a bridge-chip dock's serial number into `dock`, cut to the record's field. A later check
    /// of the same dock compares its serial in this form.
    static void SetBridgeSerialNumber(DockInfo& dock, const QString& serial);

signals:
    void ScanDone();

public slots:
    void Scan();

private:
    /// Reads the device library's drives; returns the bridge index b, or -1. `makerCount` gets m.
    int readLibraryDevices(int* makerCount);
    /// Asks the uploader library for its device; adds it, or completes entry `bridgeIndex` (not -1).
    void searchBridgeDevice(int bridgeIndex);
    /// The search with the disk of `dock` taken offline, so that the uploader library can reach the chip.
    int findWithDiskDisabled(OxDeviceMgr* mgr, const Device& dock);
    /// Fills `target` from the device found (`bridgeConfig`) and the catalog entry `info`.
    void fillFromBridgeDevice(Device& target, bool fromBridgeLibrary, OxDeviceMgr* mgr, const QuarnDevInfo& info,
                              int productId, const QString& cleanName);
    /// The optional write-block tests and firmware digests of the listed devices.
    void runRequestedChecks();

    QVector<Device>* devices;
    QVector<IncompatibleDevice>* incompatibleDevices;
    /// The device information of the bridge-chip device that the last search found, or null.
    OxDeviceConfig* bridgeConfig = nullptr;
    QString* drivesLeftDisabled;
};

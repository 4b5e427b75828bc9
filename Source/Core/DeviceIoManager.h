// The program's device manager: owns the scan's lists and the bridge-chip device manager, runs the scan
// on the scan thread and checks upload targets.
#pragma once

#include "Device.h"

#include <zmSingleton.h>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

class OxDeviceMgr;

class DeviceIoManager : public QObject, public zmSingleton<DeviceIoManager> {
    Q_OBJECT

public:
    /// Creates the bridge-chip device manager and opens the uploader library through it.
    DeviceIoManager();
    /// Closes the uploader library and destroys the bridge-chip device manager.
    ~DeviceIoManager() override;

    int GetDeviceCount() const;
    /// A copy of entry `index`, or a default Device when out of range.
    Device GetDevice(int index) const;
    /// The address of entry `index`, or null when out of range; valid until the next scan.
    Device* GetDevicePtr(int index);
    int GetIncompatibleCount() const;
    /// A copy of entry `index`, or a default IncompatibleDevice when out of range.
    IncompatibleDevice GetIncompatible(int index) const;
    /// When the last scan ended; not valid before the first scan.
    QDateTime GetLastScan() const;
    /// Reads the SMART values of entry `index` now on the calling thread, then emits SmartDataRetrieved().
    void GetSmartData(int index);
    /// What to tell the user after a scan that could not bring a disk back online; empty otherwise.
    QString GetDisabledDrivesMessage() const;

    /// The bridge-chip device manager when the device it finds now is `device`; else null, with the
    /// reason in `*error` (empty on success).
    static OxDeviceMgr* GetOxDeviceMgr(const Device& device, QString* error);

signals:
    void Finished();
    void SmartDataRetrieved();

public slots:
    /// Stamps the time of the scan and emits Finished().
    void OnFinished();
    /// One scan over both lists on the calling thread (the scan thread), then OnFinished().
    void Scan();

private:
    QDateTime lastScan;
    QVector<Device> devices;
    QVector<IncompatibleDevice> incompatibleDevices;
    /// Letters of the disks that the last scan's bridge-chip search left disabled.
    QString drivesLeftDisabled;
};

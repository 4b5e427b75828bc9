// The program's device manager: owns the bridge-chip device manager and checks upload targets.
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

    /// The bridge-chip device manager when the device it finds now is `device`; else null, with the
    /// reason in `*error` (empty on success).
    static OxDeviceMgr* GetOxDeviceMgr(const Device& device, QString* error);

    /// Time of the last scan; invalid before the first.
    QDateTime GetLastScan() const;
    /// The lists of the last scan (empty until the scan fills them).
    int GetDeviceCount() const;
    Device GetDevice(int index) const;
    Device* GetDevicePtr(int index);
    int GetIncompatibleCount() const;
    IncompatibleDevice GetIncompatible(int index) const;
    /// Not yet written: the lists stay empty until the scan fills them, so nothing is read.
    void GetSmartData(int index);

signals:
    void Finished();

public slots:
    /// Not yet a scan: it stamps the time and reports the end, so the main window runs until the scan lands.
    void Scan();

private:
    QDateTime lastScan;
    QVector<Device> devices;
    QVector<IncompatibleDevice> incompatibleDevices;
};

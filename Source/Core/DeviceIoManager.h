// The program's device manager: owns the bridge-chip device manager and checks upload targets.
#pragma once

#include "Device.h"

#include <zmSingleton.h>

#include <QObject>
#include <QString>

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
};

// The activity log's idea of a device.
#pragma once

#include <QString>

#include <cstdint>

/// A device as the activity log knows it; also the drive part of a `DeviceSnapshot`.
struct LoggedDevice {
    /// `rowid` in the `devices` table; -1 when the device has no row.
    int32_t rowid = -1;
    int32_t productId = -1;
    QString name;
    QString serial;
};

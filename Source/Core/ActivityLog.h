// The activity log: the maker's devices the program has seen, and what happened to each.
#pragma once

#include "LoggedDevice.h"
#include "SqliteDatabase.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

/// The model name of the one combination dock whose read/write mode goes into its detection event.
extern const char kCombinationDockModelName[];

/// "Leave HPA and DCO in place" and the other behaviour names; "Unknown" for any other mode.
QString hpaDcoModeText(int mode);
/// "Read/write" or "Write-blocked"; empty for any other mode.
QString readWriteModeText(int mode);

class ActivityLog {
public:
    /// `log.sqlite` beside the program.
    static QString defaultPath();

    /// Opens the database at `path` and creates the tables that are missing.
    explicit ActivityLog(const QString& path = defaultPath());

    /// Records a scanned device; it becomes the current device.
    void addDevice(int productId, const QString& name, const QString& serial, const QString& firmware);
    /// Events go to this device from now on.
    void setCurrentDevice(int productId, const QString& name, const QString& serial);
    /// The `rowid` of the stored device that these values match, or -1.
    int findDeviceRowId(int productId, const QString& name, const QString& serial);
    /// `findDeviceRowId` of the current device, looked up anew.
    int currentDeviceRowId();

    /// Records one event of the current device at `time` (now when not valid); nothing without a current row.
    void addActivity(const QString& details, const QDateTime& time = QDateTime());

    /// `readWriteMode` is given only for the combination dock.
    void logDeviceDetected(const QString& driveModel, const QString& driveSerial, const QDateTime& time,
                           const int* readWriteMode = nullptr);
    void logHpaDcoChange(int oldMode, int newMode);
    void logFirmwareChanged(const QString& current, const QString& previous);
    void logWriteBlockTest(int result);
    void logFirmwareHash(const QString& hash, bool verified);

    /// Empties `list`, then one (label, rowid) per stored device; returns their number.
    int deviceList(QList<QPair<QString, int>>& list);
    /// Appends "[time] text" per event of device `rowid` (-1: all devices), newest first.
    void entries(QStringList& out, int rowid);
    /// Removes device `rowid` and its events; -1 removes everything.
    void clearLog(int rowid);

private:
    QString deviceText() const;
    QString serialPart() const;

    SqliteDatabase database;
    LoggedDevice current;
};

// The program's one user of the uploader library: finds a bridge-chip device, keeps its information
// object and writes its configuration back.
#pragma once

#include "OxDeviceConfig.h"

#include <zmSingleton.h>

#include <QString>

#include <string>

class OxDeviceMgr : public OxDeviceConfig, public zmSingleton<OxDeviceMgr> {
public:
    /// Search results of FindDevice.
    enum : int { ResultNotFound = 1, ResultReady = 4, ResultException = 8 };

    ~OxDeviceMgr() override;

    /// The program's folder in native form followed by a separator when ruvik.ini lies there; else empty.
    static std::string GetConfigDir();
    /// The same test for any folder (the program's own is what GetConfigDir asks about).
    static std::string configDirOf(const QString& folder);

    /// Opens the library with GetConfigDir; false without ruvik.ini (no library call) or on its exception.
    bool Open();
    /// Releases the library.
    void Close();
    /// Searches for one attached bridge-chip device: 4 found and ready, 1 none, 8 the library raised.
    int FindDevice();
    /// The last search found a device that is ready.
    bool IsReady() const;
    /// This manager's view of the device found last.
    OxDeviceConfig* GetDeviceInfo();
    /// Method of the last try: 1 FireWire, 2 USB; 0 before any search.
    int GetFindMethod() const;
    /// The library's text for the result of the last search.
    std::string GetStatusText() const;
    /// Writes the information object's configuration, custom data included, into the device;
    /// false without an information object (no library call) or on the library's exception.
    bool UploadConfig(zmOxUploaderProgress* progress);
    /// HPA/DCO mode of the device found last: 0..3, a negative number from the block as it stands,
    /// or -1 when the configuration block cannot be read.
    int GetHpaDcoMode();
    /// Writes a mode (outside 0..3 becomes 0); true only when the write reached the device.
    bool SetHpaDcoMode(int mode, zmOxUploaderProgress* progress);

private:
    friend class zmSingleton<OxDeviceMgr>;
    OxDeviceMgr() = default;

    std::string statusText;
    int lastResult = 0;
    int findMethod = 0;
};

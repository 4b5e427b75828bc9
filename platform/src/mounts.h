// Which volumes are mounted now: disks taken out of service and brought back through SetupAPI,
// write-blocker units whose remount button was pressed, and the host folders that hold the files.
#pragma once

#include "machine.h"

#include <zmplatform/windows.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zmsim {

struct State;

/// The NT device object of each volume ("\Device\HarddiskVolume1") and the devices in naming order.
struct VolumeDevices {
    std::vector<std::wstring> names;
    std::map<char, std::wstring> ofLetter;
};
VolumeDevices volumeDevices(const Machine& machine);

struct MountState {
    using Clock = std::chrono::steady_clock;
    struct ButtonPress {
        Clock::time_point pressAt;
        Clock::time_point backAt;
        bool unmounted = false;
    };
    std::map<uint32_t, Clock::time_point> backAt;  // enabled disks whose volumes are not back yet
    std::map<uint32_t, ButtonPress> presses;       // write-blocker units with a press coming or under way
    std::map<char, std::string> tempHostDirs;      // folders made for volumes without a host folder
    std::map<char, std::set<std::string>> mountedFiles;  // what each volume held when last mounted
};

/// Empties the mount state of the machine being replaced (lock held by the caller).
void resetMounts(State& state);

/// Forgets the property changes logged so far.
void clearPropertyChanges();

/// True while every disk of the volume is in service and mounted.
bool isVolumeMounted(const Machine& machine, const Volume& volume);

/// SetupAPI's property change on a disk: false with `error` set when the device refuses it.
bool setDiskEnabled(uint32_t diskNumber, bool enable, DWORD& error);

/// The disk number of a device-interface path handed out by SetupAPI ("zmsim#disk#3#{...}" after
/// the "\\?\" prefix); false for any other name.
bool interfaceDiskNumber(const std::wstring& name, uint32_t& diskNumber);

}  // namespace zmsim

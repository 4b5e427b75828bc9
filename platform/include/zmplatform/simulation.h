// Control of the simulated machine, for tests and benchmarks only: product code never includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <zmplatform/bridge_chips.h>
#include <zmplatform/windows.h>

namespace zmsim {

/// Replaces the machine with the one described in `path`. Returns "" on success, else the one-line
/// error; on error the previous machine stays in place, untouched.
ZMPLATFORM_API std::string loadMachineFile(const std::string& path);
/// The same for a description held in memory; `name` stands for the file in messages and relative
/// host folders are taken relative to `baseDir`.
ZMPLATFORM_API std::string loadMachineText(const std::string& json, const std::string& name = "(inline)",
                                           const std::string& baseDir = ".");
/// Replaces the machine with an empty one (no drives).
ZMPLATFORM_API void loadEmptyMachine();

/// Commands the simulated disk has answered through SCSI pass-through since the machine was loaded.
ZMPLATFORM_API uint64_t commandCount(uint32_t diskNumber);
/// How many entries each of the logs below keeps: the newest ones, so a long-running process stays bounded.
constexpr size_t keptLogEntries = 4096;

/// The CDBs that reached a disk since the machine was loaded, oldest first (the newest keptLogEntries).
ZMPLATFORM_API std::vector<std::vector<uint8_t>> commandLog(uint32_t diskNumber);

/// True while the disk is taken out of service (SetupAPI's disable); false for a disk the machine lacks.
ZMPLATFORM_API bool isDiskDisabled(uint32_t diskNumber);
/// Takes a disk out of service or back, as SetupAPI's disable and enable do; false for a disk the
/// machine lacks.
ZMPLATFORM_API bool setDiskDisabled(uint32_t diskNumber, bool disabled);

/// The uploader library's calls since the machine was loaded, oldest first (the newest keptLogEntries).
ZMPLATFORM_API std::vector<zmplatform::BridgeChipCall> bridgeChipCalls();

/// One class-installer property change as the device received it.
struct PropertyChange {
    uint32_t diskNumber;
    uint32_t stateChange;  // DICS_ENABLE or DICS_DISABLE
    uint32_t scope;
    uint32_t hardwareProfile;
    bool succeeded;
};
/// The property changes since the machine was loaded, oldest first (the newest keptLogEntries).
ZMPLATFORM_API std::vector<PropertyChange> propertyChanges();
/// SetupAPI device-information sets not yet destroyed.
ZMPLATFORM_API size_t openDeviceInfoSetCount();

/// Overrides DREVIK_TIME_SCALE for this process.
ZMPLATFORM_API void setTimeScale(double scale);
/// Hands the milliseconds every Sleep asks for, before scaling, to `observer` on the sleeping thread
/// before it sleeps; an empty observer ends it. Tests record pauses this way instead of timing them.
ZMPLATFORM_API void observeSleeps(std::function<void(DWORD milliseconds)> observer);

/// Starts keeping every piece of debug output in memory (in addition to the configured sink).
ZMPLATFORM_API void startDebugCapture();
/// Returns the kept pieces and stops keeping them.
ZMPLATFORM_API std::vector<std::string> takeDebugCapture();

/// Handles that are open now; a test uses it to prove that every handle was closed.
ZMPLATFORM_API size_t openHandleCount();

/// LoadLibraryW references to ntdll.dll not yet released by FreeLibrary.
ZMPLATFORM_API int loadedModuleCount();

}  // namespace zmsim

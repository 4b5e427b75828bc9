// The simulated machine: what the machine description says is attached.
#pragma once

#include "bridge_chips.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zmsim {

using Bytes = std::vector<uint8_t>;

enum class VolumeType { Fixed, Removable, CdRom, Remote, RamDisk };
enum class PassThrough { Both, Cdb16, Cdb12, None };

struct TambletUnit {
    std::optional<Bytes> selfPage;    // 512 bytes
    std::optional<Bytes> devicePage;  // 512 bytes
    std::optional<Bytes> digestPage;  // 512 bytes
    int64_t digestDelayMs = 0;
    bool neverAnswers = false;
    std::optional<int64_t> buttonPressAfterMs;  // the remount button; empty: never pressed
    int64_t buttonAbsentMs = 8000;               // how long a press keeps the drive away
};

/// How the disk's device answers SetupAPI's property change (disable, enable).
struct DeviceControl {
    bool disableFails = false;
    bool enableFails = false;
    int64_t remountDelayMs = 0;  // after enabling, until the volumes are back
    bool neverRemounts = false;
};

struct Geometry {
    int64_t cylinders = 0;
    uint32_t mediaType = 12;  // fixed media
    uint32_t tracksPerCylinder = 255;
    uint32_t sectorsPerTrack = 63;
    int64_t diskSize = 0;
};

struct Disk {
    uint32_t number = 0;
    uint8_t busType = 0;
    uint32_t bytesPerSector = 512;
    PassThrough passThrough = PassThrough::Both;
    uint8_t scsiStatus = 0;
    bool writeBlocked = false;
    bool smartRefused = false;
    std::optional<Bytes> identify;     // 512 bytes
    std::optional<Bytes> productInfo;  // 256 bytes
    std::optional<Bytes> smart;        // 512 bytes
    std::optional<TambletUnit> tamblet;
    std::optional<Geometry> geometry;  // empty: the disk refuses the geometry request
    int64_t commandLatencyMs = 0;
    DeviceControl pnp;
};

struct Volume {
    char letter = 0;
    VolumeType type = VolumeType::Fixed;
    std::vector<uint32_t> disks;
    std::string label;  // UTF-8
    int64_t totalBytes = 0;
    int64_t freeBytes = 0;
    bool freeSpaceFails = false;
    bool volumeInfoFails = false;
    std::string guid;
    bool readOnly = false;
    std::string hostDir;  // absolute, or empty for a fresh temporary folder
    bool floppy = false;  // a removable volume that the system names a floppy
};

/// The NT object namespace and the ntdll.dll that reaches it.
struct NtNamespace {
    bool ntdllMissing = false;                       // LoadLibraryW("ntdll.dll") fails
    std::vector<std::string> missingEntryPoints;     // GetProcAddress finds none of these
    std::vector<uint32_t> harddiskOrder;             // \Device\HarddiskN listed first, in this order
    std::vector<char> partitionOrder;                // letters whose partition links are listed first
    std::vector<char> unreadableVolumeLinks;         // \??\Volume{...} of these letters cannot be opened
    std::vector<uint32_t> unreadableDiskLinks;       // no link in \Device\HarddiskN can be opened
};

struct Machine {
    std::string source;                     // the file it was read from, "" for the empty machine
    std::map<char, Volume> volumes;         // by letter
    std::map<uint32_t, Disk> disks;         // by number
    std::map<std::string, std::string> registry;  // key as written -> default value
    NtNamespace ntNamespace;
    BridgeChips bridgeChips;
};

/// Reads a machine description; on any fault returns no machine and sets `error` to one line that
/// names the file, the key path and the problem.
std::optional<Machine> parseMachineText(const std::string& text, const std::string& fileName,
                                        const std::string& baseDir, std::string& error);
std::optional<Machine> readMachineFile(const std::string& path, std::string& error);

}  // namespace zmsim

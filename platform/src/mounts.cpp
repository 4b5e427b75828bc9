/*
 * Decides which simulated volumes are mounted at a given moment and maps drive paths onto host
 * folders. A disk counts as online unless setDiskEnabled took it out of service, its remount time
 * has not come, or it is inside a remount-button window that driveRoots scheduled; a volume is
 * mounted only while all its disks are online. Every check runs under the state mutex and may
 * change the state as time passes. hostPath chooses the volume's host folder, making a temporary
 * one when none is configured, and on its first use since a mount records the folder's tree in
 * mountedFiles; unmounting a write-blocked disk then deletes whatever was added after that record.
 */
#include "mounts.h"

#include "state.h"

#include <zmplatform/ascii.h>
#include <zmplatform/drives.h>
#include <zmplatform/setupapi.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace zmsim {

namespace {

using Clock = MountState::Clock;

// The delay passes through zmplatform::scaledMilliseconds before it is added, so configured times
// are not used as raw milliseconds.
Clock::time_point scaledFromNow(Clock::time_point now, int64_t milliseconds)
{
    return now + std::chrono::milliseconds(zmplatform::scaledMilliseconds(milliseconds));
}

bool liesOn(const Volume& volume, uint32_t diskNumber)
{
    return std::find(volume.disks.begin(), volume.disks.end(), diskNumber) != volume.disks.end();
}

// Paths are relative and use forward slashes, such as "sub" and "sub/a.txt"; an error ends the
// walk with what was gathered so far, so a missing folder yields an empty set.
std::set<std::string> listTree(const std::string& dir)
{
    std::set<std::string> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
        entries.insert(it->path().lexically_relative(dir).generic_string());
    return entries;
}

/// Removes whatever the folder holds beyond `kept`.
void dropNewEntries(const std::string& dir, const std::set<std::string>& kept)
{
    // Paths are collected first and removed after the walk, so the iterator never walks over
    // entries deleted beneath it.
    std::vector<fs::path> added;
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        if (!kept.count(it->path().lexically_relative(dir).generic_string())) {
            added.push_back(it->path());
            // An added folder is removed whole by remove_all, so its contents need neither a visit
            // nor a place in the list.
            it.disable_recursion_pending();  // the whole folder goes
        }
    }
    for (const fs::path& path : added)
        fs::remove_all(path, error);
}

// Removal errors are ignored; the map is cleared either way, so these folders are never tried
// again.
void removeTempHostDirs(MountState& mounts)
{
    std::error_code error;
    for (const auto& [letter, dir] : mounts.tempHostDirs)
        fs::remove_all(dir, error);
    mounts.tempHostDirs.clear();
}

// A configured host folder is used as it is; otherwise each letter gets one temporary folder, made
// on first need and reused. If mkdtemp fails the entry stays empty, the caller gets "", and the
// next call tries again.
std::string hostDirLocked(State& s, const Volume& volume)
{
    if (!volume.hostDir.empty())
        return volume.hostDir;
    std::string& dir = s.mounts.tempHostDirs[volume.letter];
    if (dir.empty()) {
        // Runs once per process, on the first temporary folder, so the folders are removed at
        // exit; the handler takes the state lock like every other change to the mount state.
        static const bool cleanupRegistered = [] {
            std::atexit([] {
                State& st = state();
                std::lock_guard<std::mutex> lock(st.mutex);
                removeTempHostDirs(st.mounts);
            });
            return true;
        }();
        (void)cleanupRegistered;
        // mkdtemp rewrites the trailing XXXXXX in place, which is why the string's own buffer is
        // passed.
        std::string pattern = (fs::temp_directory_path() / "zmsim-volume-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            dir = pattern;
    }
    return dir;
}

/// The volumes of the disk leave: what a write-blocked disk was given since its last mount is lost.
void unmountLocked(State& s, const Machine& machine, uint32_t diskNumber)
{
    // at() throws for a disk number the machine lacks, so callers pass only known disks.
    const bool writeBlocked = machine.disks.at(diskNumber).writeBlocked;
    for (const auto& [letter, volume] : machine.volumes) {
        auto files = s.mounts.mountedFiles.find(letter);
        // A volume with no recorded tree was never reached through hostPath since its mount, so
        // there is nothing to roll back or forget.
        if (!liesOn(volume, diskNumber) || files == s.mounts.mountedFiles.end())
            continue;
        // Only entries added since the record are deleted; files that were already there keep any
        // changes made to them.
        if (writeBlocked)
            dropNewEntries(hostDirLocked(s, volume), files->second);
        s.mounts.mountedFiles.erase(files);
    }
}

// A query with side effects: an expired remount time is erased, and the first call at or after a
// press's time unmounts the disk's volumes once, guarded by the unmounted flag. For example, a
// press after 2000 with 8000 absent, both before scaling, keeps the disk offline from 2000 to
// 10000 after scheduling, and the press is then forgotten.
bool diskOnlineLocked(State& s, const Machine& machine, uint32_t diskNumber, Clock::time_point now)
{
    if (s.disabledDisks.count(diskNumber))
        return false;
    auto back = s.mounts.backAt.find(diskNumber);
    if (back != s.mounts.backAt.end()) {
        if (now < back->second)
            return false;
        s.mounts.backAt.erase(back);
    }
    auto press = s.mounts.presses.find(diskNumber);
    if (press != s.mounts.presses.end() && now >= press->second.pressAt) {
        if (!press->second.unmounted) {
            unmountLocked(s, machine, diskNumber);
            press->second.unmounted = true;
        }
        if (now < press->second.backAt)
            return false;
        s.mounts.presses.erase(press);
    }
    return true;
}

// A volume with no disks counts as mounted. all_of stops at the first offline disk, so later
// disks' presses are not advanced in that call.
bool volumeMountedLocked(State& s, const Machine& machine, const Volume& volume, Clock::time_point now)
{
    return std::all_of(volume.disks.begin(), volume.disks.end(),
                       [&](uint32_t disk) { return diskOnlineLocked(s, machine, disk, now); });
}

/// "X:" followed by nothing or a separator: the letter, else 0.
char driveLetterOf(const std::string& path)
{
    // "c:" and "c:\x" give 'C'; "c:x", the drive-relative form, and "1:" give 0.
    if (path.size() < 2 || path[1] != ':' || !zmplatform::isAsciiLetter(path[0]))
        return 0;
    if (path.size() > 2 && path[2] != '\\' && path[2] != '/')
        return 0;
    return zmplatform::asciiUpper(path[0]);
}

}  // namespace

// The temporary folders are deleted before the state holding their names is replaced, then the
// logged SetupAPI property changes are cleared.
void resetMounts(State& s)
{
    removeTempHostDirs(s.mounts);
    s.mounts = MountState{};
    clearPropertyChanges();
}

// The public form takes the lock itself; the Locked helpers expect the caller to hold it.
bool isVolumeMounted(const Machine& machine, const Volume& volume)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return volumeMountedLocked(s, machine, volume, Clock::now());
}

// An unknown disk gives ERROR_INVALID_PARAMETER. Disabling a disk that is already disabled
// succeeds without unmounting again, and the first disable also drops any pending remount time.
// Enabling a disk that is not disabled changes nothing, but enableFails still refuses it.
bool setDiskEnabled(uint32_t diskNumber, bool enable, DWORD& error)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto machine = s.machine;
    auto disk = machine->disks.find(diskNumber);
    if (disk == machine->disks.end()) {
        error = ERROR_INVALID_PARAMETER;
        return false;
    }
    const DeviceControl& control = disk->second.pnp;
    const auto now = Clock::now();
    if (!enable) {
        if (control.disableFails) {
            error = ERROR_NOT_DISABLEABLE;
            return false;
        }
        if (!s.disabledDisks.count(diskNumber)) {
            unmountLocked(s, *machine, diskNumber);
            s.disabledDisks.insert(diskNumber);
            s.mounts.backAt.erase(diskNumber);
        }
        return true;
    }
    if (control.enableFails) {
        error = ERROR_IO_DEVICE;
        return false;
    }
    // A remount time is set only when the disk really was disabled; a delay of 0 brings its
    // volumes back at once.
    if (s.disabledDisks.erase(diskNumber)) {
        if (control.neverRemounts)
            s.mounts.backAt[diskNumber] = Clock::time_point::max();
        else if (control.remountDelayMs > 0)
            s.mounts.backAt[diskNumber] = scaledFromNow(now, control.remountDelayMs);
    }
    return true;
}

}  // namespace zmsim

namespace zmplatform {

// Besides listing roots as "C:/" in letter order, this schedules the remount-button presses: each
// unit with a press time gets one whenever its disk is online and none is pending. A press is
// forgotten once its window ends, so a later call schedules the next one.
std::vector<std::string> driveRoots()
{
    zmsim::State& s = zmsim::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto machine = s.machine;
    const auto now = zmsim::Clock::now();
    // The user presses a unit's remount button some time after the program starts looking for it.
    for (const auto& [number, disk] : machine->disks) {
        if (!disk.tamblet || !disk.tamblet->buttonPressAfterMs)
            continue;
        // The online check runs first and may finish and erase an expired press, which is what
        // lets the count test schedule a fresh one.
        if (zmsim::diskOnlineLocked(s, *machine, number, now) && !s.mounts.presses.count(number)) {
            zmsim::MountState::ButtonPress press;
            press.pressAt = zmsim::scaledFromNow(now, *disk.tamblet->buttonPressAfterMs);
            // The absent time is measured from the press, not from now.
            press.backAt = zmsim::scaledFromNow(press.pressAt, disk.tamblet->buttonAbsentMs);
            s.mounts.presses[number] = press;
        }
    }
    std::vector<std::string> roots;
    for (const auto& [letter, volume] : machine->volumes) {
        if (zmsim::volumeMountedLocked(s, *machine, volume, now))
            roots.push_back(std::string(1, letter) + ":/");
    }
    return roots;
}

// Dot segments and empty segments are dropped and either separator is accepted, so "C:\a\.\b//c"
// gives the folder plus "/a/b/c"; any ".." gives "" so the path cannot leave the volume's folder.
// "C:" alone gives the folder itself.
std::string hostPath(const std::string& drivePath, bool forWriting)
{
    const char letter = zmsim::driveLetterOf(drivePath);
    if (!letter)
        return "";
    std::string relative;
    size_t start = 2;
    // The bound includes the size so the last segment is read; when no separator remains, end is
    // the size and start then passes it.
    while (start <= drivePath.size()) {
        size_t end = drivePath.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = drivePath.size();
        const std::string part = drivePath.substr(start, end - start);
        if (part == "..")
            return "";
        if (!part.empty() && part != ".")
            relative += "/" + part;
        start = end + 1;
    }

    zmsim::State& s = zmsim::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto machine = s.machine;
    auto volume = machine->volumes.find(letter);
    if (volume == machine->volumes.end() ||
        !zmsim::volumeMountedLocked(s, *machine, volume->second, zmsim::Clock::now()))
        return "";
    // A read-only volume still maps paths for reading.
    if (forWriting && volume->second.readOnly)
        return "";
    const std::string dir = zmsim::hostDirLocked(s, volume->second);
    if (dir.empty())
        return "";
    // The tree is recorded on the first mapping after each mount, and that record is what a
    // write-blocked unmount rolls back to.
    if (!s.mounts.mountedFiles.count(letter))
        s.mounts.mountedFiles[letter] = zmsim::listTree(dir);
    return dir + relative;
}

}  // namespace zmplatform

// Only a two-character name "X:" is a drive device here, so "C:\" and a null name give
// ERROR_FILE_NOT_FOUND, as does a volume that is not mounted. The result counts both terminators:
// "\Device\HarddiskVolume1" has 23 characters, so 25 is needed and returned.
DWORD QueryDosDeviceW(LPCWSTR deviceName, LPWSTR targetPath, DWORD maxChars)
{
    const std::wstring name = deviceName ? deviceName : L"";
    const auto machine = zmsim::currentMachine();
    const char letter = name.size() == 2 ? zmsim::driveLetterOf(std::string{char(name[0]), char(name[1])}) : 0;
    auto volume = letter ? machine->volumes.find(letter) : machine->volumes.end();
    if (volume == machine->volumes.end() || !zmsim::isVolumeMounted(*machine, volume->second)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    std::wstring target;
    if (volume->second.type == zmsim::VolumeType::Remote)
        target = std::wstring(L"\\Device\\LanmanRedirector\\;") + wchar_t(letter) + L":0000000000000000\\sim\\share";
    else
        target = zmsim::volumeDevices(*machine).ofLetter.at(letter);
    const DWORD needed = static_cast<DWORD>(target.size() + 2);  // the text's end and the list's end
    // When the buffer is too small nothing is written.
    if (!targetPath || maxChars < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(target.begin(), target.end(), targetPath);
    targetPath[target.size()] = L'\0';
    targetPath[target.size() + 1] = L'\0';
    SetLastError(ERROR_SUCCESS);
    return needed;
}

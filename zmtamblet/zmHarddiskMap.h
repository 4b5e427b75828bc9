// Pairs each physical disk (the N of \Device\HarddiskN) with one drive letter, through the NT object
// namespace: the volume names of the letters and the links inside each disk's directory lead to
// the same NT device paths.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace tamblet {

/// Returned when a directory or link cannot be opened or read, or the entry points are not bound.
constexpr int kNamespaceError = 1287;

/// Binds the six ntdll.dll entry points; 0, or the platform's error code of the first failure
/// (the entry points bound before stay as they were).
int LoadNtLib();

using DirectoryCallback = void (*)(const wchar_t* directory, const wchar_t* name, const wchar_t* typeName,
                                   void* userData);
using VolumeCallback = void (*)(int driveIndex, const wchar_t* volumeName, void* userData);

/// Calls `callback` once per entry of the directory; 0, or kNamespaceError when it cannot be opened.
int EnumerateObjectDirectory(const wchar_t* directory, DirectoryCallback callback, void* userData);
/// Writes the link's target into `target` (`sizeBytes` bytes); 0, or kNamespaceError.
int QuerySymbolicLink(const wchar_t* link, wchar_t* target, size_t sizeBytes);
/// Calls `callback` with "Volume{...}" for every drive letter that has a volume name.
void EnumerateVolumes(VolumeCallback callback, void* userData);

/// Volume map of one build: NT device path -> drive index.
using VolumePaths = std::map<std::wstring, int>;
/// Disk map of one build: disk number -> link targets of its directory, in directory order.
using DiskLinks = std::map<int, std::vector<std::wstring>>;

void AddVolumePath(int driveIndex, const wchar_t* volumeName, void* volumePaths);
void AddHarddiskDirectory(const wchar_t* directory, const wchar_t* name, const wchar_t* typeName, void* diskLinks);
void CollectHarddiskLinks(const wchar_t* directory, const wchar_t* name, const wchar_t* typeName, void* targets);

}  // namespace tamblet

class zmHarddiskMap {
public:
    /// Rebuilds the map and writes one trace line per disk that got a letter; returns the number of
    /// disks in the map.
    int Build();

    /// (disk number, drive index) pairs in ascending disk number.
    std::map<int, int>::const_iterator begin() const { return map_.begin(); }
    std::map<int, int>::const_iterator end() const { return map_.end(); }
    size_t size() const { return map_.size(); }

private:
    std::map<int, int> map_;
};

// Drive roots, DOS device names, and where the files of a drive letter lie on this computer.
#pragma once

#include <zmplatform/windows.h>

#include <string>
#include <vector>

extern "C" {
/// The NT device name behind "X:" as a list ending in an empty text; characters stored, or 0.
ZMPLATFORM_API DWORD QueryDosDeviceW(LPCWSTR deviceName, LPWSTR targetPath, DWORD maxChars);
}

namespace zmplatform {

/// The mounted drive roots ("C:/", "E:/"), in letter order: what the file system lists as its drives.
ZMPLATFORM_API std::vector<std::string> driveRoots();

/// The host path (UTF-8) of a path on a drive letter ("E:\dir\file", either separator), or "" when
/// the drive is not mounted, the path leaves the drive, or `forWriting` asks to change a read-only volume.
ZMPLATFORM_API std::string hostPath(const std::string& drivePath, bool forWriting);

}  // namespace zmplatform

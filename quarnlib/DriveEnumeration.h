// Helpers of the drive and volume enumeration, shared with the identification code.
#pragma once

#include "quarnlib.h"

#include <zmplatform/windows.h>

#include <cstddef>
#include <cstring>
#include <string>

/// Opens the volume of a drive letter for reading and writing; INVALID_HANDLE_VALUE on failure.
HANDLE OpenDrive(char driveLetter);
/// Reads the disk geometry through a volume; true when the request succeeds.
bool GetDriveGeometry(HANDLE volume, DISK_GEOMETRY_EX* out);
/// Removes leading white space in place and returns the same string.
std::string& TrimLeft(std::string& text);
/// Removes trailing white space in place and returns the same string.
std::string& TrimRight(std::string& text);

/// Puts `volume` into the first free slot of `drive`; a volume beyond the 32 slots is dropped
/// (false).
bool MergeVolume(DriveElt& drive, const VolumeElt& volume);
/// Converts a wide volume label with the runtime's conversion: at most 31 bytes, never a cut
/// character, always terminated; a character the code page lacks becomes '?'.
void NarrowLabel(const wchar_t* wide, char (&out)[32]);

/// Copies at most N - 1 bytes of `text` and zero-fills the rest of the field.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text)
{
    const size_t length = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, N - length);
}

/// Reads a text field of a device block: up to its first zero byte, never past its end.
inline std::string FieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}
inline std::string FieldText(const uint8_t* field, size_t size)
{
    return FieldText(reinterpret_cast<const char*>(field), size);
}

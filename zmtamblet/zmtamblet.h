// zmtamblet: the maker's USB write-blocker units attached to the computer, addressed by their
// position in the list of the last discovery. Meant for one calling thread.
#pragma once

#include <cstddef>
#include <cstdint>

#define ZMTAMBLET_API __attribute__((visibility("default")))

extern "C" {

/// The library version 1.1.0.557; a null pointer skips its value. Returns 1.
ZMTAMBLET_API int zmTambletGetLibVersion(int* major, int* minor, int* patch, int* build);
/// Binds the NT namespace calls; 1 when done (or done before), 0 when they cannot be bound.
ZMTAMBLET_API int zmTambletInitLib();
/// Clears the initialised state; 1 when it was set. Bindings and devices stay.
ZMTAMBLET_API int zmTambletCleanUpLib();
/// Replaces the list with the units found now; returns their number.
ZMTAMBLET_API int zmTambletDiscoverDevices();
ZMTAMBLET_API int zmTambletGetDeviceCount();

/// Starts the unit's digest worker; 1 when a worker was started, 0 otherwise (also while one runs).
ZMTAMBLET_API int zmTambletSelfInfoCalculateDigest(size_t index);
/// Copies min(count, 32) characters of the digest text, no terminator; 0 while not ready.
ZMTAMBLET_API int zmTambletSelfInfoGetDigestString(size_t index, wchar_t* dst, size_t count);

// String getters: `size` in bytes; copy min(length, size / sizeof(wchar_t)) characters, no terminator.
ZMTAMBLET_API int zmTambletSelfInfoGetManufacturerString(size_t index, wchar_t* dst, size_t size);
ZMTAMBLET_API int zmTambletSelfInfoGetSerialString(size_t index, wchar_t* dst, size_t size);
ZMTAMBLET_API int zmTambletSelfInfoGetProductString(size_t index, wchar_t* dst, size_t size);
ZMTAMBLET_API int zmTambletSelfInfoGetVendorId(size_t index, int* out);
ZMTAMBLET_API int zmTambletSelfInfoGetProductId(size_t index, int* out);
ZMTAMBLET_API int zmTambletSelfInfoGetHardwareRevision(size_t index, int* out);
ZMTAMBLET_API int zmTambletSelfInfoGetWriteBlockStatus(size_t index, int* out);
ZMTAMBLET_API int zmTambletDeviceInfoGetManufacturerString(size_t index, wchar_t* dst, size_t size);
ZMTAMBLET_API int zmTambletDeviceInfoGetSerialString(size_t index, wchar_t* dst, size_t size);
ZMTAMBLET_API int zmTambletDeviceInfoGetProductString(size_t index, wchar_t* dst, size_t size);
ZMTAMBLET_API int zmTambletDeviceInfoGetVendorId(size_t index, int* out);
ZMTAMBLET_API int zmTambletDeviceInfoGetProductId(size_t index, int* out);
ZMTAMBLET_API int zmTambletDeviceInfoGetHardwareRevision(size_t index, int* out);
/// The unit's drive letter 'A'..'Z'.
ZMTAMBLET_API int zmTambletDeviceInfoGetDriveLetter(size_t index, char* out);

}  // extern "C"

/// The unit's NT disk number N (\Device\HarddiskN); -1 for a bad index. C++ linkage.
ZMTAMBLET_API int zmTambletGetWinNtHdiskId(uint64_t index);

// The 22 exported functions over the device manager.
#include "zmtamblet.h"

#include "zmHarddiskMap.h"
#include "zmTambletDebug.h"
#include "zmTambletDeviceManager.h"

#include <algorithm>
#include <cstdio>

namespace {

// Parsed by sscanf in zmTambletGetLibVersion: "1.1.0" gives 1, 1, 0 and "557" gives 557; a part
// that fails to parse stays 0.
const char kVersion[] = "1.1.0";
const char kBuild[] = "557";

// Set only by a successful zmTambletInitLib and cleared by zmTambletCleanUpLib. Clearing it does
// not unbind the entry points, so a later init calls LoadNtLib again.
bool initialised = false;

zmTambletDeviceManager& manager()
{
    return *zmTambletDeviceManager::Instance();
}

// `size` is in bytes and becomes a character count: 64 bytes is 32 characters where wchar_t is 2
// bytes. The manager copies at most that many and writes no terminator.
int stringItem(size_t index, int item, wchar_t* dst, size_t size)
{
    return manager().GetStringItem(index, item, dst, size / sizeof(wchar_t)) ? 1 : 0;
}

int integerItem(size_t index, int item, int* out)
{
    return manager().GetIntegerItem(index, item, out) ? 1 : 0;
}

}  // namespace

// Always returns 1; a null output pointer is simply skipped.
int zmTambletGetLibVersion(int* major, int* minor, int* patch, int* build)
{
    int parts[3] = {0, 0, 0};
    std::sscanf(kVersion, "%d.%d.%d", &parts[0], &parts[1], &parts[2]);
    int buildNumber = 0;
    std::sscanf(kBuild, "%d", &buildNumber);
    if (major)
        *major = parts[0];
    if (minor)
        *minor = parts[1];
    if (patch)
        *patch = parts[2];
    if (build)
        *build = buildNumber;
    return 1;
}

// A repeat call after success returns 1 without rebinding. A failure logs and leaves the flag
// false, so the next call tries again.
int zmTambletInitLib()
{
    if (initialised)
        return 1;
    if (tamblet::LoadNtLib() != 0) {
        tamblet::zmTambletLogA(tamblet::LOG_ERROR, "failed to load NTLIB.DLL");
        return 0;
    }
    initialised = true;
    return 1;
}

// Returns 1 only when the library was initialised, so a second cleanup in a row returns 0.
int zmTambletCleanUpLib()
{
    const bool was = initialised;
    initialised = false;
    return was ? 1 : 0;
}

// Does not consult `initialised`. Before any successful init every namespace call returns
// kNamespaceError, the disk map stays empty and 0 units are found.
int zmTambletDiscoverDevices()
{
    return manager().DiscoverDevices();
}

int zmTambletGetDeviceCount()
{
    return manager().GetDeviceCount();
}

int zmTambletSelfInfoCalculateDigest(size_t index)
{
    return manager().CalculateDigest(index) ? 1 : 0;
}

// Unlike the other string getters, `count` is in characters. At most 32 are copied, with no
// terminator, and 0 comes back until the unit's digest is ready.
int zmTambletSelfInfoGetDigestString(size_t index, wchar_t* dst, size_t count)
{
    zmTambletDeviceManager& m = manager();
    if (!dst || !m.IsDigestReady(index))
        return 0;
    const std::wstring text = m.GetDigestString(index);
    std::copy_n(text.begin(), std::min({count, text.size(), size_t(32)}), dst);
    return 1;
}

int zmTambletSelfInfoGetManufacturerString(size_t index, wchar_t* dst, size_t size)
{
    return stringItem(index, ItemSelfManufacturer, dst, size);
}

int zmTambletSelfInfoGetSerialString(size_t index, wchar_t* dst, size_t size)
{
    return stringItem(index, ItemSelfSerial, dst, size);
}

int zmTambletSelfInfoGetProductString(size_t index, wchar_t* dst, size_t size)
{
    return stringItem(index, ItemSelfProduct, dst, size);
}

int zmTambletSelfInfoGetVendorId(size_t index, int* out)
{
    return integerItem(index, ItemSelfVendorId, out);
}

int zmTambletSelfInfoGetProductId(size_t index, int* out)
{
    return integerItem(index, ItemSelfProductId, out);
}

int zmTambletSelfInfoGetHardwareRevision(size_t index, int* out)
{
    return integerItem(index, ItemSelfHardwareRevision, out);
}

int zmTambletSelfInfoGetWriteBlockStatus(size_t index, int* out)
{
    return integerItem(index, ItemSelfWriteBlockStatus, out);
}

int zmTambletDeviceInfoGetManufacturerString(size_t index, wchar_t* dst, size_t size)
{
    return stringItem(index, ItemDeviceManufacturer, dst, size);
}

int zmTambletDeviceInfoGetSerialString(size_t index, wchar_t* dst, size_t size)
{
    return stringItem(index, ItemDeviceSerial, dst, size);
}

int zmTambletDeviceInfoGetProductString(size_t index, wchar_t* dst, size_t size)
{
    return stringItem(index, ItemDeviceProduct, dst, size);
}

int zmTambletDeviceInfoGetVendorId(size_t index, int* out)
{
    return integerItem(index, ItemDeviceVendorId, out);
}

int zmTambletDeviceInfoGetProductId(size_t index, int* out)
{
    return integerItem(index, ItemDeviceProductId, out);
}

int zmTambletDeviceInfoGetHardwareRevision(size_t index, int* out)
{
    return integerItem(index, ItemDeviceHardwareRevision, out);
}

int zmTambletDeviceInfoGetDriveLetter(size_t index, char* out)
{
    return manager().GetDriveLetter(index, ItemDriveLetter, out) ? 1 : 0;
}

int zmTambletGetWinNtHdiskId(uint64_t index)
{
    // The index is checked against the count before narrowing, so a 64-bit index beyond the range
    // of size_t cannot wrap onto a valid unit; an index out of range gives -1.
    if (index >= static_cast<uint64_t>(manager().GetDeviceCount()))
        return -1;
    return manager().GetWinNtHdiskId(static_cast<size_t>(index));
}

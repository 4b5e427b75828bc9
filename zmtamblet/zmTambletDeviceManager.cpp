/*
 * Keeps the write-blocker units found on this machine and answers index-based queries about them
 * for the exported functions. DiscoverDevices rebuilds the list from a zmHarddiskMap, keeping a
 * unit only when its connection opens and its information query succeeds. Indices are positions in
 * that list, in ascending disk number. Every getter goes through device(), which yields null for
 * an index out of range, so a bad index gives false, -1 or an empty string.
 */
#include "zmTambletDeviceManager.h"

#include "zmHarddiskMap.h"

#include <algorithm>

zmTambletDeviceManager::~zmTambletDeviceManager()
{
    DeleteAllDevices();
}

int zmTambletDeviceManager::DiscoverDevices()
{
    // Earlier units are destroyed first. Indices from a previous discovery are then void, and a
    // discovery that finds nothing leaves zero units.
    DeleteAllDevices();
    zmHarddiskMap map;
    if (map.Build() == 0)
        return 0;
    for (const auto& [disk, drive] : map) {
        // Drive index 5 gives 'F'. A unit that fails OpenConnection never reaches QueryInfo, and
        // any rejected unit is freed when `unit` goes out of scope.
        auto unit = std::make_unique<zmTambletDevice>(static_cast<char>('A' + drive));
        if (unit->OpenConnection(disk, drive) && unit->QueryInfo())
            devices_.push_back(std::move(unit));
    }
    return GetDeviceCount();
}

void zmTambletDeviceManager::DeleteAllDevices()
{
    devices_.clear();
}

int zmTambletDeviceManager::GetDeviceCount() const
{
    return static_cast<int>(devices_.size());
}

zmTambletDevice* zmTambletDeviceManager::device(size_t index) const
{
    // The single bounds check behind every index-based getter; an index equal to the count is
    // already out of range.
    return index < devices_.size() ? devices_[index].get() : nullptr;
}

bool zmTambletDeviceManager::CalculateDigest(size_t index)
{
    zmTambletDevice* unit = device(index);
    // Only asks the unit to Start; the outcome is read later through IsDigestReady and
    // GetDigestString.
    return unit && unit->Start();
}

bool zmTambletDeviceManager::IsDigestReady(size_t index) const
{
    const zmTambletDevice* unit = device(index);
    return unit && unit->GetDigest().IsReady();
}

std::wstring zmTambletDeviceManager::GetDigestString(size_t index)
{
    zmTambletDevice* unit = device(index);
    return unit ? unit->GetDigestString() : std::wstring();
}

int zmTambletDeviceManager::GetWinNtHdiskId(size_t index) const
{
    const zmTambletDevice* unit = device(index);
    return unit ? unit->GetNtDiskNumber() : -1;
}

// A string item or an unknown item returns false and leaves *out untouched.
bool zmTambletDeviceManager::GetIntegerItem(size_t index, int item, int* out) const
{
    const zmTambletDevice* unit = device(index);
    if (!unit || !out)
        return false;
    const zmTambletInfo& self = unit->GetSelfInfo();
    const zmTambletInfo& drive = unit->GetDeviceInfo();
    switch (item) {
    case ItemSelfVendorId:
        *out = self.vendorId;
        return true;
    case ItemSelfProductId:
        *out = self.productId;
        return true;
    case ItemSelfHardwareRevision:
        *out = self.hardwareRevision;
        return true;
    case ItemSelfWriteBlockStatus:
        *out = self.writeBlockStatus;
        return true;
    case ItemDeviceVendorId:
        *out = drive.vendorId;
        return true;
    case ItemDeviceProductId:
        *out = drive.productId;
        return true;
    case ItemDeviceHardwareRevision:
        *out = drive.hardwareRevision;
        return true;
    default:
        return false;
    }
}

bool zmTambletDeviceManager::GetStringItem(size_t index, int item, wchar_t* dst, size_t characters) const
{
    const zmTambletDevice* unit = device(index);
    if (!unit || !dst)
        return false;
    const std::wstring* text = nullptr;
    switch (item) {
    case ItemSelfManufacturer:
        text = &unit->GetSelfInfo().manufacturer;
        break;
    case ItemSelfSerial:
        text = &unit->GetSelfInfo().serial;
        break;
    case ItemSelfProduct:
        text = &unit->GetSelfInfo().product;
        break;
    case ItemDeviceManufacturer:
        text = &unit->GetDeviceInfo().manufacturer;
        break;
    case ItemDeviceSerial:
        text = &unit->GetDeviceInfo().serial;
        break;
    case ItemDeviceProduct:
        text = &unit->GetDeviceInfo().product;
        break;
    default:
        return false;
    }
    // Copies at most `characters` code units and writes no terminator, so a longer text is cut and
    // the caller must terminate it.
    std::copy_n(text->begin(), std::min(text->size(), characters), dst);
    return true;
}

bool zmTambletDeviceManager::GetDriveLetter(size_t index, int item, char* out) const
{
    const zmTambletDevice* unit = device(index);
    // The item must be ItemDriveLetter; any other value fails even for a valid unit.
    if (!unit || !out || item != ItemDriveLetter)
        return false;
    *out = unit->GetDriveLetter();
    return true;
}

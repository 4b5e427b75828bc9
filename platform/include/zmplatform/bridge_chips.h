// The simulated machine's bridge-chip docks, as the uploader library's stand-in reaches them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zmplatform/windows.h>

namespace zmplatform {

/// Size of a dock's custom data area.
constexpr size_t bridgeChipCustomDataSize = 64;
/// Size of a dock's HPA/DCO configuration block.
constexpr size_t bridgeChipConfigBlockSize = 16;
/// Longest texts a dock reports, in bytes; a text of this length fills its field without a terminator.
constexpr size_t bridgeChipFirmwareSize = 128;
constexpr size_t bridgeChipVendorNameSize = 64;
constexpr size_t bridgeChipProductNameSize = 128;
constexpr size_t bridgeChipSerialNumberSize = 64;
/// The uploader library's nine functions, by name.
ZMPLATFORM_API const std::vector<std::string>& bridgeChipFunctions();

/// What a dock tells about itself, with its settings as they stand now.
struct BridgeChipIdentity {
    std::string firmware;
    int chipType = 0;
    std::string vendorName;
    int fireWireVendorId = 0;
    int chipIdHi = 0;
    int chipIdLo = 0;
    int usbVendorId = 0;
    uint32_t productId = 0xFFFFFFFFu;  // all ones: the dock reports no product id
    std::string productName;
    std::string serialNumber;
    bool hasCustomData = false;
    std::vector<uint8_t> customData;   // bridgeChipCustomDataSize bytes when present
    std::vector<uint8_t> configBlock;  // bridgeChipConfigBlockSize bytes
};

/// One call of the uploader library, as the stand-in saw it.
struct BridgeChipCall {
    std::string function;        // "zmOxFindUsbDevice", ...
    int method = 0;              // searches: 1 FireWire, 2 USB; 0 for the other calls
    int result = 0;              // searches: the result given; 0 for the other calls
    std::vector<uint8_t> bytes;  // writes: the bytes that reached the dock
    std::string exception;       // the text of the exception raised instead, or ""
};

/// Counts one call of `function`; returns the exception text the machine scripts for this call, or "".
ZMPLATFORM_API std::string bridgeChipFault(const std::string& function);
/// One search over `method` (1 FireWire, 2 USB): the scripted result when one is left, else 4 when a
/// dock is present on that bus and 1 when none is. A result of 4 makes the dock the one found last.
ZMPLATFORM_API int bridgeChipFind(int method);
/// The dock found last; false when no search has found one since the machine was loaded.
ZMPLATFORM_API bool bridgeChipFoundDock(BridgeChipIdentity* out);
/// Stores new custom data (bridgeChipCustomDataSize bytes) in the dock found last; false when there is
/// none or it has no custom data area.
ZMPLATFORM_API bool bridgeChipStoreCustomData(const std::vector<uint8_t>& data);
/// Stores a new configuration block in the dock found last; false when there is none.
ZMPLATFORM_API bool bridgeChipStoreConfigBlock(const std::vector<uint8_t>& block);
/// Adds one call to the log that tests read.
ZMPLATFORM_API void bridgeChipRecord(const BridgeChipCall& call);

}  // namespace zmplatform

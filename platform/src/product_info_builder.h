// Builds the dock's 256-byte product-information block from a few named fields.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zmsim {

struct BayFields {
    uint8_t temperature = 0;
    uint8_t health = 0;
};

/// Every field is written only when given; the rest of the block stays zero.
struct ProductInfoFields {
    bool byteSwapped = false;
    std::optional<std::string> product;  // at 4, zero-terminated, may run past 12
    std::optional<int32_t> version;      // at 12
    std::optional<std::string> name;     // 32 bytes at 16
    std::optional<std::string> vendor;   // 20 bytes at 48
    std::optional<uint32_t> fireWireVendorId;
    std::optional<uint32_t> usbVendorId;
    std::optional<std::string> serial;    // 20 bytes at 76
    std::optional<std::string> firmware;  // 10 bytes at 96
    std::optional<uint64_t> maxSectors;
    std::optional<uint64_t> visibleSectors;
    std::optional<uint64_t> dcoBoundary;
    std::optional<uint8_t> flag132;
    std::optional<uint8_t> flag133;
    std::optional<uint8_t> writeBlockState;  // at 135, 1 = write-blocked
    std::vector<BayFields> bays;             // up to four, from 136
    std::optional<uint16_t> usbProductId;
    std::optional<uint8_t> chipIdHi;
    std::optional<uint32_t> chipIdLo;
    std::optional<std::string> pin;  // 4 bytes at 164
    std::array<std::optional<uint8_t>, 4> thresholds;  // fan kick-on, enclosure alarm, drive warning, drive alarm
    std::array<std::optional<uint8_t>, 4> switches;    // system warning, system alarm, RAID warning, RAID alarm
    std::optional<std::string> chipModel;  // 6 bytes at 178
    std::optional<uint8_t> hpaDcoMode;
    std::optional<uint32_t> startsStops;
    std::optional<uint32_t> powerCycles;
    std::optional<uint32_t> badSectors;
};

/// The block as the dock sends it: native (signature EC 5A, little-endian numbers) or byte-swapped
/// (signature 5A EC, every 16-bit word's bytes exchanged and every number field big-endian).
std::vector<uint8_t> buildProductInfo(const ProductInfoFields& fields);

}  // namespace zmsim

// Builds the 512-byte answers of a simulated ATA drive from a few named fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zmsim {

struct IdentifyFields {
    std::string model;
    std::string serial;
    std::string firmware;
    uint64_t sectors = 0;
    bool lba48 = false;
};

struct SmartAttribute {
    uint8_t id = 0;
    uint8_t value = 100;
    uint8_t worst = 100;
    uint64_t raw = 0;  // 48 bits
};

/// IDENTIFY DEVICE data with ATA text order (first character in the high byte) and a valid checksum.
std::vector<uint8_t> buildIdentify(const IdentifyFields& fields);
/// The user-addressable sectors that an IDENTIFY block announces (48-bit when supported).
uint64_t identifyCapacity(const std::vector<uint8_t>& identify);
/// SMART READ DATA with up to 30 attribute entries and a valid checksum.
std::vector<uint8_t> buildSmart(const std::vector<SmartAttribute>& attributes);

}  // namespace zmsim

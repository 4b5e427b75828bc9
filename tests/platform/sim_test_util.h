// Helpers shared by the platform tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

/// A recognisable byte pattern, so that a test can tell blocks apart.
inline std::vector<uint8_t> patternBytes(size_t count, uint8_t seed)
{
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(seed + i * 7);
    return out;
}

inline std::string toHex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        out += digits;
    }
    return out;
}

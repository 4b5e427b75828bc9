// The firmware digest of a write-blocker unit and its ready flag, shared by the unit's worker
// (which stores it) and the owner (which polls the flag).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

constexpr size_t kTambletDigestSize = 16;

class zmTambletDigest {
public:
    /// Copies the 16 bytes and sets the ready flag, under the lock.
    void Store(const uint8_t* digest);
    /// Reads the ready flag under the lock.
    bool IsReady() const;
    /// Copies the 16 bytes out under the lock.
    void Read(uint8_t* out) const;

private:
    mutable std::mutex lock_;
    uint8_t digest_[kTambletDigestSize] = {};
    bool ready_ = false;
};

namespace tamblet {

/// Each byte in stored order as two lower-case hexadecimal digits: 32 characters.
std::wstring DigestToHexString(const uint8_t* digest);

}  // namespace tamblet

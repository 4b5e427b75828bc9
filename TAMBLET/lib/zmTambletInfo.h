// One parsed information page of a write-blocker unit (its own, or the attached drive's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Bytes of an information page as the unit sends it.
constexpr size_t kTambletPageSize = 512;

class zmTambletInfo {
public:
    /// Fills the fields from an information page of `size` bytes; false when a record carries the
    /// error bit or reaches past the page. Fields stored before the failure stay stored.
    bool ParseInfoPage(const uint8_t* page, size_t size = kTambletPageSize);

    int32_t vendorId = 0;
    int32_t productId = 0;
    int32_t hardwareRevision = 0;
    /// As the unit reports it; its reading as read/write or write-blocked is the caller's.
    int32_t writeBlockStatus = 0;
    /// Texts hold one UTF-16 code unit per character.
    std::wstring manufacturer;
    std::wstring product;
    std::wstring serial;
};

// Builds the write-blocker unit's 512-byte information and digest pages from a few named fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zmsim {

/// One information page; absent fields get no record.
struct InfoPageFields {
    std::optional<uint16_t> vendorId;          // field 1
    std::optional<uint16_t> productId;         // field 2
    std::optional<std::string> manufacturer;   // field 3, UTF-8
    std::optional<std::string> product;        // field 4, UTF-8
    std::optional<std::string> serial;         // field 5, UTF-8
    std::optional<uint16_t> hardwareRevision;  // field 6
    std::optional<uint16_t> writeBlockStatus;  // field 7
    /// Names of fields ("vendorId", "serial"...) whose record carries the error bit; such a field
    /// gets a record even without a value.
    std::vector<std::string> errorFields;
};

/// The names that InfoPageFields::errorFields accepts, in record order.
const std::vector<std::string>& infoPageFieldNames();

/// Records in field order, texts in UTF-16 little-endian, then the end record. Returns "" and
/// fills `page`, or the problem (a text that is not UTF-8, a page longer than 512 bytes).
std::string buildInfoPage(const InfoPageFields& fields, std::vector<uint8_t>& page);

/// One record whose value is `digest` (16 bytes for a real digest), with the error bit when asked.
std::string buildDigestPage(const std::vector<uint8_t>& digest, bool error, std::vector<uint8_t>& page);

}  // namespace zmsim

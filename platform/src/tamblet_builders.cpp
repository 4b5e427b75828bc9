/*
 * Serializes the write-blocker's information and digest pages as a run of records, each an
 * eight-byte header followed by its value, padded with zeros to 512 bytes. buildInfoPage walks the
 * field names in record order, takes each field's value from either a number or a text source, and
 * turns texts from UTF-8 into UTF-16 code units stored low byte first. Both builders assemble into
 * a local buffer and move it into the caller's page only when finishPage accepts its size. On any
 * failure the caller's page is left as it was, and the returned string names the problem.
 */
#include "tamblet_builders.h"

#include <algorithm>

namespace zmsim {

namespace {

constexpr size_t kPageSize = 512;
// The presence byte of a record is kPresent, ORed with kErrorBit when the field is flagged, giving
// 0x81. A zero presence byte is what finishPage's padding leaves after the last record.
constexpr uint8_t kPresent = 0x01;
constexpr uint8_t kErrorBit = 0x80;
constexpr uint8_t kKindNumber = 0x01;
constexpr uint8_t kKindText = 0x14;

/// Decodes UTF-8 into UTF-16 code units; false on a malformed sequence.
bool utf8ToUtf16(const std::string& text, std::vector<uint16_t>& out)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        uint32_t code = 0;
        size_t extra = 0;
        // The lead byte decides how many continuation bytes follow: none below 0x80, then one, two
        // or three for the 110, 1110 and 11110 patterns. A stray continuation byte or 0xF8 and
        // above is rejected.
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07;
            extra = 3;
        } else {
            return false;
        }
        // The sequence must end inside the text. For a two-byte lead at the last index, i + 1
        // equals the size and the text is rejected.
        if (i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (c & 0x3F);
        }
        i += extra + 1;
        // Rejects overlong forms, values past U+10FFFF and lone surrogates. For example, C0 80
        // decodes to 0, below the smallest two-byte value 0x80. C3 A9 decodes to 0xE9 and passes.
        static const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        // Code points above the BMP become a surrogate pair. U+1F600 minus 0x10000 is 0xF600,
        // giving D800|0x3D = D83D and DC00|0x200 = DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<uint16_t>(0xD800 | (code >> 10)));
            out.push_back(static_cast<uint16_t>(0xDC00 | (code & 0x3FF)));
        } else {
            out.push_back(static_cast<uint16_t>(code));
        }
    }
    return true;
}

/// Appends one record: presence, kind, field id, three unread bytes, big-endian length, value.
void appendRecord(std::vector<uint8_t>& page, bool error, uint8_t kind, uint8_t id, const std::vector<uint8_t>& value)
{
    // Header layout: presence, kind, field id, three zero bytes, then the value length high byte
    // first. A vendorId of 0x1234 gives 01 01 01 00 00 00 00 02 34 12, which is ten bytes.
    page.push_back(static_cast<uint8_t>(kPresent | (error ? kErrorBit : 0)));
    page.push_back(kind);
    page.push_back(id);
    page.insert(page.end(), 3, 0);
    page.push_back(static_cast<uint8_t>(value.size() >> 8));
    page.push_back(static_cast<uint8_t>(value.size() & 0xFF));
    page.insert(page.end(), value.begin(), value.end());
}

// Needs one byte beyond the records for the end marker. Records may therefore fill at most 511
// bytes, and the rest of the 512 is zero-filled.
std::string finishPage(std::vector<uint8_t>& page)
{
    if (page.size() + 1 > kPageSize)
        return "the page needs " + std::to_string(page.size() + 1) + " bytes, more than 512";
    page.resize(kPageSize, 0);  // the zero after the last record ends the page
    return "";
}

}  // namespace

const std::vector<std::string>& infoPageFieldNames()
{
    static const std::vector<std::string> names = {"vendorId",     "productId",        "manufacturer",
                                                   "product",      "serial",           "hardwareRevision",
                                                   "writeBlockStatus"};
    return names;
}

std::string buildInfoPage(const InfoPageFields& fields, std::vector<uint8_t>& page)
{
    const std::vector<std::string>& names = infoPageFieldNames();
    // Matches errorFields by exact name against infoPageFieldNames. Names not in that list never
    // match and are ignored, and a repeated name has the same effect as a single one.
    auto hasError = [&](size_t index) {
        return std::find(fields.errorFields.begin(), fields.errorFields.end(), names[index]) !=
               fields.errorFields.end();
    };
    // These two tables run in parallel with the names. At each index exactly one of them holds a
    // pointer, and that pointer picks whether the field is written as a number or as text.
    const std::optional<uint16_t>* numbers[] = {&fields.vendorId, &fields.productId, nullptr, nullptr,
                                                nullptr, &fields.hardwareRevision, &fields.writeBlockStatus};
    const std::optional<std::string>* texts[] = {nullptr, nullptr, &fields.manufacturer, &fields.product,
                                                 &fields.serial, nullptr, nullptr};
    std::vector<uint8_t> out;
    for (size_t i = 0; i < names.size(); ++i) {
        // Field ids start at 1, so vendorId is id 1 and writeBlockStatus is id 7.
        const uint8_t id = static_cast<uint8_t>(i + 1);
        const bool error = hasError(i);
        // A field gets no record when it has no value and no error flag. With the error flag but
        // no value, a number is written as 0 and a text as an empty value of length 0.
        if (numbers[i]) {
            if (!numbers[i]->has_value() && !error)
                continue;
            // Number values are written low byte first inside the record, while the length in the
            // header is written high byte first.
            const uint16_t value = numbers[i]->value_or(0);
            appendRecord(out, error, kKindNumber, id,
                         {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
        } else {
            if (!texts[i]->has_value() && !error)
                continue;
            std::vector<uint16_t> units;
            // An invalid text stops the build before finishPage runs, so page keeps its earlier
            // contents.
            if (!utf8ToUtf16(texts[i]->value_or(""), units))
                return names[i] + " is not valid UTF-8";
            std::vector<uint8_t> value;
            for (uint16_t u : units) {
                value.push_back(static_cast<uint8_t>(u & 0xFF));
                value.push_back(static_cast<uint8_t>(u >> 8));
            }
            appendRecord(out, error, kKindText, id, value);
        }
    }
    const std::string problem = finishPage(out);
    if (problem.empty())
        page = std::move(out);
    return problem;
}

// The digest goes in as given under field id 8 with the number kind. Its length is not checked
// here beyond fitting the page.
std::string buildDigestPage(const std::vector<uint8_t>& digest, bool error, std::vector<uint8_t>& page)
{
    std::vector<uint8_t> out;
    appendRecord(out, error, kKindNumber, 0x08, digest);
    const std::string problem = finishPage(out);
    if (problem.empty())
        page = std::move(out);
    return problem;
}

}  // namespace zmsim

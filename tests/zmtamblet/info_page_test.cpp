// Parsing an information page: records, kinds, lengths, the error bit and the page's end.
#include "zmTambletInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds one raw record: an 8-byte header of presence byte, kind, id, three zero bytes and the
// length with its high byte first, followed by the value. The length is taken as given rather than
// from value.size(), so a case can declare 7 or 600 bytes whatever it supplies. Only its low 16
// bits are kept: 600 becomes 0x02, 0x58.
Bytes record(uint8_t presence, uint8_t kind, uint8_t id, size_t length, const Bytes& value)
{
    Bytes r = {presence, kind, id, 0, 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    r.insert(r.end(), value.begin(), value.end());
    return r;
}

// A two-byte number stored low byte first, so 0x2F5A becomes 0x5A, 0x2F.
Bytes number(uint8_t id, uint16_t value, uint8_t kind = 0x01)
{
    return record(0x01, kind, id, 2, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

// Each UTF-16 code unit becomes two bytes, low byte first, so the length is twice the number of
// code units: "Quarn" is 10 bytes, and a character outside the basic plane adds two units.
Bytes text(uint8_t id, const std::u16string& value, uint8_t kind = 0x14)
{
    Bytes bytes;
    for (char16_t c : value) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return record(0x01, kind, id, bytes.size(), bytes);
}

Bytes page(std::initializer_list<Bytes> records)
{
    Bytes out;
    for (const Bytes& r : records)
        out.insert(out.end(), r.begin(), r.end());
    // Pads with zeros to the 512-byte page, or cuts to it. The empty-page case expects an all-zero
    // page to parse as success.
    out.resize(512, 0);
    return out;
}

struct Expect {
    bool ok;
    int32_t vendorId, productId, hardwareRevision, writeBlockStatus;
    std::wstring manufacturer, product, serial;
};

TEST(InfoPage, RecordsFillTheirFields)
{
    struct Case {
        const char* name;
        Bytes page;
        Expect expect;
    };
    // The presence byte's 0x80 bit marks an error. A record with 0x81 fails the page after the
    // id-1 record has already set vendorId, while the failing record and everything after it
    // change nothing.
    const Case cases[] = {
        {"empty page", page({}), {true, 7, 7, 7, 7, L"old", L"old", L"old"}},
        {"every field",
         page({number(1, 0x2F5A), number(2, 0x0100), text(3, u"Quarn"), text(4, u"USB Tamblet"), text(5, u"TB3"),
               number(6, 0x0102), number(7, 1)}),
         {true, 0x2F5A, 0x0100, 0x0102, 1, L"Quarn", L"USB Tamblet", L"TB3"}},
        {"a number is taken whatever its kind", page({number(1, 0xBEEF, 0x14), number(6, 3, 0x77)}),
         {true, 0xBEEF, 7, 3, 7, L"old", L"old", L"old"}},
        {"a text of another kind leaves its field", page({text(3, u"Quarn", 0x13), text(4, u"rev", 0x15)}),
         {true, 7, 7, 7, 7, L"old", L"old", L"old"}},
        {"a text of 7 bytes has 3 characters", page({record(1, 0x14, 5, 7, {'A', 0, 'B', 0, 'C', 0, 'D'})}),
         {true, 7, 7, 7, 7, L"old", L"old", L"ABC"}},
        {"one code unit per character", page({text(4, u"\u00fc\U0001F600")}),
         {true, 7, 7, 7, 7, L"old", std::wstring{0x00FC, 0xD83D, 0xDE00}, L"old"}},
        {"unknown ids are skipped", page({text(9, u"x"), number(0x20, 5), number(2, 0x56)}),
         {true, 7, 0x56, 7, 7, L"old", L"old", L"old"}},
        {"the error bit fails the page, earlier fields stay",
         page({number(1, 0x2F5A), record(0x81, 0x01, 2, 2, {0x00, 0x01}), text(5, u"late")}),
         {false, 0x2F5A, 7, 7, 7, L"old", L"old", L"old"}},
        {"an error bit alone", page({record(0x80, 0, 0, 0, {})}), {false, 7, 7, 7, 7, L"old", L"old", L"old"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zmTambletInfo info;
        // Sentinel values: a field still 7 or "old" afterwards was never written by the parser.
        info.vendorId = info.productId = info.hardwareRevision = info.writeBlockStatus = 7;
        info.manufacturer = info.product = info.serial = L"old";
        EXPECT_EQ(info.ParseInfoPage(c.page.data(), c.page.size()), c.expect.ok);
        EXPECT_EQ(info.vendorId, c.expect.vendorId);
        EXPECT_EQ(info.productId, c.expect.productId);
        EXPECT_EQ(info.hardwareRevision, c.expect.hardwareRevision);
        EXPECT_EQ(info.writeBlockStatus, c.expect.writeBlockStatus);
        EXPECT_EQ(info.manufacturer, c.expect.manufacturer);
        EXPECT_EQ(info.product, c.expect.product);
        EXPECT_EQ(info.serial, c.expect.serial);
    }
}

TEST(InfoPage, TheWalkStopsAtThePagesEnd)
{
    struct Case {
        const char* name;
        Bytes page;
        bool ok;
    };
    // A text record of 504 value bytes fills the page exactly.
    const Bytes filling = record(1, 0x14, 9, 504, Bytes(504, 'x'));
    // 8 + 500 = 508, so the next header would need bytes 508–515 but only 4 remain; the presence
    // byte set at 508 makes a record start there.
    Bytes headerCut = page({record(1, 0x14, 9, 500, Bytes(500, 'x'))});  // next record at 508
    headerCut[508] = 0x01;
    // 8 + 496 = 504, so the header at 504–511 fits, with presence 0x01 and id 1, a number field
    // taken whatever its kind. Its declared length is 0, yet its two value bytes would lie at
    // 512–513.
    Bytes numberCut = page({record(1, 0x14, 9, 496, Bytes(496, 'x'))});  // next record at 504: header fits, value not
    numberCut[504] = 0x01;
    numberCut[506] = 1;
    const Case cases[] = {
        {"records that fill the page end it", page({filling}), true},
        {"a value length past the page", page({record(1, 0x14, 3, 600, {})}), false},
        {"a header cut by the page's end", headerCut, false},
        {"a number whose value would lie past the page", numberCut, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zmTambletInfo info;
        EXPECT_EQ(info.ParseInfoPage(c.page.data(), c.page.size()), c.ok);
    }
    zmTambletInfo info;
    // A null page fails.
    EXPECT_FALSE(info.ParseInfoPage(nullptr));
}

}  // namespace

// The write-blocker unit's pages built from named fields answer the vendor command byte for byte.
#include "sim_test_util.h"

#include <zmplatform/simulation.h>
#include <zmplatform/windows.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

/// The reply of vendor sub-command `sub` on drive F:.
std::vector<uint8_t> vendorReply(uint8_t sub)
{
    // Opens drive F: by its device path. unitMachine puts volume F on the simulated disk 2, so
    // every reply comes from the unit on that disk.
    HANDLE h = CreateFileW(L"\\\\?\\F:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros return from the function,
    // and they only compile in functions that return void; this one returns the page.
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    // One buffer holds both parts. The first 96 bytes take the pass-through header, and the 512
    // after them receive the data; DataBuffer below points at that second part.
    std::vector<uint8_t> block(96 + 512, 0);
    auto* header = reinterpret_cast<SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER*>(block.data());
    header->sptd.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    header->sptd.CdbLength = 12;
    header->sptd.DataIn = SCSI_IOCTL_DATA_IN;
    // Asks for a full 512-byte page. fromHex pads every expected page to the same size, so the
    // zeros after the last entry are compared too.
    header->sptd.DataTransferLength = 512;
    header->sptd.TimeOutValue = 60;
    header->sptd.DataBuffer = block.data() + 96;
    // Byte 0 carries the command and byte 1 the caller's sub-command. The other bytes of the
    // 12-byte CDB stay zero from the vector's initialisation.
    header->sptd.Cdb[0] = 0x21;
    header->sptd.Cdb[1] = sub;
    DWORD returned = 0;
    // Only the 96 header bytes pass in and out through the ioctl. The data moves through the
    // DataBuffer pointer set above.
    EXPECT_TRUE(DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH_DIRECT, block.data(), 96, block.data(), 96, &returned, nullptr));
    EXPECT_EQ(header->sptd.ScsiStatus, 0);
    CloseHandle(h);
    // Returns only the data part, which is always 512 bytes long.
    return std::vector<uint8_t>(block.begin() + 96, block.end());
}

// Builds a machine with one fixed volume F on disk 2, bus type 7. The caller's JSON is spliced in
// raw as the disk's tamblet object, so it must be a valid JSON value by itself.
std::string unitMachine(const std::string& tamblet)
{
    return R"({ "volumes": [ { "letter": "F", "type": "fixed", "disks": [2] } ],
                "disks": [ { "number": 2, "busType": 7, "tamblet": )" + tamblet + " } ] }";
}

// Turns each pair of hex digits into one byte. The loop bound drops a trailing odd digit, and a
// pair that is not hex makes std::stoi throw.
std::vector<uint8_t> fromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    // Pads to the 512 bytes that vendorReply returns, so each page is compared whole.
    out.resize(512, 0);
    return out;
}

// The device's product goes to sub-command 0x0B's page under the same id 04. The escaped pair D83D
// DE00 is written low byte first as 3dd800de, with length 4.
TEST(TambletPages, InformationPageFromNamedFields)
{
    // Shortens the simulated waits for the rest of this process.
    zmsim::setTimeScale(0.001);
    // Every self field is set except product, and product is listed in errorFields. So the fourth
    // entry has presence byte 81 (top bit set) and length 0. Numeric fields carry kind 01 and text
    // fields kind 14. Numbers are written low byte first: vendorId 12122 = 0x2F5A gives 5a2f,
    // productId 256 gives 0001, and hardwareRevision 258 gives 0201. Text takes two bytes per
    // character: "Qu" gives 51007500, with length 4.
    ASSERT_EQ(zmsim::loadMachineText(unitMachine(R"({
        "self": { "vendorId": 12122, "productId": 256, "manufacturer": "Qu", "serial": "\u00fc",
                  "hardwareRevision": 258, "writeBlockStatus": 1, "errorFields": ["product"] },
        "device": { "product": "\ud83d\ude00" } })")),
              "");
    // presence, kind, id, three unread bytes, big-endian length, value
    EXPECT_EQ(toHex(vendorReply(0x0A)), toHex(fromHex("0101010000000002" "5a2f"
                                                      "0101020000000002" "0001"
                                                      "0114030000000004" "51007500"
                                                      "8114040000000000"
                                                      "0114050000000002" "fc00"
                                                      "0101060000000002" "0201"
                                                      "0101070000000002" "0100")));
    // a character outside the basic plane takes two code units
    EXPECT_EQ(toHex(vendorReply(0x0B)), toHex(fromHex("0114040000000004" "3dd800de")));
}

TEST(TambletPages, DigestPageFromHexDigits)
{
    zmsim::setTimeScale(0.001);
    struct Case {
        const char* tamblet;
        std::string page;
    };
    // The first case has 32 digits, giving 16 bytes and length 10. The second case has uppercase
    // digits and a space, giving 30 digits: 15 bytes and length 0f, written lowercase. So the
    // space is skipped and the case folded. In the third case, digestError sets the presence byte
    // to 81.
    const Case cases[] = {
        {R"({ "digest": "00ab0123456789abcdeffedcba987654" })",
         "0101080000000010" "00ab0123456789abcdeffedcba987654"},
        {R"({ "digest": "00AB 0123456789abcdeffedcba9876" })", "010108000000000f" "00ab0123456789abcdeffedcba9876"},
        {R"({ "digest": "00ab0123456789abcdeffedcba987654", "digestError": true })",
         "8101080000000010" "00ab0123456789abcdeffedcba987654"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tamblet);
        // An empty string means the text loaded. ASSERT ends the test at the first case whose text
        // is rejected.
        ASSERT_EQ(zmsim::loadMachineText(unitMachine(c.tamblet)), "");
        EXPECT_EQ(toHex(vendorReply(0x0C)), toHex(fromHex(c.page)));
    }
}

// Each rejected builder returns one message: the file name passed to loadMachineText, then the
// JSON path of the offending key. A page given as hex must have 1024 digits, which is 512 bytes.
TEST(TambletPages, BadBuildersNameTheirKey)
{
    struct Case {
        const char* tamblet;
        const char* message;
    };
    // The last case breaks several rules at once, but only the digestPageHex message comes back.
    const Case cases[] = {
        {R"({ "self": { "vendorId": 70000 } })", "bad.json: disks[0].tamblet.self.vendorId: value 70000 outside 0..65535"},
        {R"({ "self": { "colour": "red" } })", "bad.json: disks[0].tamblet.self.colour: unknown key"},
        {R"({ "device": { "errorFields": ["model"] } })",
         "bad.json: disks[0].tamblet.device.errorFields[0]: not one of vendorId, productId, manufacturer, product, "
         "serial, hardwareRevision, writeBlockStatus"},
        {R"({ "self": {}, "selfPageHex": ")" "00" R"(" })", "bad.json: disks[0].tamblet.selfPageHex: expected 1024 hex digits, found 2"},
        {R"({ "digest": "abc" })", "bad.json: disks[0].tamblet.digest: expected an even number of hex digits, found 3"},
        {R"({ "digest": "zz" })", "bad.json: disks[0].tamblet.digest: bad hex digit 'z' at character 0"},
        {R"({ "digestError": true })", "bad.json: disks[0].tamblet.digestError: applies to a digest given with the digest key"},
        {R"({ "self": { "product": "x" }, "device": { "serial": "\u00ff" }, "digestPageHex": "00", "digest": "00" })",
         "bad.json: disks[0].tamblet.digestPageHex: expected 1024 hex digits, found 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tamblet);
        EXPECT_EQ(zmsim::loadMachineText(unitMachine(c.tamblet), "bad.json"), c.message);
    }
    // A 300-character product does not fit in the 512-byte page. The error names the self builder,
    // not the product key.
    const std::string longText(300, 'x');
    EXPECT_EQ(zmsim::loadMachineText(unitMachine(R"({ "self": { "product": ")" + longText + R"(" } })"), "bad.json"),
              "bad.json: disks[0].tamblet.self: the page needs 609 bytes, more than 512");
    // Here selfPageHex is well formed, with 1024 zeros, and is still refused. Giving both self and
    // selfPageHex is an error by itself.
    const std::string full = std::string(R"({ "self": {}, "selfPageHex": ")") + std::string(1024, '0') + R"(" })";
    EXPECT_EQ(zmsim::loadMachineText(unitMachine(full), "bad.json"),
              "bad.json: disks[0].tamblet.self: give either self or selfPageHex, not both");
}

// Namespace settings are checked against the same machine, which has disk 2, fixed volume F on it,
// and cdrom volume D with no disks. So ordering D as a partition fails, and disk numbers and links
// must lie in 0..255.
TEST(TambletPages, BadNamespaceSettingsNameTheirKey)
{
    struct Case {
        const char* ntNamespace;
        const char* message;
    };
    const Case cases[] = {
        {R"({ "harddiskOrder": [7] })", "bad.json: ntNamespace.harddiskOrder[0]: no disk with number 7"},
        {R"({ "harddiskOrder": [2, 2] })", "bad.json: ntNamespace.harddiskOrder[1]: disk 2 listed twice"},
        {R"({ "partitionOrder": ["Q"] })", "bad.json: ntNamespace.partitionOrder[0]: no volume with letter Q"},
        {R"({ "partitionOrder": ["D"] })", "bad.json: ntNamespace.partitionOrder[0]: volume D is no partition of one disk"},
        {R"({ "unreadableVolumeLinks": "F" })", "bad.json: ntNamespace.unreadableVolumeLinks: expected an array, found string"},
        {R"({ "unreadableDiskLinks": [-1] })", "bad.json: ntNamespace.unreadableDiskLinks[0]: value -1 outside 0..255"},
        {R"({ "missingEntryPoints": ["NtCreateFile"] })",
         "bad.json: ntNamespace.missingEntryPoints[0]: not one of RtlInitUnicodeString, NtOpenDirectoryObject, "
         "NtQueryDirectoryObject, NtOpenSymbolicLinkObject, NtQuerySymbolicLinkObject, NtClose"},
        {R"({ "ntdllMissing": 1 })", "bad.json: ntNamespace.ntdllMissing: expected true or false, found number"},
        {R"({ "order": [] })", "bad.json: ntNamespace.order: unknown key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ntNamespace);
        const std::string text = R"({ "volumes": [ { "letter": "F", "type": "fixed", "disks": [2] },
                                                   { "letter": "D", "type": "cdrom", "disks": [] } ],
                                      "disks": [ { "number": 2, "busType": 7 } ], "ntNamespace": )" +
                                 std::string(c.ntNamespace) + " }";
        EXPECT_EQ(zmsim::loadMachineText(text, "bad.json"), c.message);
    }
}

}  // namespace

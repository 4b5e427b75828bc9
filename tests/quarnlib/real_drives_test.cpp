// Dumps of real drives, put into a machine as plain SATA drives, identify as two independent
// readers of the same bytes read them: hdparm (IDENTIFY) and skdump (SMART attribute table).
#include "quarnlib_test_util.h"

#include "../support/RunProgram.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The path and the two payloads of one dump file; a payload whose record is missing stays empty,
// and the 512-byte size checks in the test then fail on that file.
struct Dump {
    std::string file;
    std::vector<uint8_t> identify;
    std::vector<uint8_t> smart;
};

/// Records of a 4-byte tag, a 4-byte big-endian length and the bytes.
Dump readDump(const fs::path& path)
{
    // An unreadable or missing file yields no bytes, so the dump comes back with only its path
    // set.
    Dump dump;
    dump.file = path.string();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    // A record needs its 8 header bytes before it is read; fewer trailing bytes end the walk.
    while (at + 8 <= bytes.size()) {
        const std::string tag(bytes.begin() + at, bytes.begin() + at + 4);
        // The four length bytes are most significant first, so 00 00 02 00 gives 512.
        const size_t length = (size_t(bytes[at + 4]) << 24) | (size_t(bytes[at + 5]) << 16) |
                              (size_t(bytes[at + 6]) << 8) | bytes[at + 7];
        at += 8;
        // A record that claims more bytes than remain is dropped, and the walk stops there.
        if (at + length > bytes.size())
            break;
        std::vector<uint8_t> data(bytes.begin() + at, bytes.begin() + at + length);
        // Unknown tags are skipped by length; a tag that appears twice keeps its last record.
        if (tag == "IDFY")
            dump.identify = data;
        else if (tag == "SMDT")
            dump.smart = data;
        at += length;
    }
    return dump;
}

// Two lowercase digits per byte, so a 512-byte payload becomes 1024 characters; {0x0a, 0xff} gives
// "0aff". The 3-byte buffer holds the two digits and the terminator snprintf writes.
std::string hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        out += digits;
    }
    return out;
}

std::string trimmedText(std::string text)
{
    // Leading spaces and tabs are dropped; the trailing set also drops the carriage return a CRLF
    // line keeps after getline. A line of blanks only comes back empty.
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// A count stays -1 when the report has no line for it, which the capacity check uses to pick LBA48
// over LBA28.
struct HdparmView {
    std::string model, serial, firmware;
    int64_t lba28 = -1, lba48 = -1;
};

/// hdparm reads IDENTIFY data given as lines of 16-bit words in hexadecimal.
HdparmView hdparmView(const std::vector<uint8_t>& identify)
{
    // The process id in the name keeps two test processes from writing the same temporary file.
    const std::string input = (fs::path(::testing::TempDir()) / ("identify-words-" + std::to_string(getpid()) + ".txt")).string();
    {
        std::ofstream out(input);
        char word[6];
        for (size_t w = 0; w < 256; ++w) {
            // Each word is taken low byte first: bytes 0x34 0x12 print as "1234". This reads all
            // 512 bytes, so the caller must have checked the size first, as the test does before
            // calling.
            std::snprintf(word, sizeof word, "%04x", identify[2 * w] | (identify[2 * w + 1] << 8));
            // Eight words per line gives 32 lines for the 256 words.
            out << word << ((w % 8 == 7) ? "\n" : " ");
        }
    }
    const std::string report = runProgram({HDPARM_PROGRAM, "--Istdin"}, input).output;
    fs::remove(input);
    HdparmView view;
    std::istringstream lines(report);
    std::string line;
    // Returns the trimmed text after the label; it is only called once the label was found, so the
    // position is never npos.
    auto after = [&line](const char* label) { return trimmedText(line.substr(line.find(label) + std::strlen(label))); };
    // The LBA48 label is tested before the LBA one; their spacing differs, so a line matches at
    // most one of them.
    while (std::getline(lines, line)) {
        if (line.find("Model Number:") != std::string::npos)
            view.model = after("Model Number:");
        else if (line.find("Serial Number:") != std::string::npos)
            view.serial = after("Serial Number:");
        else if (line.find("Firmware Revision:") != std::string::npos)
            view.firmware = after("Firmware Revision:");
        else if (line.find("LBA48  user addressable sectors:") != std::string::npos)
            view.lba48 = std::stoll(after("LBA48  user addressable sectors:"));
        else if (line.find("LBA    user addressable sectors:") != std::string::npos)
            view.lba28 = std::stoll(after("LBA    user addressable sectors:"));
    }
    return view;
}

/// skdump lists each attribute with its six raw bytes in order; the last listing of an id wins.
std::map<int, uint32_t> skdumpLow16(const std::string& file)
{
    // skdump reads the dump file itself, so the two readers share no parsing with the library.
    const std::string report = runProgram({SKDUMP_PROGRAM, "--load=" + file}).output;
    std::map<int, uint32_t> values;
    // A row starts with the decimal id, then a name, and somewhere later "0x" with exactly twelve
    // hex digits (six raw bytes) and a blank; lines without that shape are skipped.
    const std::regex row(R"(^\s*(\d+)\s+\S+\s.*\s0x([0-9a-f]{12})\s)");
    std::istringstream lines(report);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (!std::regex_search(line, m, row))
            continue;
        const std::string raw = m[2];
        // The first raw byte is the least significant: "2c0100000000" gives 0x2c | 0x01 << 8 =
        // 300.
        const uint32_t low = static_cast<uint32_t>(std::stoul(raw.substr(0, 2), nullptr, 16)) |
                             (static_cast<uint32_t>(std::stoul(raw.substr(2, 2), nullptr, 16)) << 8);
        values[std::stoi(m[1])] = low;
    }
    return values;
}

// Attribute ids paired with pointers to the SMART_DATA members that hold them, so one loop checks
// all 22 values; the count matches the 22 words the records test reads.
const std::pair<int, uint32_t SMART_DATA::*> kSmartFields[] = {
    {1, &SMART_DATA::rawReadErrorRate},      {2, &SMART_DATA::throughputPerformance},
    {3, &SMART_DATA::spinUpTime},            {4, &SMART_DATA::startStopCount},
    {5, &SMART_DATA::reallocatedSectors},    {7, &SMART_DATA::seekErrorRate},
    {9, &SMART_DATA::powerOnHours},          {10, &SMART_DATA::spinRetryCount},
    {11, &SMART_DATA::calibrationRetryCount}, {12, &SMART_DATA::powerCycleCount},
    {13, &SMART_DATA::softReadErrorRate},    {193, &SMART_DATA::loadUnloadCycleCount},
    {194, &SMART_DATA::temperature},         {195, &SMART_DATA::hardwareEccRecovered},
    {196, &SMART_DATA::reallocationEventCount}, {197, &SMART_DATA::currentPendingSectors},
    {198, &SMART_DATA::offlineUncorrectable}, {199, &SMART_DATA::udmaCrcErrorCount},
    {200, &SMART_DATA::multiZoneErrorRate},  {202, &SMART_DATA::dataAddressMarkErrors},
    {221, &SMART_DATA::gSenseErrorRate},     {228, &SMART_DATA::powerOffRetractCount},
};

// Reuses the manager fixture: a new manager, the catalog, and no open handle at the end.
class RealDrives : public ManagerTest {};

TEST_F(RealDrives, IdentifyAsHdparmAndSkdumpReadThem)
{
    std::vector<Dump> dumps;
    // Directory order is unspecified; the sort below orders dumps by file name, which fixes each
    // dump's letter and disk number.
    for (const auto& entry : fs::directory_iterator(REAL_DRIVES_DIR)) {
        if (entry.path().extension() == ".blob")
            dumps.push_back(readDump(entry.path()));
    }
    std::sort(dumps.begin(), dumps.end(), [](const Dump& a, const Dump& b) { return a.file < b.file; });
    ASSERT_EQ(dumps.size(), 19u) << REAL_DRIVES_DIR;

    // One machine, one SATA disk and one letter per dump.
    std::string volumes, disks;
    for (size_t i = 0; i < dumps.size(); ++i) {
        ASSERT_EQ(dumps[i].identify.size(), 512u) << dumps[i].file;
        ASSERT_EQ(dumps[i].smart.size(), 512u) << dumps[i].file;
        // Letters run from C, so 19 dumps take C through U; the disk number is the dump's index.
        const std::string letter(1, static_cast<char>('C' + i));
        const std::string number = std::to_string(i);
        // Entries are joined with ",\n", with no separator before the first.
        volumes += std::string(i ? ",\n" : "") + R"({ "letter": ")" + letter + R"(", "type": "fixed", "disks": [)" + number + "] }";
        disks += std::string(i ? ",\n" : "") + R"({ "number": )" + number + R"(, "busType": 11, "identifyHex": ")" +
                 hex(dumps[i].identify) + R"(", "smartHex": ")" + hex(dumps[i].smart) + R"(" })";
    }
    ASSERT_EQ(zmsim::loadMachineText("{ \"volumes\": [" + volumes + "],\n\"disks\": [" + disks + "] }", "real-drives.json"), "");

    ASSERT_EQ(mgr().FindDevices(QuarnTrue, QuarnFalse, QuarnFalse), 19);
    EXPECT_EQ(mgr().DriveOnlyCount(), 19);
    EXPECT_EQ(mgr().GetLastError(), "No error.");

    for (size_t i = 0; i < dumps.size(); ++i) {
        SCOPED_TRACE(dumps[i].file);
        // Relies on the manager listing devices in disk order, so index i is the dump at index i.
        const DeviceInfo& d = mgr().Devices()[i];
        const HdparmView view = hdparmView(dumps[i].identify);
        ASSERT_FALSE(view.model.empty()) << "hdparm gave no model";

        // The model text splits at its first space into vendor and model.
        const size_t space = view.model.find(' ');
        // "ABC X1" splits into vendor "ABC" and model "X1"; a text with no space keeps it all as
        // the model, and the vendor is empty unless it starts with "ST".
        std::string vendor, model = view.model;
        if (space != std::string::npos) {
            vendor = view.model.substr(0, space);
            model = view.model.substr(space + 1);
        } else if (view.model.rfind("ST", 0) == 0) {
            vendor = "Seagate";
        }
        EXPECT_FALSE(d.dock.isQuarnDevice);
        EXPECT_EQ(fieldText(d.driveInfo.drive.vendor), vendor);
        EXPECT_EQ(fieldText(d.driveInfo.drive.model), model);
        EXPECT_EQ(fieldText(d.driveInfo.drive.serialNumber), view.serial);
        EXPECT_EQ(fieldText(d.driveInfo.drive.firmwareRevision), view.firmware);
        // Capacity is the LBA48 count when hdparm printed one, otherwise the LBA28 count.
        EXPECT_EQ(d.driveInfo.drive.capacity, view.lba48 != -1 ? view.lba48 : view.lba28);

        const std::map<int, uint32_t> smart = skdumpLow16(dumps[i].file);
        ASSERT_FALSE(smart.empty()) << "skdump gave no attributes";
        ASSERT_TRUE(d.driveInfo.smartValid);
        for (const auto& [id, field] : kSmartFields) {
            const auto it = smart.find(id);
            // An attribute skdump did not list must keep the all-ones preset; a listed one must
            // equal its low two raw bytes.
            EXPECT_EQ(d.driveInfo.smart.*field, it == smart.end() ? 0xFFFFFFFFu : it->second) << "attribute " << id;
        }
    }
}

}  // namespace

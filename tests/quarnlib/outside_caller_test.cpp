// Runs the outside caller on the demo machine and holds every line it prints against the machine file.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "../support/RunProgram.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using Fields = std::map<std::string, std::string>;

// Runs the caller with DREVIK_MACHINE naming the machine file and gives one map per device. A line
// starting "device " opens a new map, and each two-space "key: value" line is added to it. The key
// ends at the first ": ", so "  smart powerOnHours: 12040 temperature: 40" gives key "smart
// powerOnHours" and value "12040 temperature: 40". Lines before the first device, such as the
// count, are dropped.
std::vector<Fields> runCaller(const std::string& machinePath, int* exitCode)
{
    const ProgramRun run = runProgram({OUTSIDE_CALLER}, {}, {"DREVIK_MACHINE=" + machinePath});
    std::vector<Fields> devices;
    std::istringstream lines(run.output);
    std::string text;
    while (std::getline(lines, text)) {
        if (text.rfind("device ", 0) == 0) {
            devices.emplace_back();
            continue;
        }
        const size_t colon = text.find(": ");
        if (devices.empty() || text.rfind("  ", 0) != 0 || colon == std::string::npos)
            continue;
        devices.back()[text.substr(2, colon - 2)] = text.substr(colon + 2);
    }
    *exitCode = run.exitCode;
    return devices;
}

std::string hex(int64_t value, int digits)
{
    char text[32];
    // Uppercase hex, zero-padded to the given width; for example, hex(255, 4) gives "00FF".
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<long long>(value));
    return text;
}

// Rebuilds from demo.json what the caller must print for each device and compares field by field.
TEST(OutsideCaller, PrintsTheDemoMachineAsItsFileDescribesIt)
{
    const std::string path = std::string(DREVIK_MACHINES_DIR) + "/demo.json";
    std::ifstream in(path);
    const json machine = json::parse(in);

    int exitCode = -1;
    const std::vector<Fields> devices = runCaller(path, &exitCode);
    ASSERT_EQ(exitCode, 0);

    // Disks with a fixed or removable letter and IDENTIFY data, in disk-number order.
    std::map<int, json> disks;
    std::map<int, std::vector<json>> volumes;
    // Only fixed and removable volumes count, and each is filed under its first disk.
    for (const json& v : machine["volumes"]) {
        const std::string type = v["type"];
        if (type == "fixed" || type == "removable")
            volumes[v["disks"][0].get<int>()].push_back(v);
    }
    // A disk is a device only if it has such a volume and has IDENTIFY or tamblet data. std::map
    // orders the disks by number, the order the caller's devices are expected in.
    for (const json& d : machine["disks"]) {
        if (volumes.count(d["number"].get<int>()) && (d.contains("identify") || d.contains("tamblet")))
            disks[d["number"].get<int>()] = d;
    }
    ASSERT_EQ(devices.size(), disks.size());

    size_t dev = 0;
    for (const auto& [number, disk] : disks) {
        SCOPED_TRACE("disk " + std::to_string(number));
        const Fields& f = devices[dev++];
        EXPECT_EQ(f.at("diskNumber"), std::to_string(number));
        // Translates the file's busType codes into the numbers the caller prints.
        const std::map<int, std::string> buses = {{7, "0"}, {4, "1"}, {11, "2"}};
        EXPECT_EQ(f.at("bus"), buses.at(disk["busType"].get<int>()));

        std::string letters;
        for (const json& v : volumes[number]) {
            const std::string letter = v["letter"];
            letters += letter;
            const std::string label = v.value("label", "");
            // A volume without a label must print as "Local Disk".
            EXPECT_EQ(f.at("volume " + letter), label.empty() ? "Local Disk" : label);
        }
        EXPECT_EQ(f.at("letters"), letters);

        // A tamblet unit takes its fields from its own record and from the attached drive. It
        // prints no name and no visible capacity.
        if (disk.contains("tamblet")) {
            const json& self = disk["tamblet"]["self"];
            const json& attached = disk["tamblet"]["device"];
            EXPECT_EQ(f.at("name"), "-") << "a unit has no product code";
            EXPECT_EQ(f.at("serialNumber"), self["serial"].get<std::string>());
            EXPECT_EQ(f.at("usbVendorId"), hex(self["vendorId"], 4));
            EXPECT_EQ(f.at("productId"), hex(self["productId"], 4));
            char revision[8];
            // The firmware version is the hardware revision as four lowercase hex digits.
            std::snprintf(revision, sizeof revision, "%04x", self["hardwareRevision"].get<int>());
            EXPECT_EQ(f.at("firmwareVersion"), revision);
            // The sense is inverted compared with the dock branch below: here status 0 prints 1,
            // there state 1 prints 1.
            EXPECT_EQ(f.at("readWriteMode"), self["writeBlockStatus"].get<int>() == 0 ? "1" : "0");
            EXPECT_EQ(f.at("model"), attached["product"].get<std::string>());
            EXPECT_EQ(f.at("driveSerial"), attached["serial"].get<std::string>());
            EXPECT_EQ(f.at("capacity"), "-");
            continue;
        }
        const json& id = disk["identify"];
        const std::string model = id["model"];
        // The model drops the first word of the IDENTIFY model and the space after it. With no
        // space, find gives npos, npos + 1 wraps to 0, and the whole model is expected.
        EXPECT_EQ(f.at("model"), model.substr(model.find(' ') + 1));
        EXPECT_EQ(f.at("driveSerial"), id["serial"].get<std::string>());
        EXPECT_EQ(f.at("driveFirmware"), id["firmware"].get<std::string>());
        EXPECT_EQ(f.at("capacity"), std::to_string(id["sectors"].get<int64_t>()));

        std::map<int, int64_t> smart;
        for (const json& a : disk.value("smart", json::array()))
            smart[a["id"]] = a["raw"].get<int64_t>() & 0xFFFF;
        // Checked only when attribute 9 exists. A missing attribute 194 is expected to print as
        // -1.
        if (smart.count(9)) {
            EXPECT_EQ(f.at("smart powerOnHours"),
                      std::to_string(smart[9]) + " temperature: " + std::to_string(smart.count(194) ? smart[194] : -1));
        }

        // A device without productInfo must print "-" for dock-only fields.
        if (!disk.contains("productInfo")) {
            EXPECT_EQ(f.at("zmCode"), "-");
            EXPECT_EQ(f.at("readWriteMode"), "-");
            EXPECT_EQ(f.at("maxCapacity"), "-");
            continue;
        }
        const json& p = disk["productInfo"];
        // The block has no version, so only bufferVersion 0 is checked and the other fields are
        // skipped.
        if (!p.contains("version")) {
            // A version-0 block holds only its product text.
            EXPECT_EQ(f.at("bufferVersion"), "0");
            continue;
        }
        EXPECT_EQ(f.at("zmCode"), p["product"].get<std::string>());
        EXPECT_EQ(f.at("bufferVersion"), std::to_string(p["version"].get<int>()));
        EXPECT_EQ(f.at("serialNumber"), p["serial"].get<std::string>());
        EXPECT_EQ(f.at("firmwareVersion"), p["firmware"].get<std::string>());
        EXPECT_EQ(f.at("vendorName"), p["vendor"].get<std::string>());
        EXPECT_EQ(f.at("usbVendorId"), hex(p["usbVendorId"], 4));
        EXPECT_EQ(f.at("fireWireVendorId"), hex(p["fireWireVendorId"], 6));
        EXPECT_EQ(f.at("productId"), hex(p["usbProductId"], 4));
        EXPECT_EQ(f.at("chipIdHi"), hex(p["chipIdHi"], 2));
        EXPECT_EQ(f.at("chipIdLo"), hex(p["chipIdLo"], 8));
        EXPECT_EQ(f.at("chipModel"), p["chipModel"].get<std::string>());
        EXPECT_EQ(f.at("pin"), p["pin"].get<std::string>());
        EXPECT_EQ(f.at("readWriteMode"), p["writeBlockState"].get<int>() == 1 ? "1" : "0");
        EXPECT_EQ(f.at("hpaDcoMode"), std::to_string(p["hpaDcoMode"].get<int>()));
        // Thresholds and counters print as plain decimal numbers.
        for (const char* key : {"fanKickOnThreshold", "enclosureAlarmThreshold", "driveWarningThreshold",
                                "driveAlarmThreshold", "startsStops", "powerCycles", "badSectors"})
            EXPECT_EQ(f.at(key), std::to_string(p[key].get<int64_t>())) << key;
        // Each switch prints 1 only when the file holds exactly 1.
        for (const char* key : {"systemWarning", "systemAlarm", "raidWarning", "raidAlarm"})
            EXPECT_EQ(f.at(key), p[key].get<int>() == 1 ? "1" : "0") << key;
        EXPECT_EQ(f.at("maxCapacity"), std::to_string(p["maxSectors"].get<int64_t>()));
        const json& bays = p["bays"];
        // Health prints 1 for any nonzero health in the file.
        for (size_t bay = 0; bay < bays.size(); ++bay) {
            EXPECT_EQ(f.at("bay " + std::to_string(bay) + " temperature"),
                      std::to_string(bays[bay]["temperature"].get<int>()));
            EXPECT_EQ(f.at("bay " + std::to_string(bay) + " health"), bays[bay]["health"].get<int>() ? "1" : "0");
        }
    }
}

// Compares each device's printed read/write mode with the writeBlocked flag of its disk, skipping
// devices that print "-".
TEST(OutsideCaller, TheDemoDocksReportWriteBlockingAsTheirDisksDo)
{
    const std::string path = std::string(DREVIK_MACHINES_DIR) + "/demo.json";
    std::ifstream in(path);
    const json machine = json::parse(in);
    std::map<int, bool> blocked;
    for (const json& d : machine["disks"])
        blocked[d["number"].get<int>()] = d.value("writeBlocked", false);

    int exitCode = -1;
    const std::vector<Fields> devices = runCaller(path, &exitCode);
    ASSERT_EQ(exitCode, 0);
    std::vector<int> compared;
    for (const Fields& f : devices) {
        const std::string mode = f.at("readWriteMode");
        if (mode == "-")
            continue;
        const int number = std::stoi(f.at("diskNumber"));
        compared.push_back(number);
        EXPECT_EQ(mode == "1", blocked.at(number)) << "disk " << number << " reports read/write mode " << mode;
    }
    // Pins down which disks report a mode, so a device that gains or loses one is caught.
    EXPECT_EQ(compared, (std::vector<int>{3, 4, 5})) << "every dock and unit that reports a mode";
}

}  // namespace

// Machine descriptions: every fault gives one line naming the file, the key path and the problem,
// and nothing runs against a half-read machine.
#include "sim_test_util.h"

#include <zmplatform/simulation.h>
#include <zmplatform/windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// A minimal valid disk, reused to build the good machine and the duplicate-number case.
const std::string kDisk = R"({ "number": 3, "busType": 7 })";

// Each case first loads a good machine, then a bad one, and checks three things: the exact
// message, that it is one line, and that the good machine's drives remain.
TEST(MachineFile, BadDescriptionsNameFileKeyAndProblem)
{
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    // A message ending in a space is a prefix. The parser's own detail follows it, e.g. "not JSON
    // deeper in" only fixes the text up to the key path. The first case shows that a syntax error
    // is still reported at the key path where parsing stopped (disks[0]).
    const Case cases[] = {
        {"not JSON", "{ \"disks\": [ }",
         "bad.json: disks[0]: not valid JSON: parse error at line 1, column 14: syntax error while parsing value"
         " - unexpected '}'; expected '[', '{', or a literal"},
        {"not JSON deeper in", R"({ "disks": [ { "number": 3 }, { "busType": 7, "smartHex": ] } ] })",
         "bad.json: disks[1].smartHex: not valid JSON: "},
        {"whole file a number too large", "1e309", "bad.json: (top level): number overflow parsing '1e309'"},
        {"value a number too large", R"({ "disks": [ { "number": 3, "busType": 7, "bytesPerSector": 1e309 } ] })",
         "bad.json: disks[0].bytesPerSector: number overflow parsing '1e309'"},
        {"negative number too large", R"({ "volumes": [ { "letter": "E", "totalBytes": -2e400 } ] })",
         "bad.json: volumes[0].totalBytes: number overflow parsing '-2e400'"},
        {"top level not an object", "[1, 2]", "bad.json: (top level): expected an object, found array"},
        {"unknown top-level key", R"({ "drives": [] })", "bad.json: drives: unknown key"},
        {"unknown disk key", R"({ "disks": [ { "number": 3, "busType": 7, "smartRefuse": true } ] })",
         "bad.json: disks[0].smartRefuse: unknown key"},
        {"unknown nested key",
         R"({ "disks": [ { "number": 3, "busType": 7, "tamblet": { "digestDelay": 5 } } ] })",
         "bad.json: disks[0].tamblet.digestDelay: unknown key"},
        {"wrong type of a number", R"({ "disks": [ { "number": "3", "busType": 7 } ] })",
         "bad.json: disks[0].number: expected an integer, found string"},
        {"wrong type of a flag", R"({ "disks": [ { "number": 3, "busType": 7, "writeBlocked": 1 } ] })",
         "bad.json: disks[0].writeBlocked: expected true or false, found number"},
        {"wrong type of a list", R"({ "volumes": { } })", "bad.json: volumes: expected an array, found object"},
        {"missing required key", R"({ "disks": [ { "number": 3 } ] })",
         "bad.json: disks[0].busType: required key is missing"},
        {"hex too short",
         R"({ "disks": [ { "number": 3, "busType": 7, "identifyHex": ")" + std::string(1022, 'a') + R"(" } ] })",
         "bad.json: disks[0].identifyHex: expected 1024 hex digits, found 1022"},
        {"hex too long",
         R"({ "disks": [ { "number": 3, "busType": 7, "productInfoHex": ")" + std::string(514, '0') + R"(" } ] })",
         "bad.json: disks[0].productInfoHex: expected 512 hex digits, found 514"},
        {"bad hex digit",
         R"({ "disks": [ { "number": 3, "busType": 7, "smartHex": "00 1g" } ] })",
         "bad.json: disks[0].smartHex: bad hex digit 'g' at character 4"},
        {"bad hex digit that cannot be shown",
         "{ \"disks\": [ { \"number\": 3, \"busType\": 7, \"smartHex\": \"00\xC3\xA9\" } ] }",
         "bad.json: disks[0].smartHex: bad hex digit 0xC3 at character 2"},
        {"bad pass-through",
         R"({ "disks": [ { "number": 3, "busType": 7, "passThrough": "cdb10" } ] })",
         "bad.json: disks[0].passThrough: 'cdb10' is not one of both, cdb16, cdb12, none"},
        {"duplicate disk number", R"({ "disks": [ )" + kDisk + ", " + kDisk + " ] }",
         "bad.json: disks[1].number: duplicate disk number 3"},
        {"duplicate letter",
         R"({ "disks": [ )" + kDisk + R"( ], "volumes": [ { "letter": "E", "type": "fixed", "disks": [3] },
              { "letter": "e", "type": "fixed", "disks": [3] } ] })",
         "bad.json: volumes[1].letter: duplicate drive letter E"},
        {"volume on a missing disk",
         R"({ "disks": [ )" + kDisk + R"( ], "volumes": [ { "letter": "E", "type": "fixed", "disks": [3, 4] } ] })",
         "bad.json: volumes[0].disks[1]: no disk with number 4"},
        {"bad letter", R"({ "volumes": [ { "letter": "EF", "type": "remote", "disks": [] } ] })",
         "bad.json: volumes[0].letter: 'EF' is not a single letter A..Z"},
        {"bad volume type", R"({ "volumes": [ { "letter": "E", "type": "floppy", "disks": [] } ] })",
         "bad.json: volumes[0].type: 'floppy' is not one of fixed, removable, cdrom, remote, ramdisk"},
        {"fixed volume without disk", R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [] } ] })",
         "bad.json: volumes[0].disks: a fixed or removable volume lies on at least one disk"},
        {"number out of range", R"({ "disks": [ { "number": 3, "busType": 7, "scsiStatus": 300 } ] })",
         "bad.json: disks[0].scsiStatus: value 300 outside 0..255"},
        {"both identify forms",
         R"({ "disks": [ { "number": 3, "busType": 7, "identifyHex": ")" + std::string(1024, '0') +
             R"(", "identify": { "model": "X" } } ] })",
         "bad.json: disks[0].identify: give either identify or identifyHex, not both"},
        {"a key holding a line break", "{ \"disks\": [ { \"number\": 3, \"busType\": 7, \"a\\nb\": 1 } ] }",
         "bad.json: disks[0].a\\x0Ab: unknown key"},
        {"registry value not text", R"({ "registry": { "HKEY_X": 5 } })",
         "bad.json: registry.HKEY_X: expected a string, found number"},
    };
    // One disk numbered 3 and one fixed volume E on it, so the drive mask of this machine is only
    // bit 4.
    const std::string good = R"({ "disks": [ )" + kDisk +
                             R"( ], "volumes": [ { "letter": "E", "type": "fixed", "disks": [3] } ] })";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reloading the good machine each time makes the check at the end of the loop test this
        // case's failure, not what an earlier case left behind.
        ASSERT_EQ(zmsim::loadMachineText(good, "good.json"), "");
        const std::string error = zmsim::loadMachineText(c.text, "bad.json");
        // rfind with position 0 can only match at the start, so this is a starts-with test.
        if (c.message.back() == ' ')
            EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        else
            EXPECT_EQ(error, c.message);
        // Escaped characters such as the line break in the "a\\nb" key are shown as \\x0A, which
        // keeps this true.
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
        // E is the fifth letter, so its bit is 1u << 4 = 16; any other mask means the failed load
        // touched the machine.
        EXPECT_EQ(GetLogicalDrives(), 1u << 4) << "the earlier machine stays whole";
    }
}

TEST(MachineFile, UnreadableFileIsNamed)
{
    // A directory with a .json name opens but cannot be read, which separates the read error
    // (EISDIR) from the open error (ENOENT).
    const std::string folder = ::testing::TempDir() + "machine-folder.json";
    std::filesystem::create_directories(folder);
    struct Case {
        std::string path;
        std::string message;
    };
    // The expected texts come from strerror, so they match whatever language the C library gives.
    const Case cases[] = {
        // The system's texts, in the user's language.
        {"/nonexistent/machine.json",
         "/nonexistent/machine.json: cannot open the machine file (" + std::string(std::strerror(ENOENT)) + ")"},
        {folder, folder + ": cannot read the machine file (" + std::string(std::strerror(EISDIR)) + ")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zmsim::loadMachineFile(c.path), c.message);
    std::filesystem::remove(folder);
}

TEST(MachineFile, HexIgnoresCaseAndSpaces)
{
    // 256 "cD" and 256 "Ab " pieces give 1024 hex digits in mixed case with 256 spaces among them.
    std::string hex;
    for (int i = 0; i < 512; ++i)
        hex += (i % 2) ? "Ab " : "cD";
    EXPECT_EQ(zmsim::loadMachineText(R"({ "disks": [ { "number": 1, "busType": 11, "smartHex": ")" + hex + R"(" } ] })"),
              "");
}

TEST(MachineFile, EveryShippedMachineReads)
{
    std::vector<std::string> names;
    // DREVIK_MACHINES_DIR is set by the build; subfolders are searched too, and only .json files
    // are taken.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DREVIK_MACHINES_DIR)) {
        if (entry.path().extension() == ".json")
            names.push_back(entry.path().string());
    }
    // Requiring more than one file keeps a wrong or empty folder from passing with nothing read.
    EXPECT_GT(names.size(), 1u);
    for (const std::string& name : names) {
        EXPECT_EQ(zmsim::loadMachineFile(name), "") << name;
    }
}

TEST(MachineFileDeathTest, BadMachineInTheEnvironmentStopsTheProcess)
{
    // The threadsafe style runs the death-test child as a fresh run of the test binary, so setenv
    // in the child leaves the parent's environment alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {R"({ "disks": [ { "number": 1, "busType": 11, "colour": "red" } ] })",
         "DREVIK_MACHINE: .*broken-machine.json: disks\\[0\\].colour: unknown key\n$"},
        {"1e309", "DREVIK_MACHINE: .*broken-machine.json: \\(top level\\): number overflow parsing '1e309'\n$"},
        {R"({ "disks": [ { "number": 1, "busType": 11, "bytesPerSector": 1e309 } ] })",
         "DREVIK_MACHINE: .*broken-machine.json: disks\\[0\\].bytesPerSector: number overflow parsing '1e309'\n$"},
    };
    const std::string path = ::testing::TempDir() + "broken-machine.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The temporary stream is flushed and closed at the end of this statement, before the
        // child reads the file.
        std::ofstream(path) << c.text;
        // Inside the child, the first platform call must read DREVIK_MACHINE, print the one-line
        // message to stderr and exit with code 2. std::exit(0) is reached only if the bad file was
        // accepted, and it fails the expectation. The regex anchors the message at a trailing
        // newline.
        EXPECT_EXIT(
            {
                setenv("DREVIK_MACHINE", path.c_str(), 1);
                GetLogicalDrives();
                std::exit(0);
            },
            ::testing::ExitedWithCode(2), c.message);
    }
    // Removed once after all cases, since each case overwrites the same file.
    std::remove(path.c_str());
}

}  // namespace

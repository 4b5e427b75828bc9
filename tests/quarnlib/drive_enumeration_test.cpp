// Drive letters to disks: which letters count, how volumes gather per disk, labels, free space,
// and the text helpers.
#include "DriveEnumeration.h"
#include "quarnlib_test_util.h"

#include <clocale>
#include <vector>

namespace {

class Enumeration : public ManagerTest {};

struct ExpectedVolume {
    char letter;
    const char* label;
    int64_t total, used, free;
};

struct ExpectedDisk {
    int32_t number;
    std::vector<ExpectedVolume> volumes;
    uint32_t bytesPerSector;
};

TEST_F(Enumeration, OneEntryPerDiskInDiskNumberOrder)
{
    loadMachine("enumeration.json");
    std::vector<DriveInfo> drives;
    mgr().EnumerateDrives(drives);

    // Disks come in number order 0, 1, 4, with E and G gathered under disk 4, each with its own
    // label and sizes.
    const ExpectedDisk expected[] = {
        {0, {{'C', "System", 1000, 600, 400}}, 512},
        {1, {{'F', "Local Disk", 800, 700, 100}}, 512},
        {4, {{'E', "EVIDENCE", 5000, 3766, 1234}, {'G', "CASE-0117", 0, 0, 0}}, 4096},
    };
    ASSERT_EQ(drives.size(), std::size(expected));
    for (size_t i = 0; i < drives.size(); ++i) {
        const DriveInfo& d = drives[i];
        const ExpectedDisk& e = expected[i];
        SCOPED_TRACE("disk " + std::to_string(e.number));
        EXPECT_FALSE(d.valid) << "identification sets it";
        EXPECT_TRUE(d.drive.valid);
        EXPECT_EQ(d.drive.diskNumber, e.number);
        EXPECT_EQ(d.drive.volumeCount, static_cast<int32_t>(e.volumes.size()));
        // All 32 slots are checked, so every unused one must have letter 0.
        for (size_t v = 0; v < 32; ++v) {
            const VolumeElt& slot = d.drive.volumes[v];
            if (v >= e.volumes.size()) {
                EXPECT_EQ(slot.letter, 0) << v;
                continue;
            }
            EXPECT_EQ(slot.letter, e.volumes[v].letter);
            EXPECT_EQ(fieldText(slot.label), e.volumes[v].label);
            EXPECT_EQ(slot.totalBytes, e.volumes[v].total);
            EXPECT_EQ(slot.usedBytes, e.volumes[v].used);
            EXPECT_EQ(slot.freeBytes, e.volumes[v].free);
        }
        EXPECT_EQ(d.geometry.Geometry.BytesPerSector, e.bytesPerSector) << "read through the first letter";
        // Enumeration reads no IDENTIFY data, so capacity stays -1 and the model is empty.
        EXPECT_EQ(d.drive.capacity, -1);
        EXPECT_EQ(fieldText(d.drive.model), "");
    }
    // The spanned volume S: fails its volume query and is left out, but its text remains the last
    // error.
    EXPECT_EQ(mgr().GetLastError(), "GetDrives: Could not get volume information.") << "the spanned volume S:";
}

TEST_F(Enumeration, LettersThatAreNotOnALocalDiskAreSkippedSilently)
{
    ASSERT_EQ(zmsim::loadMachineText(R"({
      "volumes": [ { "letter": "C", "type": "fixed", "disks": [0] }, { "letter": "D", "type": "cdrom", "disks": [] },
                   { "letter": "R", "type": "ramdisk", "disks": [] }, { "letter": "Z", "type": "remote", "disks": [] } ],
      "disks": [ { "number": 0, "busType": 11 } ] })"),
              "");
    // CD-ROM, RAM disk, remote and absent letters all make GetDrives return false without counting
    // a volume.
    for (char letter : {'D', 'R', 'Z', 'Q'}) {
        DriveElt drive;
        EXPECT_FALSE(mgr().GetDrives(letter, drive, nullptr)) << letter;
        EXPECT_EQ(drive.volumeCount, 0);
    }
    std::vector<DriveInfo> drives;
    mgr().EnumerateDrives(drives);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].drive.volumes[0].letter, 'C');
    EXPECT_EQ(drives[0].drive.volumeCount, 1);
    // Skipping these letters sets no error text.
    EXPECT_EQ(mgr().GetLastError(), "No error.");
}

TEST_F(Enumeration, GetDrivesWritesSlotZeroAndCountsOnTheRecordPassed)
{
    loadMachine("enumeration.json");
    DriveElt drive;
    DISK_GEOMETRY_EX geometry = {};
    // The geometry is filled only on the call that passes it.
    ASSERT_TRUE(mgr().GetDrives('E', drive, &geometry));
    ASSERT_TRUE(mgr().GetDrives('G', drive, nullptr));
    // Each call writes slot 0 and adds to volumeCount, so G overwrites E in slot 0 while the count
    // reaches 2.
    EXPECT_EQ(drive.volumeCount, 2);
    EXPECT_EQ(drive.volumes[0].letter, 'G');
    EXPECT_EQ(drive.volumes[1].letter, 0);
    EXPECT_EQ(geometry.Geometry.BytesPerSector, 4096u);
    // 976773168 sectors of 4096 bytes each.
    EXPECT_EQ(geometry.DiskSize.QuadPart, 976773168LL * 4096);
}

TEST(MergeVolume, TheThirtyThirdVolumeIsDropped)
{
    DriveElt drive;
    // i % 26 repeats letters after Z, and those merges still succeed, so MergeVolume does not
    // reject a duplicate letter.
    for (int i = 0; i < 33; ++i) {
        VolumeElt v;
        v.letter = static_cast<char>('A' + i % 26);
        v.totalBytes = i;
        // The first 32 merges succeed and the 33rd returns false, leaving 32 volumes.
        EXPECT_EQ(MergeVolume(drive, v), i < 32) << i;
    }
    EXPECT_EQ(drive.volumeCount, 32);
    EXPECT_EQ(drive.volumes[31].totalBytes, 31);

    // A gap left by an empty slot is filled first.
    drive.volumes[5].letter = 0;
    // The count is lowered by hand to match the cleared slot.
    --drive.volumeCount;
    VolumeElt late;
    late.letter = 'Z';
    late.totalBytes = 99;
    EXPECT_TRUE(MergeVolume(drive, late));
    EXPECT_EQ(drive.volumes[5].totalBytes, 99);
    EXPECT_EQ(drive.volumeCount, 32);
}

TEST_F(Enumeration, LabelsAreCutTo31BytesAndTerminated)
{
    ASSERT_EQ(zmsim::loadMachineText(R"({
      "volumes": [ { "letter": "E", "type": "fixed", "disks": [1], "label": "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234" },
                   { "letter": "F", "type": "fixed", "disks": [1], "label": "B\u00e9weis-\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9" } ],
      "disks": [ { "number": 1, "busType": 7 } ] })"),
              "");
    struct Case {
        const char* locale;
        char letter;
        std::string label;
    };
    // In the C locale each é becomes '?', so "B?weis-" plus 13 '?' is 20 bytes; in UTF-8 the
    // eleventh é ends at byte 30, and a twelfth would need 32.
    const Case cases[] = {
        {"C", 'E', "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
        {"C", 'F', "B?weis-?????????????"},
        // 8 + 13 * 2 bytes would be 34: the label stops before a character that does not fit.
        {"C.UTF-8", 'F', "B\xc3\xa9weis-\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
    };
    // The locale is saved and restored so the LC_CTYPE change does not reach other tests.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.letter);
        ASSERT_NE(std::setlocale(LC_CTYPE, c.locale), nullptr);
        DriveElt drive;
        // Filling the field with '#' shows the label is written and terminated whatever was there
        // before.
        std::memset(drive.volumes[0].label, '#', sizeof drive.volumes[0].label);
        ASSERT_TRUE(mgr().GetDrives(c.letter, drive, nullptr));
        EXPECT_EQ(fieldText(drive.volumes[0].label), c.label);
        EXPECT_EQ(drive.volumes[0].label[31], '\0') << "always terminated";
    }
    std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(Trim, RemovesTheStandardWhiteSpaceClass)
{
    struct Case {
        std::string text, left, right;
    };
    // Space and \t \n \v \f \r are trimmed; a NUL is not white space, so it stops trimming on
    // either side.
    const Case cases[] = {
        {"  ABC  ", "ABC  ", "  ABC"},
        {"\t\n\v\f\r X \t\n\v\f\r", "X \t\n\v\f\r", "\t\n\v\f\r X"},
        {"", "", ""},
        {"   ", "", ""},
        {"A B", "A B", "A B"},
        {std::string("\0A", 2), std::string("\0A", 2), std::string("\0A", 2)},
    };
    for (const Case& c : cases) {
        std::string left = c.text, right = c.text;
        // Both helpers return the string they changed, not a copy.
        EXPECT_EQ(&TrimLeft(left), &left) << "the same string comes back";
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(&TrimRight(right), &right);
        EXPECT_EQ(right, c.right);
    }
}

}  // namespace

// Files on drive letters: host folders, read-only volumes, writes lost by a write-blocked disk on
// remount, the write-blocker unit's remount button, DOS device names and the new machine keys.
#include "disk_control.h"

#include <fstream>

namespace fs = std::filesystem;

namespace {

using DriveFiles = MachineFolder;

// Creates or truncates the file and writes one byte to it. The temporary stream is closed at the
// end of the statement, so the byte is on disk before the next line remounts or checks. The parent
// folder must already exist; if it doesn't, the open fails and put writes nothing.
void touch(const std::string& path)
{
    std::ofstream(path).put('x');
}

// Each case pairs a drive path with what hostPath must return when asked with true, and the empty
// string means the path is refused. Forward or back slashes, a lower-case letter, the bare root
// with or without a slash, "." segments and doubled separators all fold into E's host folder.
// Refused paths include a ".." that climbs above the root, a drive-relative "E:dir", a letter with
// no volume, a UNC path and the empty string.
TEST_F(DriveFiles, PathsOnALetterLieInItsHostFolder)
{
    load(R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [3], "hostDir": "e" } ],
              "disks": [ { "number": 3, "busType": 7 } ] })");
    const std::string e = folder + "/e";
    struct Case {
        const char* path;
        std::string host;
    };
    // Worked case: in "E:\\dir\\..\\..\\outside" the first ".." returns to the root and the second
    // would leave it, so it is refused. By contrast, "E:\\.\\dir\\\\x" drops the "." and the empty
    // segment and ends at dir/x.
    const Case cases[] = {
        {"E:\\dir\\file.txt", e + "/dir/file.txt"},
        {"E:/dir/file.txt", e + "/dir/file.txt"},
        {"e:\\QUARNTESTFILES/QUARNTESTFILE1.txt", e + "/QUARNTESTFILES/QUARNTESTFILE1.txt"},
        {"E:\\", e},
        {"E:", e},
        {"E:\\.\\dir\\\\x", e + "/dir/x"},
        {"E:\\..\\outside", ""},
        {"E:\\dir\\..\\..\\outside", ""},
        {"E:dir", ""},
        {"Q:\\dir", ""},
        {"\\\\server\\share", ""},
        {"", ""},
    };
    // Streaming the path into the failure message makes a failing case show its input.
    for (const Case& c : cases)
        EXPECT_EQ(zmplatform::hostPath(c.path, true), c.host) << c.path;
}

// E and F lie on the same disk 3, and only E is marked readOnly. For read-only E, hostPath gives
// the empty string with true and still gives the host folder with false. F maps with true as
// usual. The loop then requires the volume flags to carry FILE_READ_ONLY_VOLUME for E and not for
// F.
TEST_F(DriveFiles, ReadOnlyVolumeRefusesChanges)
{
    load(R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [3], "hostDir": "e", "readOnly": true },
                           { "letter": "F", "type": "fixed", "disks": [3], "hostDir": "f" } ],
              "disks": [ { "number": 3, "busType": 7 } ] })");
    EXPECT_EQ(zmplatform::hostPath("E:\\QUARNTESTFILES", true), "");
    EXPECT_EQ(zmplatform::hostPath("E:\\QUARNTESTFILES", false), folder + "/e/QUARNTESTFILES");
    EXPECT_EQ(zmplatform::hostPath("F:\\QUARNTESTFILES", true), folder + "/f/QUARNTESTFILES");
    for (const wchar_t* root : {L"E:\\", L"F:\\"}) {
        DWORD flags = 0;
        ASSERT_TRUE(GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0));
        EXPECT_EQ((flags & FILE_READ_ONLY_VOLUME) != 0, root[0] == L'E');
    }
}

// Setting volumeInfoFails on E makes only GetVolumeInformationW fail, with ERROR_NOT_READY. F,
// with the key false, answers the same call normally.
TEST_F(DriveFiles, VolumeWhoseInformationQueryFailsStaysMounted)
{
    load(R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [3], "hostDir": "e", "volumeInfoFails": true },
                           { "letter": "F", "type": "fixed", "disks": [3], "hostDir": "f", "volumeInfoFails": false } ],
              "disks": [ { "number": 3, "busType": 7 } ] })");
    // This is a sentinel: if the failing query wrote any flags, the value would no longer be
    // 0x1234.
    DWORD flags = 0x1234;
    WCHAR label[32] = {};
    EXPECT_FALSE(GetVolumeInformationW(L"E:\\", label, 32, nullptr, nullptr, &flags, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
    EXPECT_EQ(flags, 0x1234u) << "no flags told";
    EXPECT_TRUE(GetVolumeInformationW(L"F:\\", label, 32, nullptr, nullptr, &flags, nullptr, 0));
    // Only the query fails: the letter, its device and its files are there as before.
    EXPECT_TRUE(isRoot('E'));
    EXPECT_EQ(GetDriveTypeW(L"E:\\"), static_cast<UINT>(DRIVE_FIXED));
    // The raw volume device still opens, and it reports 3, the disk named in E's "disks" list.
    EXPECT_EQ(deviceNumberOf(L"\\\\.\\E:"), 3);
    EXPECT_EQ(zmplatform::hostPath("E:\\file.txt", true), folder + "/e/file.txt");
}

// The same steps run once with disk 3 write-blocked and once read/write. Before each load, the
// host folder is rebuilt holding only old/kept.bin, so that file is the state at mount time. Every
// file and folder made later through hostPath survives remount(3) only on the read/write disk,
// while kept.bin survives on both.
TEST_F(DriveFiles, WriteBlockedDiskLosesWhatWasWrittenSinceItsMount)
{
    for (bool writeBlocked : {true, false}) {
        SCOPED_TRACE(writeBlocked ? "write-blocked" : "read/write");
        // This clears what the previous pass left, so both passes start from the same host folder.
        fs::remove_all(folder + "/e");
        fs::create_directories(folder + "/e/old");
        touch(folder + "/e/old/kept.bin");
        // The JSON is built so that only the writeBlocked value differs between the two passes.
        load(std::string(R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [3], "hostDir": "e" } ],
                              "disks": [ { "number": 3, "busType": 7, "writeBlocked": )") +
             (writeBlocked ? "true" : "false") + " } ] }");
        // hostPath gives a host path even though neither level exists yet; create_directories then
        // makes new and deeper.
        const std::string dir = zmplatform::hostPath("E:\\new\\deeper", true);
        ASSERT_FALSE(dir.empty());
        fs::create_directories(dir);
        touch(dir + "/file.txt");
        touch(zmplatform::hostPath("E:\\old\\added.txt", true));
        touch(zmplatform::hostPath("E:\\top.txt", true));

        ASSERT_TRUE(remount(3));
        EXPECT_TRUE(fs::exists(folder + "/e/old/kept.bin"));
        // The "/e/new" folder itself is in the list, so a write-blocked remount must remove
        // created folders as well as their files.
        for (const char* added : {"/e/new/deeper/file.txt", "/e/new", "/e/old/added.txt", "/e/top.txt"})
            EXPECT_EQ(fs::exists(folder + added), !writeBlocked) << added;

        // What stands after the mount is the new starting point.
        touch(zmplatform::hostPath("E:\\second.txt", true));
        // On the write-blocked disk, top.txt was already lost at the first remount and must stay
        // lost. second.txt, written after the first remount, is also dropped.
        ASSERT_TRUE(remount(3));
        EXPECT_EQ(fs::exists(folder + "/e/second.txt"), !writeBlocked);
        EXPECT_EQ(fs::exists(folder + "/e/top.txt"), !writeBlocked);
    }
}

// Without hostDir, each volume gets its own empty host folder when the machine loads. Loading the
// empty machine deletes both folders, even when one holds a file.
TEST_F(DriveFiles, VolumeWithoutHostFolderGetsAFreshOneThatGoesWithTheMachine)
{
    load(R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [3] }, { "letter": "F", "type": "fixed", "disks": [3] } ],
              "disks": [ { "number": 3, "busType": 7 } ] })");
    const std::string e = zmplatform::hostPath("E:\\", true);
    const std::string f = zmplatform::hostPath("F:\\", true);
    ASSERT_FALSE(e.empty());
    // E and F share disk 3 but still get separate folders.
    EXPECT_NE(e, f);
    EXPECT_TRUE(fs::is_directory(e));
    EXPECT_TRUE(fs::is_empty(e));
    // Asking again returns the folder made at load instead of a new one.
    EXPECT_EQ(zmplatform::hostPath("E:\\", false), e) << "the same folder for the machine's life";
    touch(e + "/file.txt");
    zmsim::loadEmptyMachine();
    EXPECT_FALSE(fs::exists(e));
    EXPECT_FALSE(fs::exists(f));
}

// Disk 3 is write-blocked and has a remount button with pressAfterMs 5000 and absentMs 50000. The
// drive is still listed 10 s after load, before the first look. It is gone 10 s after the isRoot
// look, so the press follows that look. A write made before the press is lost with the cache. An
// empty propertyChanges list shows the button works without the SetupAPI disable and enable path.
TEST_F(DriveFiles, RemountButtonPressedAfterTheFirstLook)
{
    load(R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [3], "hostDir": "e" } ],
              "disks": [ { "number": 3, "busType": 7, "writeBlocked": true,
                           "tamblet": { "remountButton": { "pressAfterMs": 5000, "absentMs": 50000 } } } ] })");
    touch(zmplatform::hostPath("E:\\cached.txt", true));
    Sleep(10000);
    // E is the only volume, so the mask is 1 << 4, which is 0x10.
    EXPECT_EQ(GetLogicalDrives(), 1u << ('E' - 'A')) << "no look yet, no press";
    EXPECT_TRUE(isRoot('E')) << "the first look";
    Sleep(10000);
    EXPECT_FALSE(isRoot('E')) << "pressed: the unit's drive is gone";
    // While pressed, E maps to nothing even for a read-only request.
    EXPECT_EQ(zmplatform::hostPath("E:\\", false), "");
    EXPECT_FALSE(fs::exists(folder + "/e/cached.txt")) << "the unit kept the write only in the cache";
    Sleep(50000);
    // The press falls 5 s after the look and this check runs 60 s after it, which is 55 s after
    // the press and past absentMs 50000.
    EXPECT_TRUE(isRoot('E')) << "back after absentMs";
    EXPECT_TRUE(zmsim::propertyChanges().empty());
}

// Without pressAfterMs the button is never pressed. Five looks spread over about 25 s all find E,
// even though absentMs is only 100.
TEST_F(DriveFiles, RemountButtonNeverPressed)
{
    load(R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [3] } ],
              "disks": [ { "number": 3, "busType": 7, "tamblet": { "remountButton": { "absentMs": 100 } } } ] })");
    for (int look = 0; look < 5; ++look) {
        EXPECT_TRUE(isRoot('E'));
        Sleep(5000);
    }
}

// QueryDosDeviceW maps each letter to a device name that follows from its volume: a floppy,
// hard-disk volumes numbered 1 and 2 for C and E, a CD-ROM, and a redirector path for the remote
// N. The count is the name's length plus two terminators. For example, "\\Device\\CdRom0" is 14
// characters, so the expected count is 16.
TEST_F(DriveFiles, DosDeviceNames)
{
    load(R"({ "volumes": [ { "letter": "A", "type": "removable", "disks": [4], "floppy": true },
                           { "letter": "C", "type": "fixed", "disks": [0] },
                           { "letter": "D", "type": "cdrom", "disks": [] },
                           { "letter": "E", "type": "removable", "disks": [5] },
                           { "letter": "N", "type": "remote", "disks": [] } ],
              "disks": [ { "number": 0, "busType": 11 }, { "number": 4, "busType": 7 }, { "number": 5, "busType": 7 } ] })");
    struct Case {
        const wchar_t* device;
        std::wstring target;
    };
    const Case cases[] = {
        {L"A:", L"\\Device\\Floppy0"},
        {L"C:", L"\\Device\\HarddiskVolume1"},
        {L"D:", L"\\Device\\CdRom0"},
        {L"E:", L"\\Device\\HarddiskVolume2"},
        {L"N:", L"\\Device\\LanmanRedirector\\;N:0000000000000000\\sim\\share"},
    };
    for (const Case& c : cases) {
        WCHAR buffer[260];
        // Filling the buffer with '#' lets the later check see any character written past count.
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        const DWORD count = QueryDosDeviceW(c.device, buffer, 260);
        ASSERT_EQ(count, c.target.size() + 2) << "the name, its end and the list's end";
        EXPECT_EQ(std::wstring(buffer), c.target);
        EXPECT_EQ(buffer[count - 1], L'\0');
        EXPECT_EQ(buffer[count], L'#') << "nothing written past the list";
        // A buffer one character short of the needed count gives 0 and ERROR_INSUFFICIENT_BUFFER,
        // not a cut-off name.
        EXPECT_EQ(QueryDosDeviceW(c.device, buffer, count - 1), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    }
    WCHAR buffer[260];
    // Only a bare letter with its colon, for a configured volume, is known. An unmapped letter, a
    // root with a backslash, a letter without a colon and the empty name all fail with
    // ERROR_FILE_NOT_FOUND.
    for (const wchar_t* unknown : {L"Q:", L"C:\\", L"C", L""}) {
        EXPECT_EQ(QueryDosDeviceW(unknown, buffer, 260), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
}

// Each case adds one bad key or value to an otherwise valid machine. The loader must return its
// message, which starts with the "test" name passed in and then the path to the key. For example,
// remountDelayMs -1 lies below the range 0..3600000. disableFail and pressAfter are reported as
// unknown keys, and floppy on a fixed volume is refused.
TEST_F(DriveFiles, NewMachineKeysAreCheckedLikeTheOthers)
{
    struct Case {
        std::string disk;
        std::string volume;
        std::string error;
    };
    const Case cases[] = {
        {R"(, "pnp": { "disableFail": true })", "", "test: disks[0].pnp.disableFail: unknown key"},
        {R"(, "pnp": { "remountDelayMs": -1 })", "", "test: disks[0].pnp.remountDelayMs: value -1 outside 0..3600000"},
        {R"(, "pnp": { "neverRemounts": 1 })", "", "test: disks[0].pnp.neverRemounts: expected true or false, found number"},
        {R"(, "tamblet": { "remountButton": { "pressAfter": 5 } })", "",
         "test: disks[0].tamblet.remountButton.pressAfter: unknown key"},
        {R"(, "tamblet": { "remountButton": 5 })", "",
         "test: disks[0].tamblet.remountButton: expected an object, found number"},
        {"", R"(, "floppy": true)", "test: volumes[0].floppy: only a removable volume can be a floppy"},
        {"", R"(, "volumeInfoFails": "yes")", "test: volumes[0].volumeInfoFails: expected true or false, found string"},
    };
    for (const Case& c : cases) {
        // c.volume is spliced in after E's disks list and c.disk after busType, so each case
        // changes only its own object. An empty string leaves that object valid.
        const std::string json = R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [3])" + c.volume +
                                 R"( } ], "disks": [ { "number": 3, "busType": 7)" + c.disk + " } ] }";
        EXPECT_EQ(zmsim::loadMachineText(json, "test", folder), c.error);
    }
}

}  // namespace

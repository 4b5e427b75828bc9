// The write-block test over simulated volumes whose files are real files in temporary host folders.
#include "WriteBlockTest.h"
#include "qt_print.h"

#include <quarnlib/quarnlib.h>
#include <zmplatform/drives.h>
#include <zmplatform/simulation.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Expected message of the state-1 step that opens a run on a write-blocker unit, when runTest gets
// true as its second argument. The tests compare it character for character, markup included.
const QString kPrompt1 = "<html><p><b style=\"color: crimson;\">*** ACTION REQUIRED (1 of 2) ***</b><br>"
                         "Please press the remount button on the device.</p></html>";
// Expected message of the state-4 step on a unit. On a plain disk, this step says "Unmounting the
// drive..." instead.
const QString kPrompt2 = "<html><p><b style=\"color: crimson;\">*** ACTION REQUIRED (2 of 2) ***</b><br>"
                         "Please press the remount button on the device.</p></html>";

/// What a test object reported, in order: "state message".
struct Recorder {
    // One entry per stateChange, made as "state message". For example, state 3 with "Writing test
    // file to drive..." is stored as "3 Writing test file to drive...".
    QStringList steps;
    // The message of each error signal, in the order emitted.
    QStringList errors;
    // Counts done signals. A run that reaches a verdict is expected to emit done once, and a
    // failed run none.
    int doneCount = 0;

    // The connections have no context object, so each lambda runs in the emitting thread and uses
    // this. The Recorder must therefore stay alive for as long as the test object can still emit.
    explicit Recorder(WriteBlockTest& test)
    {
        QObject::connect(&test, &WriteBlockTest::stateChange,
                         [this](int state, const QString& message) { steps << QString("%1 %2").arg(state).arg(message); });
        QObject::connect(&test, &WriteBlockTest::error, [this](const QString& message) { errors << message; });
        QObject::connect(&test, &WriteBlockTest::done, [this] { ++doneCount; });
    }
};

/// A system disk 1 with C:, and the disk 3 under test with E: in the host folder "e". `disk` and
/// `volume` add keys to disk 3 and to E:.
std::string machine(const std::string& disk = "", const std::string& volume = "", const std::string& type = "fixed")
{
    // The JSON is spliced from raw strings. `disk` goes right after disk 3's "busType": 7, and
    // `volume` goes right after E's hostDir, so each must start with a comma. For example,
    // machine(R"(, "writeBlocked": true)") gives { "number": 3, "busType": 7, "writeBlocked": true
    // }.
    return R"({ "volumes": [
        { "letter": "C", "type": "fixed", "disks": [1], "hostDir": "c" },
        { "letter": "E", "type": ")" + type + R"(", "disks": [3], "hostDir": "e")" + volume + R"( } ],
      "disks": [ { "number": 1, "busType": 11 }, { "number": 3, "busType": 7)" + disk + R"( } ] })";
}

// Each test gets a fresh temporary host folder. TearDown puts the simulator back so that no
// machine, sleep observer or time scale carries over to the next test.
class WriteBlockRun : public ::testing::Test {
protected:
    // If the temporary folder could not be made, the test body is skipped.
    void SetUp() override { ASSERT_TRUE(host.isValid()); }
    // The sleep observer is cleared first. Its lambdas capture locals of the finished test body.
    void TearDown() override
    {
        zmsim::observeSleeps({});
        zmsim::setTimeScale(timeScale);
        zmsim::loadEmptyMachine();
    }

    void load(const std::string& json)
    {
        // The host path is where volume folders such as E's "e" are placed. A non-empty result
        // stops the test at this point.
        ASSERT_EQ(zmsim::loadMachineText(json, "test", host.path().toStdString()), "");
    }
    // Matches "hostDir": "e" of volume E in machine().
    QString hostE() const { return host.path() + "/e"; }
    // The run writes its test file into QUARNTESTFILES on E. If the folder is still there after a
    // run, that run left its working folder behind.
    bool testFolderLeft() const { return QDir(hostE() + "/QUARNTESTFILES").exists(); }

    QTemporaryDir host;
    // Read when the fixture is built, before any test changes it, so TearDown can restore it.
    const double timeScale = zmplatform::timeScale();
};

// The two steps between the write and the check on a plain disk, which the program takes offline
// and back itself.
const QStringList kDiskRemount = {"4 Unmounting the drive...", "5 Remounting the drive..."};
// How a run ends when the test file is gone after the remount. State 8 carries the verdict.
const QStringList kBlockedOutcome = {"6 Checking the test file...",
                                     "8 Test file not found.\nThe device is write-blocked.", "9 Test complete."};

TEST_F(WriteBlockRun, WriteBlockedDiskLosesTheFileOnRemount)
{
    // On a write-blocked disk, writes are accepted but are lost at the remount. The test shows
    // both halves: the snapshot at state 4 and the result 2.
    load(machine(R"(, "writeBlocked": true)"));
    // evidence.bin is written before the run, to show that the run does not wipe what E held
    // before.
    QDir().mkpath(hostE());
    QStringList filesBeforeUnmount;
    QFile kept(hostE() + "/evidence.bin");
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    // Baseline taken before the test object exists, so handles of the simulator itself are not
    // counted.
    const size_t handlesBefore = zmsim::openHandleCount();
    {
        // Inner scope, so the destructor runs before the checks on the info-set count and the
        // handle count below.
        WriteBlockTest test;
        Recorder record(test);
        // A second listener on the same signal. At state 4 (unmounting), the written file must
        // still be there, or the later "not found" would prove nothing.
        QObject::connect(&test, &WriteBlockTest::stateChange, [&](int state) {
            if (state == 4)
                filesBeforeUnmount = QDir(hostE() + "/QUARNTESTFILES").entryList(QDir::Files);
        });
        // runTest returns the same value that result() keeps afterwards: 2 for write-blocked, 1
        // for read-write, -1 for failure.
        EXPECT_EQ(test.runTest('E', false), 2);
        EXPECT_EQ(test.result(), 2);
        EXPECT_EQ(record.steps, (QStringList{"1 Preparing for test...", "3 Writing test file to drive..."} + kDiskRemount +
                                    kBlockedOutcome));
        EXPECT_EQ(record.doneCount, 1);
        EXPECT_TRUE(record.errors.isEmpty());
        EXPECT_EQ(zmsim::openDeviceInfoSetCount(), 1u) << "the disk's set is kept";
    }
    ASSERT_EQ(filesBeforeUnmount.size(), 1) << "the write was accepted before the remount";
    // The test file's name is QUARNTESTFILE followed by exactly 13 digits and ".txt".
    EXPECT_TRUE(QRegularExpression("^QUARNTESTFILE[0-9]{13}\\.txt$").match(filesBeforeUnmount[0]).hasMatch())
        << filesBeforeUnmount[0].toStdString();
    EXPECT_FALSE(testFolderLeft());
    EXPECT_TRUE(QFile::exists(hostE() + "/evidence.bin")) << "what the disk held before its mount stays";
    EXPECT_EQ(zmsim::openDeviceInfoSetCount(), 0u) << "released with the test object";
    EXPECT_EQ(zmsim::openHandleCount(), handlesBefore) << "every volume and interface handle closed";
    // The disk ends enabled again after the disable and enable pair.
    EXPECT_FALSE(zmsim::isDiskDisabled(3));

    // The simulator records every device property change asked of it. Exactly two are expected
    // here, both for disk 3.
    const auto changes = zmsim::propertyChanges();
    ASSERT_EQ(changes.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(changes[i].diskNumber, 3u);
        EXPECT_EQ(changes[i].stateChange, i == 0 ? 2u : 1u) << "disable, then enable";
        EXPECT_EQ(changes[i].scope, 1u) << "global";
        EXPECT_EQ(changes[i].hardwareProfile, 0u);
        EXPECT_TRUE(changes[i].succeeded);
    }
}

TEST_F(WriteBlockRun, ReadWriteDiskKeepsTheFileWhichIsRemoved)
{
    load(machine());
    WriteBlockTest test;
    Recorder record(test);
    QStringList filesAtCheck;
    // A snapshot at state 6 (checking) shows the file came through the remount, which is what
    // makes the verdict read-write.
    QObject::connect(&test, &WriteBlockTest::stateChange, [&](int state) {
        if (state == 6)
            filesAtCheck = QDir(hostE() + "/QUARNTESTFILES").entryList(QDir::Files);
    });
    EXPECT_EQ(test.runTest('E', false), 1);
    EXPECT_EQ(filesAtCheck.size(), 1) << "the file outlived the remount";
    EXPECT_EQ(record.steps, (QStringList{"1 Preparing for test...", "3 Writing test file to drive..."} + kDiskRemount +
                                QStringList{"6 Checking the test file...",
                                            "7 Test file found.\nRemoving the test file...",
                                            "8 The device is read-write.", "9 Test complete."}));
    EXPECT_EQ(record.doneCount, 1);
    // On a read-write disk, the run removes both the test file and its folder.
    EXPECT_FALSE(testFolderLeft());
}

TEST_F(WriteBlockRun, DriveGoneWhileTheFoundFileIsRemovedLeavesTheWorkingFolderAlone)
{
    // The drive leaves just as its test file was found: the folder to remove has no place on this
    // computer, and the working folder must not stand in for it.
    QTemporaryDir working;
    ASSERT_TRUE(working.isValid());
    QFile marker(working.path() + "/kept.txt");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    // The current folder is switched to `working`, so a removal that fell back on a relative or
    // empty path would hit kept.txt.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(working.path()));

    load(machine());
    WriteBlockTest test;
    Recorder record(test);
    // Taking disk 3 offline at state 7, between finding the file and removing it, makes E vanish
    // at that exact point.
    QObject::connect(&test, &WriteBlockTest::stateChange, [](int state) {
        if (state == 7)
            zmsim::setDiskDisabled(3, true);
    });
    const int result = test.runTest('E', false);
    // Restored right after the run, before any check, so that `working` is no longer the current
    // folder when it is deleted at scope end.
    QDir::setCurrent(before);
    EXPECT_EQ(result, 1) << "the file outlived the remount";
    EXPECT_EQ(record.steps.last(), "9 Test complete.");
    EXPECT_TRUE(QFile::exists(working.path() + "/kept.txt"));
    // Disk 3 is enabled again before the folder check and before TearDown.
    zmsim::setDiskDisabled(3, false);
    EXPECT_TRUE(testFolderLeft()) << "nothing could be removed from the gone drive";
}

TEST_F(WriteBlockRun, ReadOnlyVolumeCountsAsWriteBlocked)
{
    // Only E's volume is read-only. The disk itself carries no extra keys.
    load(machine("", R"(, "readOnly": true)"));
    WriteBlockTest test;
    Recorder record(test);
    EXPECT_EQ(test.runTest('E', false), 2);
    // The refused write is reported inside state 3, yet the run still remounts and gives the
    // write-blocked verdict, 2.
    EXPECT_EQ(record.steps, (QStringList{"1 Preparing for test...", "2 Detected drive as read-only.",
                                        "3 Writing test file to drive...",
                                        "3 Failed to write test file to read-only device."} +
                                kDiskRemount + kBlockedOutcome));
    EXPECT_TRUE(record.errors.isEmpty());
    EXPECT_FALSE(testFolderLeft()) << "a read-only volume refuses the folder";
}

TEST_F(WriteBlockRun, RefusedWriteOnAVolumeNotKnownAsReadOnlyFailsTheTest)
{
    // A refused write proves nothing unless the volume said it was read-only: no verdict, and the
    // disk is left alone.
    struct Case {
        const char* name;
        const char* volumeKeys;
        std::function<void(const QString& hostE)> prepare;
    };
    const Case cases[] = {
        {"read-only volume whose information query fails", R"(, "readOnly": true, "volumeInfoFails": true)",
         [](const QString&) {}},
        {"a file where the test folder goes", "",
         [](const QString& hostE) {
             QFile blocker(hostE + "/QUARNTESTFILES");
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         }},
        {"test folder that takes no files", "",
         [](const QString& hostE) { ASSERT_TRUE(QFile::link("/proc", hostE + "/QUARNTESTFILES")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(machine("", c.volumeKeys));
        // E's host folder is emptied between cases, so an earlier case's blocker or link does not
        // carry over.
        QDir(hostE()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(hostE()));
        c.prepare(hostE());
        WriteBlockTest test;
        Recorder record(test);
        // A failure is reported as state 0 with the same text as the error signal, and done is
        // never emitted.
        EXPECT_EQ(test.runTest('E', false), -1);
        EXPECT_EQ(test.result(), -1);
        EXPECT_EQ(record.steps, (QStringList{"1 Preparing for test...", "3 Writing test file to drive...",
                                             "0 Failed to write test file."}));
        EXPECT_EQ(record.errors, QStringList{"Failed to write test file."});
        EXPECT_EQ(record.doneCount, 0);
        // An empty list shows that the disk was never disabled or enabled.
        EXPECT_TRUE(zmsim::propertyChanges().empty());
    }
}

TEST_F(WriteBlockRun, DiskThatNeverComesBackFailsAfterFiveLooks)
{
    // After the enable, the disk's volumes never return. The run is expected to give up after five
    // looks, as the message says: "5 seconds".
    load(machine(R"(, "pnp": { "neverRemounts": true })"));
    WriteBlockTest test;
    Recorder record(test);
    EXPECT_EQ(test.runTest('E', false), -1);
    EXPECT_EQ(test.result(), -1);
    EXPECT_EQ(record.steps, (QStringList{"1 Preparing for test...", "3 Writing test file to drive..."} + kDiskRemount +
                                QStringList{"0 The drive failed to remount after 5 seconds."}));
    EXPECT_EQ(record.errors, QStringList{"The drive failed to remount after 5 seconds."});
    EXPECT_EQ(record.doneCount, 0);
}

TEST_F(WriteBlockRun, DiskBackWithinTheFiveLooksIsTested)
{
    // Its volumes return three seconds after the enable: the third or fourth look sees them.
    load(machine(R"(, "pnp": { "remountDelayMs": 3000 })"));
    WriteBlockTest test;
    Recorder record(test);
    EXPECT_EQ(test.runTest('E', false), 1);
    EXPECT_TRUE(record.errors.isEmpty()) << record.steps.join(" | ").toStdString();
    EXPECT_EQ(record.steps.last(), "9 Test complete.");
}

/// The pauses of one run in order, given as runs of {count, milliseconds}.
std::vector<DWORD> pauses(std::initializer_list<std::pair<int, DWORD>> runs)
{
    std::vector<DWORD> out;
    for (const auto& [count, milliseconds] : runs)
        out.insert(out.end(), count, milliseconds);
    return out;
}

TEST_F(WriteBlockRun, PausesBetweenThePollsForTheDriveGoingAndComingBack)
{
    // Each look that misses the drive pauses a second, five of them before it counts as missing; a
    // failed poll for its return pauses one second more.
    const int looks = 5;
    // Six: the five one-second looks plus one second more, per failed poll for the drive's return.
    const int failedReturnPoll = looks + 1;
    // Gone after three polls and back after two; the second prompt follows the 100, 500 and 100 ms pauses.
    const size_t firstBack = 3 + looks + 2 * failedReturnPoll;
    // 20 plus the 100, 500 and 100 ms pauses, plus three 250 ms polls, gives 26. The drive goes
    // again after the 26th pause.
    const size_t secondGone = firstBack + 3 + 3;
    struct Case {
        const char* name;
        const char* diskKeys;
        bool isTamblet;
        std::vector<std::pair<size_t, bool>> disabledAfterPause;  // the user's button, as pause counts
        int result;
        std::vector<DWORD> pauses;
    };
    const Case cases[] = {
        {"unit's drive goes after three polls and is back after two, at both prompts", "", true,
         {{3, true}, {firstBack, false}, {secondGone, true}, {secondGone + looks + 2 * failedReturnPoll, false}},
         1,
         pauses({{3, 250}, {looks, 1000}, {2 * failedReturnPoll, 1000}, {1, 100}, {1, 500}, {1, 100},
                 {3, 250}, {looks, 1000}, {2 * failedReturnPoll, 1000}, {1, 500}})},
        {"unit's drive goes after three polls and is not back within fifteen", "", true, {{3, true}}, -1,
         pauses({{3, 250}, {looks, 1000}, {15 * failedReturnPoll, 1000}})},
        {"unit's drive never goes", "", true, {}, -1, pauses({{120, 250}})},
        {"unit's drive back after the first prompt never goes at the second", "", true,
         {{3, true}, {firstBack, false}}, -1,
         pauses({{3, 250}, {looks, 1000}, {2 * failedReturnPoll, 1000}, {1, 100}, {1, 500}, {1, 100}, {120, 250}})},
        {"disk back at once", "", false, {}, 1, pauses({{1, 500}, {1, 100}, {1, 100}, {1, 500}})},
        {"disk never back", R"(, "pnp": { "neverRemounts": true })", false, {}, -1,
         pauses({{1, 500}, {1, 100}, {1, 100}, {looks, 1000}})},
    };
    // Scales the simulated pauses to zero, so the 120-poll and 90-pause cases take no real time.
    // TearDown restores the scale.
    zmsim::setTimeScale(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(machine(c.diskKeys));
        std::vector<DWORD> asked;
        // The observer is called on each pause. When the count reaches an entry of
        // disabledAfterPause, disk 3 goes offline or comes back, standing in for the user's
        // remount button.
        zmsim::observeSleeps([&asked, &c](DWORD milliseconds) {
            asked.push_back(milliseconds);
            for (const auto& [after, disabled] : c.disabledAfterPause) {
                if (after == asked.size())
                    zmsim::setDiskDisabled(3, disabled);
            }
        });
        WriteBlockTest test;
        EXPECT_EQ(test.runTest('E', c.isTamblet), c.result);
        // Cleared before the checks, because the lambda holds references to `asked` and `c`, which
        // end with this loop pass.
        zmsim::observeSleeps({});
        EXPECT_EQ(asked, c.pauses);
    }
}

TEST_F(WriteBlockRun, FailedDisableOrEnableEndsTheTestWithoutRollback)
{
    struct Case {
        const char* pnp;
        QString failure;
        bool disabledAfter;
    };
    // A failed disable leaves the disk enabled. A failed enable leaves it disabled, and nothing
    // re-enables it.
    const Case cases[] = {
        {R"(, "pnp": { "disableFails": true })", "The drive failed to unmount.", false},
        {R"(, "pnp": { "enableFails": true })", "The drive failed to remount.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure.toStdString());
        load(machine(c.pnp));
        WriteBlockTest test;
        Recorder record(test);
        EXPECT_EQ(test.runTest('E', false), -1);
        EXPECT_EQ(record.steps.last(), "0 " + c.failure);
        EXPECT_EQ(record.errors, QStringList{c.failure});
        EXPECT_EQ(zmsim::isDiskDisabled(3), c.disabledAfter) << "the disk stays as the failing step left it";
    }
}

TEST_F(WriteBlockRun, DrivesWithoutADiskDeviceCannotBeAcquired)
{
    struct Case {
        const char* name;
        std::string machine;
        char letter;
    };
    const Case cases[] = {
        {"network drive", R"({ "volumes": [ { "letter": "N", "type": "remote", "disks": [] } ] })", 'N'},
        {"RAM disk", R"({ "volumes": [ { "letter": "R", "type": "ramdisk", "disks": [] } ] })", 'R'},
        {"absent letter", machine(), 'Q'},
        {"spanned volume", R"({ "volumes": [ { "letter": "S", "type": "fixed", "disks": [1, 2] } ],
                                "disks": [ { "number": 1, "busType": 11 }, { "number": 2, "busType": 11 } ] })", 'S'},
        // A volume without a disk number of its own must not be taken for disk 0.
        {"spanned volume beside disk 0", R"({ "volumes": [ { "letter": "C", "type": "fixed", "disks": [0] },
                                                     { "letter": "S", "type": "fixed", "disks": [1, 2] } ],
                                "disks": [ { "number": 0, "busType": 11 }, { "number": 1, "busType": 11 },
                                           { "number": 2, "busType": 11 } ] })", 'S'},
        {"RAM disk on a disk", R"({ "volumes": [ { "letter": "R", "type": "ramdisk", "disks": [3] } ],
                                    "disks": [ { "number": 3, "busType": 7 } ] })", 'R'},
        // The disk lists itself as a CD-ROM only, so no disk device carries its number.
        {"fixed volume on a disk that is a CD-ROM device",
         R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [3] }, { "letter": "F", "type": "cdrom", "disks": [3] } ],
              "disks": [ { "number": 3, "busType": 7 } ] })", 'E'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.machine);
        WriteBlockTest test;
        Recorder record(test);
        EXPECT_EQ(test.runTest(c.letter, false), -1);
        EXPECT_EQ(record.steps, (QStringList{"1 Preparing for test...", "0 Unable to acquire drive."}));
        EXPECT_EQ(record.errors, QStringList{"Unable to acquire drive."});
        // A failed acquire keeps no device info set open.
        EXPECT_EQ(zmsim::openDeviceInfoSetCount(), 0u);
        // With nothing acquired, setDeviceEnabled has no device to act on and returns false.
        EXPECT_FALSE(test.setDeviceEnabled(false)) << "nothing acquired, nothing to disable";
    }
}

TEST_F(WriteBlockRun, FloppyAndCdRomDrivesAreFoundInTheirOwnClass)
{
    struct Case {
        const char* name;
        const char* type;
        const char* volumeKeys;
    };
    const Case cases[] = {
        {"removable disk", "removable", ""},
        {"floppy", "removable", R"(, "floppy": true)"},
        {"CD-ROM", "cdrom", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The type fills E's "type". The floppy key goes on E's volume.
        load(machine("", c.volumeKeys, c.type));
        WriteBlockTest test;
        // Removable, floppy and CD-ROM volumes are each acquired and toggled through disk 3.
        ASSERT_TRUE(test.acquireDrive('E'));
        EXPECT_TRUE(test.setDeviceEnabled(false));
        EXPECT_TRUE(zmsim::isDiskDisabled(3));
        EXPECT_TRUE(test.setDeviceEnabled(true));
        EXPECT_FALSE(zmsim::isDiskDisabled(3));
    }
}

TEST_F(WriteBlockRun, AcquiringAnotherDriveReleasesTheFirstSet)
{
    load(R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [3] }, { "letter": "F", "type": "fixed", "disks": [4] } ],
              "disks": [ { "number": 3, "busType": 7 }, { "number": 4, "busType": 7 } ] })");
    const size_t handlesBefore = zmsim::openHandleCount();
    WriteBlockTest test;
    ASSERT_TRUE(test.acquireDrive('E'));
    // Acquiring F drops E's set and handles, so one set is open and the handle count matches the
    // baseline.
    ASSERT_TRUE(test.acquireDrive('F'));
    EXPECT_EQ(zmsim::openDeviceInfoSetCount(), 1u);
    EXPECT_EQ(zmsim::openHandleCount(), handlesBefore);
    // The scan's use: take the acquired disk offline around its search, and back.
    EXPECT_TRUE(test.setDeviceEnabled(false));
    EXPECT_TRUE(zmsim::isDiskDisabled(4));
    EXPECT_FALSE(zmsim::isDiskDisabled(3));
    // With disk 4 offline, only E's bit is set: 1 << 4 = 16. After the enable, the expected mask
    // is 16 | 32 = 48.
    EXPECT_EQ(GetLogicalDrives(), 1u << ('E' - 'A'));
    EXPECT_TRUE(test.setDeviceEnabled(true));
    EXPECT_EQ(GetLogicalDrives(), (1u << ('E' - 'A')) | (1u << ('F' - 'A')));
}

TEST_F(WriteBlockRun, WriteBlockerUnitRemountedByItsButton)
{
    struct Case {
        const char* name;
        const char* diskKeys;
        int result;
        QStringList outcome;
    };
    // The unit's button is simulated as pressed 4000 ms after the prompt, and the drive stays away
    // for the absentMs value.
    const char* unit = R"(, "tamblet": { "remountButton": { "pressAfterMs": 4000, "absentMs": 10000 } })";
    const Case cases[] = {
        {"write-blocked unit", R"(, "writeBlocked": true)", 2, kBlockedOutcome},
        {"read/write unit", "", 1,
         {"6 Checking the test file...", "7 Test file found.\nRemoving the test file...", "8 The device is read-write.",
          "9 Test complete."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(machine(std::string(c.diskKeys) + unit));
        WriteBlockTest test;
        Recorder record(test);
        EXPECT_EQ(test.runTest('E', true), c.result);
        // On a unit, the first prompt comes before preparation. The second prompt replaces the
        // unmount step, and each prompt is followed by state 5.
        EXPECT_EQ(record.steps, (QStringList({"1 " + kPrompt1, "5 Waiting for drive to remount...",
                                             "1 Preparing for test...", "3 Writing test file to drive...",
                                             "4 " + kPrompt2, "5 Waiting for drive to remount..."}) +
                                    c.outcome));
        EXPECT_TRUE(record.errors.isEmpty());
        EXPECT_FALSE(testFolderLeft());
        // No property change: the program prompts the user instead of disabling the disk.
        EXPECT_TRUE(zmsim::propertyChanges().empty()) << "the user remounts a unit, not the program";
    }
}

TEST_F(WriteBlockRun, WriteBlockerUnitWhoseButtonIsNeverPressed)
{
    load(machine(R"(, "tamblet": { "remountButton": {} })"));
    WriteBlockTest test;
    Recorder record(test);
    // With an empty remountButton block, the drive never goes and returns, so the first prompt
    // leads straight to failure.
    EXPECT_EQ(test.runTest('E', true), -1);
    EXPECT_EQ(record.steps, (QStringList({"1 " + kPrompt1, "0 Failed to remount drive attached to USB/Media Tamblet."})));
    EXPECT_EQ(record.errors, QStringList{"Failed to remount drive attached to USB/Media Tamblet."});
}

TEST_F(WriteBlockRun, RunsOnItsOwnThreadInvokedByName)
{
    load(machine(R"(, "writeBlocked": true)"));
    QThread thread;
    // Heap-allocated and moved to `thread`, so startTest runs there and its signals come from that
    // thread.
    auto* test = new WriteBlockTest;
    test->moveToThread(&thread);
    QStringList steps;
    // `context` lives in the main thread, so the lambda is queued there and runs inside loop.exec,
    // not on the worker thread.
    QObject context;
    QObject::connect(test, &WriteBlockTest::stateChange, &context,
                     [&steps](int state, const QString& message) { steps << QString("%1 %2").arg(state).arg(message); });
    // Either done or error stops the thread. Its finished signal then ends the local loop.
    QObject::connect(test, &WriteBlockTest::done, &thread, &QThread::quit);
    QObject::connect(test, &WriteBlockTest::error, &thread, &QThread::quit);
    QEventLoop loop;
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread.start();
    // The queued call by name works only if startTest(char, bool) is known to Qt's meta-object
    // system.
    ASSERT_TRUE(QMetaObject::invokeMethod(test, "startTest", Qt::QueuedConnection, Q_ARG(char, 'E'), Q_ARG(bool, false)));
    loop.exec();
    // The thread is waited for before `test` is read and deleted, so no code of the run is still
    // going.
    thread.wait();
    EXPECT_EQ(test->result(), 2);
    delete test;
    EXPECT_EQ(steps.last(), "9 Test complete.");
    // Seven steps: states 1, 3, 4, 5, 6, 8 and 9 of a write-blocked run.
    EXPECT_EQ(steps.size(), 7);
}

/// A maker dock on USB disk `number` with letter `letter`.
std::string dock(int number, char letter, const char* product)
{
    (void)letter;
    // Disk `number` with an identify block and a productInfo block. Only `product` changes between
    // calls.
    return R"({ "number": )" + std::to_string(number) + R"(, "busType": 7,
        "identify": { "model": "SIM HDD500", "serial": "D1SERIAL", "firmware": "1.0", "sectors": 976773168 },
        "productInfo": { "version": 5, "product": ")" + product + R"(", "name": "Dock", "vendor": "Quarn Labs",
          "usbVendorId": 12122, "usbProductId": 137, "serial": "QC4S-000123", "firmware": "f_10_0007" } })";
}

// 1 gives dock disk 3 behind E. 2 adds dock disk 5 behind G. 0 replaces the disks with a plain
// disk 3 that has no dock blocks. Any other count is built as 1.
std::string dockMachine(int docks)
{
    std::string volumes = R"({ "letter": "E", "type": "fixed", "disks": [3], "hostDir": "e" })";
    std::string disks = dock(3, 'E', "ZM031");
    if (docks == 2) {
        volumes += R"(, { "letter": "G", "type": "fixed", "disks": [5] })";
        disks += ", " + dock(5, 'G', "ZM031");
    }
    if (docks == 0)
        disks = R"({ "number": 3, "busType": 11 })";
    return R"({ "volumes": [ )" + volumes + R"( ], "disks": [ )" + disks + " ] }";
}

QString libraryName()
{
    quarnlib_Open();
    quarnlib_FindDevices(0);
    // The buffer is zeroed, so the name is empty if the library writes nothing into it.
    char name[100] = {};
    // Reads the name of the library's first found device. The library is closed again before
    // returning, so each test opens it afresh.
    quarnlib_Dock_GetName(0, name, sizeof name);
    quarnlib_Close();
    return QString::fromUtf8(name);
}

TEST_F(WriteBlockRun, TestDeviceFindsTheOneMakerDrive)
{
    load(dockMachine(1));
    const QString name = libraryName();
    ASSERT_FALSE(name.isEmpty());
    const QString announcement = "1 Performing write-block test on \"" + name + "\" attached to drive E.";
    // The library's own name and an empty name must both select the single dock.
    for (const QString& asked : {name, QString()}) {
        SCOPED_TRACE(asked.toStdString());
        WriteBlockTest test;
        Recorder record(test);
        // testDevice finds the drive letter through the library, announces it, then runs the same
        // steps as runTest.
        EXPECT_EQ(test.testDevice(asked), 1) << "an empty name accepts the device attached";
        ASSERT_GE(record.steps.size(), 3);
        EXPECT_EQ(record.steps.mid(0, 3),
                  QStringList({"1 Looking for drives...", announcement, "1 Preparing for test..."}));
        EXPECT_EQ(record.steps.last(), "9 Test complete.");
        // testDevice closes the library itself, so the device count is back to 0.
        EXPECT_EQ(quarnlib_GetDeviceCount(), 0) << "the library was closed";
        quarnlib_Close();
    }
}

TEST_F(WriteBlockRun, TestDeviceFailuresCloseTheLibrary)
{
    // The library names a write-blocker unit, but tells no name of the maker's catalog for it.
    const std::string unit = R"({ "volumes": [ { "letter": "E", "type": "fixed", "disks": [3] } ],
        "disks": [ { "number": 3, "busType": 7, "tamblet": {
          "self": { "vendorId": 12122, "productId": 256, "manufacturer": "Quarn", "product": "USB Tamblet",
                    "serial": "TB3-000117", "hardwareRevision": 258, "writeBlockStatus": 0 },
          "device": { "vendorId": 1, "productId": 2, "manufacturer": "M", "product": "P", "serial": "S",
                      "hardwareRevision": 1, "writeBlockStatus": 0 } } } ] })";
    struct Case {
        std::string machine;
        QString asked;
        QString failure;
    };
    // 0 docks, 2 docks, a name that matches no dock, and a write-blocker unit that has no catalog
    // name, either unnamed or named.
    const Case cases[] = {
        {dockMachine(0), "", "No drives could be found."},
        {dockMachine(2), "", "Multiple drives were detected."},
        {dockMachine(1), "Another Dock", "Could not find an appropriate drive attached to Another Dock"},
        {unit, "", "Could not find an appropriate drive attached to "},
        {unit, "USB Tamblet", "Could not find an appropriate drive attached to USB Tamblet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure.toStdString());
        load(c.machine);
        WriteBlockTest test;
        Recorder record(test);
        EXPECT_EQ(test.testDevice(c.asked), -1);
        EXPECT_EQ(record.steps, (QStringList({"1 Looking for drives...", "0 " + c.failure})));
        EXPECT_EQ(record.errors, QStringList{c.failure});
        EXPECT_EQ(quarnlib_GetDeviceCount(), 0) << "the library was closed";
        quarnlib_Close();
    }
}

TEST_F(WriteBlockRun, LowerCaseLetterIsNeverSeenBack)
{
    // The volume answers to "e:" as to "E:", but a letter outside 'A'..'Z' is never seen back.
    load(machine());
    zmsim::setTimeScale(0);
    std::vector<DWORD> asked;
    zmsim::observeSleeps([&asked](DWORD milliseconds) { asked.push_back(milliseconds); });
    WriteBlockTest test;
    Recorder record(test);
    // 'e' gets through the write, disable and enable, then fails without looking for the drive's
    // return.
    EXPECT_EQ(test.runTest('e', false), -1);
    zmsim::observeSleeps({});
    EXPECT_EQ(record.steps, (QStringList{"1 Preparing for test...", "3 Writing test file to drive..."} + kDiskRemount +
                                QStringList{"0 The drive failed to remount after 5 seconds."}));
    // The disk is enabled again even though the run failed.
    EXPECT_FALSE(zmsim::isDiskDisabled(3));
    EXPECT_EQ(asked, (std::vector<DWORD>{500, 100, 100})) << "refused at once, without the five looks";
}

TEST_F(WriteBlockRun, StartTestSlotsRunTheTest)
{
    load(dockMachine(1));
    struct Case {
        const char* name;
        std::function<void(WriteBlockTest&)> start;
        QString first;
    };
    // startTest('E') runs the letter path without the unit flag. The QString and no-argument
    // overloads start from the device search.
    const Case cases[] = {
        {"letter and unit flag", [](WriteBlockTest& t) { t.startTest('E', false); }, "1 Preparing for test..."},
        {"letter", [](WriteBlockTest& t) { t.startTest('E'); }, "1 Preparing for test..."},
        {"device name", [](WriteBlockTest& t) { t.startTest(QString("No Such Dock")); }, "1 Looking for drives..."},
        {"no name", [](WriteBlockTest& t) { t.startTest(); }, "1 Looking for drives..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBlockTest test;
        Recorder record(test);
        c.start(test);
        ASSERT_FALSE(record.steps.isEmpty());
        EXPECT_EQ(record.steps.first(), c.first);
        // Each overload ends in exactly one of done or error.
        EXPECT_EQ(record.doneCount + record.errors.size(), 1) << record.steps.join(" | ").toStdString();
    }
}

}  // namespace

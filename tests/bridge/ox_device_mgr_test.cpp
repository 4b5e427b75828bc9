// The bridge-chip device manager's search, checked against what the uploader library was asked.
#include "bridge_test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using Strings = std::vector<std::string>;
using Pauses = std::vector<DWORD>;

TEST_F(BridgeTest, NotReadyBeforeAnySearch)
{
    EXPECT_FALSE(mgr().IsReady());
    // A method of 0 means no search has picked FireWire (1) or USB (2) yet.
    EXPECT_EQ(mgr().GetFindMethod(), 0);
}

TEST_F(BridgeTest, UploadBeforeAFoundDeviceIsFalseWithoutALibraryCall)
{
    loadMachine(machineWith("{\"docks\": [" + dock(18, "\"customDataHex\": \"00\"") + "]}"));
    // Uploading needs a device found by an earlier search; without one, the library is not called.
    EXPECT_FALSE(mgr().UploadConfig(nullptr));
    EXPECT_EQ(callTrace(), Strings{});
}

TEST_F(BridgeTest, NothingFoundOverFireWireThenFoundOverUsbAfterThePause)
{
    loadMachine(machineWith("{\"findResults\": [1, 4], \"docks\": [" + dock(18) + "]}"));
    PauseRecord record;
    EXPECT_EQ(mgr().FindDevice(), 4);
    // The one 50 ms pause follows the first try, which found nothing. The fixture's time scale
    // shortens the real wait but not the recorded value.
    EXPECT_EQ(record.pauses(), Pauses{50});
    EXPECT_EQ(callTrace(), (Strings{"zmOxFindFireWireDevice/1/1", "zmOxFindUsbDevice/2/4", "zmOxGetDeviceInfo",
                                    "zmOxResultText"}));
    // The status text is asked for the result of the second try, here 4.
    EXPECT_EQ(callsOf("zmOxResultText").at(0).result, 4);
    EXPECT_EQ(mgr().GetFindMethod(), 2);
    EXPECT_TRUE(mgr().IsReady());
    EXPECT_EQ(mgr().GetStatusText(), "Device found and ready.");
    EXPECT_EQ(mgr().GetSerialNumber(), "FJ4-000812");

    // The next search starts with the method of the last try.
    EXPECT_EQ(mgr().FindDevice(), 4);
    // Three USB calls: one in the first search, then two in the second, which starts on USB and
    // makes two tries even when the first one finds the device.
    EXPECT_EQ(callsOf("zmOxFindUsbDevice").size(), 3u);
    EXPECT_EQ(callsOf("zmOxFindFireWireDevice").size(), 1u);
    EXPECT_EQ(record.pauses(), Pauses{50}) << "a first try that finds the device needs no pause";
}

TEST_F(BridgeTest, FoundThenLostKeepsTheOldInformationObject)
{
    loadMachine(machineWith("{\"findResults\": [1, 4, 4, 1], \"docks\": [" + dock(18) + "]}"));
    ASSERT_EQ(mgr().FindDevice(), 4);

    EXPECT_EQ(mgr().FindDevice(), 1);
    // The second search tries twice on USB and then asks only for the status text. No information
    // read follows a result of 1, so the serial and chip type come from the first search.
    EXPECT_EQ(callTrace(), (Strings{"zmOxFindFireWireDevice/1/1", "zmOxFindUsbDevice/2/4", "zmOxGetDeviceInfo",
                                    "zmOxResultText", "zmOxFindUsbDevice/2/4", "zmOxFindUsbDevice/2/1",
                                    "zmOxResultText"}));
    EXPECT_EQ(mgr().GetFindMethod(), 2);  // a first result of 4 keeps the method
    EXPECT_FALSE(mgr().IsReady());
    EXPECT_EQ(mgr().GetStatusText(), "No device found.");
    EXPECT_EQ(mgr().GetSerialNumber(), "FJ4-000812");
    EXPECT_EQ(mgr().GetChipType(), 18);
}

TEST_F(BridgeTest, FirstSearchOfNothingSwitchesFromFireWireToUsb)
{
    loadMachine(machineWith("{\"docks\": []}"));
    EXPECT_EQ(mgr().FindDevice(), 1);
    // Both tries find nothing, which leaves the method on USB for the next search.
    EXPECT_EQ(callTrace(), (Strings{"zmOxFindFireWireDevice/1/1", "zmOxFindUsbDevice/2/1", "zmOxResultText"}));
    EXPECT_EQ(mgr().GetFindMethod(), 2);
    // From USB a failed first try switches back to FireWire.
    EXPECT_EQ(mgr().FindDevice(), 1);
    EXPECT_EQ(mgr().GetFindMethod(), 1);
}

TEST_F(BridgeTest, ReadFailedEndsTheSearchWithEightAfterThePause)
{
    loadMachine(machineWith("{\"findResults\": [1, 4], \"docks\": [" + dock(18) + "]}"));
    ASSERT_EQ(mgr().FindDevice(), 4);
    const QString serial = mgr().GetSerialNumber();

    loadMachine(machineWith("{\"exceptions\": [{\"function\": \"zmOxFindUsbDevice\", \"text\": \"Read Failed\"}],"
                            " \"docks\": [" + dock(18) + "]}"));
    PauseRecord record;
    // The search starts on USB, the method the last search ended on. A "Read Failed" there ends
    // the search with 8 after a 200 ms pause and no second try.
    EXPECT_EQ(mgr().FindDevice(), 8);
    EXPECT_EQ(record.pauses(), Pauses{200});
    EXPECT_EQ(callTrace(), (Strings{"zmOxFindUsbDevice/2/0!Read Failed"}));
    EXPECT_FALSE(mgr().IsReady());
    // The status text from the earlier search is kept, even though IsReady is false.
    EXPECT_EQ(mgr().GetStatusText(), "Device found and ready.");
    EXPECT_EQ(mgr().GetSerialNumber(), serial);
}

TEST_F(BridgeTest, OnlyReadFailedInAnyLetterCasePausesAndAnyExceptionEndsTheSearch)
{
    struct Case {
        const char* text;
        bool onSecondTry;  // after a first try over FireWire that found nothing
        Pauses pauses;
    };
    // The text is matched as "read failed" anywhere in it, in any letter case. "read fail" and
    // "failed read" do not match, so they give no pause.
    const Case cases[] = {
        {"read failed", false, {200}},
        {"READ FAILED on x", false, {200}},
        {"Read Failed", false, {200}},
        {"READ FAILED at block 7", false, {200}},
        {"usb read failed", false, {200}},
        {"Read Failed", true, {50, 200}},
        {"timeout", false, {}},
        {"read fail", false, {}},
        {"failed read", false, {}},
        {"timeout", true, {50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.onSecondTry ? " on the second try" : " on the first try"));
        const char* raising = c.onSecondTry ? "zmOxFindUsbDevice" : "zmOxFindFireWireDevice";
        loadMachine(machineWith(std::string("{\"exceptions\": [{\"function\": \"") + raising + "\", \"text\": \"" +
                                c.text + "\"}]}"));
        // The singleton is rebuilt so each case starts on FireWire, the method a fresh manager
        // tries first.
        zmSingleton<OxDeviceMgr>::Destroy();
        PauseRecord record;
        EXPECT_EQ(mgr().FindDevice(), 8);
        EXPECT_EQ(record.pauses(), c.pauses);
        const std::string raised = std::string(raising) + (c.onSecondTry ? "/2/0!" : "/1/0!") + c.text;
        const Strings searches = c.onSecondTry ? Strings{"zmOxFindFireWireDevice/1/1", raised} : Strings{raised};
        EXPECT_EQ(callTrace(), searches) << "nothing is asked of the library after the exception";
        EXPECT_FALSE(mgr().IsReady());
    }
}

TEST_F(BridgeTest, AnyExceptionDuringTheSearchGivesEight)
{
    const char* const functions[] = {"zmOxFindFireWireDevice", "zmOxGetDeviceInfo", "zmOxResultText"};
    for (const char* function : functions) {
        zmSingleton<OxDeviceMgr>::Destroy();
        ASSERT_TRUE(mgr().Open());
        loadMachine(machineWith(std::string("{\"exceptions\": [{\"function\": \"") + function +
                                "\", \"text\": \"Bus reset\"}], \"findResults\": [4, 4], \"docks\": [" + dock(18) + "]}"));
        PauseRecord record;
        EXPECT_EQ(mgr().FindDevice(), 8) << function;
        EXPECT_EQ(record.pauses(), Pauses{}) << function;
        // A fresh manager that ends in an exception has no status text yet.
        EXPECT_EQ(mgr().GetStatusText(), "") << function;
        const auto last = zmsim::bridgeChipCalls().back();
        // The raising call is the last one logged, so nothing is asked of the library after it.
        EXPECT_EQ(last.function, function);
        EXPECT_EQ(last.exception, "Bus reset") << function;
    }
}

TEST_F(BridgeTest, FoundOnlyWhileItsDiskIsDisabled)
{
    loadMachine(machineWith("{\"docks\": [" + dock(18, "\"onlyWhileDiskDisabled\": 3") + "]}",
                            "\"disks\": [{\"number\": 3, \"busType\": 7}]"));
    // The dock answers only while disk 3 is disabled; a search finds it in that state alone.
    EXPECT_EQ(mgr().FindDevice(), 1);
    ASSERT_TRUE(zmsim::setDiskDisabled(3, true));
    EXPECT_EQ(mgr().FindDevice(), 4);
    ASSERT_TRUE(zmsim::setDiskDisabled(3, false));
    EXPECT_EQ(mgr().FindDevice(), 1);
    // There is no disk 4, so it cannot be disabled.
    EXPECT_FALSE(zmsim::setDiskDisabled(4, true));
}

TEST_F(BridgeTest, FireWireDockIsFoundByTheFirstTry)
{
    loadMachine(machineWith("{\"docks\": [" + dock(16, "\"attached\": \"firewire\", \"fireWireVendorId\": 42268") + "]}"));
    EXPECT_EQ(mgr().FindDevice(), 4);
    // A FireWire dock is found on the first method, so both tries use FireWire and no switch
    // happens.
    EXPECT_EQ(callTrace(), (Strings{"zmOxFindFireWireDevice/1/4", "zmOxFindFireWireDevice/1/4", "zmOxGetDeviceInfo",
                                    "zmOxResultText"}));
    EXPECT_EQ(mgr().GetFindMethod(), 1);
    EXPECT_EQ(mgr().GetFireWireVendorId(), 42268);
}

TEST_F(BridgeTest, ConfigDirOnlyWhereTheSettingsFileLies)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(OxDeviceMgr::configDirOf(dir.path()), "");
    QFile ini(dir.filePath("ruvik.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.close();
    // The result is the folder in native separators with a trailing separator, so a file name can
    // be appended directly.
    EXPECT_EQ(OxDeviceMgr::configDirOf(dir.path()), (QDir::toNativeSeparators(dir.path()) + QDir::separator()).toStdString());
    // The test program lies in the program's folder, beside the library's settings file.
    EXPECT_EQ(OxDeviceMgr::GetConfigDir(), OxDeviceMgr::configDirOf(QCoreApplication::applicationDirPath()));
    EXPECT_NE(OxDeviceMgr::GetConfigDir(), "");
}

TEST_F(BridgeTest, OpenIsFalseWhenTheLibraryRaises)
{
    loadMachine(machineWith("{\"exceptions\": [{\"function\": \"zmOxInit\", \"text\": \"Licence missing\"}]}"));
    EXPECT_FALSE(mgr().Open());
    // zmOxInit is the only call made, and its exception is caught rather than passed on.
    EXPECT_EQ(callTrace(), (Strings{"zmOxInit!Licence missing"}));
}

TEST_F(BridgeTest, CloseReleasesTheLibraryAndSearchesThenFindNothing)
{
    loadMachine(machineWith("{\"docks\": [" + dock(18) + "]}"));
    mgr().Close();
    // After Close the search finds nothing, and the first logged call is the release, not a find.
    EXPECT_EQ(mgr().FindDevice(), 1);
    EXPECT_EQ(callTrace().front(), "zmOxRelease");
    ASSERT_TRUE(mgr().Open());
    // Open brings the library back, so the same dock is found again.
    EXPECT_EQ(mgr().FindDevice(), 4);
}

TEST_F(BridgeTest, CloseKeepsTheLibrarysExceptionToItself)
{
    // The device manager closes from its destructor, where an exception would end the program.
    loadMachine(machineWith("{\"exceptions\": [{\"function\": \"zmOxRelease\", \"text\": \"Bus reset\"}]}"));
    EXPECT_NO_THROW(mgr().Close());
    EXPECT_EQ(callTrace(), (Strings{"zmOxRelease!Bus reset"}));
}

TEST_F(BridgeTest, ASearchThatRaisesKeepsTheInformationObjectAndTheStatusText)
{
    const char* const raising[] = {"zmOxFindUsbDevice", "zmOxGetDeviceInfo", "zmOxResultText"};
    for (const char* function : raising) {
        SCOPED_TRACE(function);
        zmSingleton<OxDeviceMgr>::Destroy();
        ASSERT_TRUE(mgr().Open());
        loadMachine(machineWith("{\"findResults\": [1, 4], \"docks\": [" + dock(18, "\"customDataHex\": \"00\"") + "]}"));
        ASSERT_EQ(mgr().FindDevice(), 4);
        ASSERT_EQ(mgr().GetSerialNumber(), "FJ4-000812");

        // Another dock answers now, but the search does not run to its end.
        loadMachine(machineWith(std::string("{\"exceptions\": [{\"function\": \"") + function +
                                "\", \"text\": \"Bus reset\"}], \"docks\": [" + dock(20) + "]}"));
        // The search that fails keeps everything from the last complete search: status text, chip
        // 18 and the custom data area, not the chip 20 dock now attached.
        EXPECT_EQ(mgr().FindDevice(), 8);
        EXPECT_FALSE(mgr().IsReady());
        EXPECT_EQ(mgr().GetStatusText(), "Device found and ready.");
        EXPECT_EQ(mgr().GetChipType(), 18);
        EXPECT_NE(mgr().GetCustomData(), nullptr);
    }
}

TEST_F(BridgeTest, OnlyAFirstTryThatFoundNothingPausesAndSwitchesTheMethod)
{
    struct Case {
        const char* findResults;
        int result;
        Strings trace;
    } const cases[] = {
        {"[3, 4]", 4, {"zmOxFindFireWireDevice/1/3", "zmOxFindFireWireDevice/1/4", "zmOxGetDeviceInfo", "zmOxResultText"}},
        {"[3, 3]", 3, {"zmOxFindFireWireDevice/1/3", "zmOxFindFireWireDevice/1/3", "zmOxResultText"}},
        {"[4, 3]", 3, {"zmOxFindFireWireDevice/1/4", "zmOxFindFireWireDevice/1/3", "zmOxResultText"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.findResults);
        zmSingleton<OxDeviceMgr>::Destroy();
        ASSERT_TRUE(mgr().Open());
        loadMachine(machineWith(std::string("{\"findResults\": ") + c.findResults + ", \"docks\": [" + dock(18) + "]}"));
        PauseRecord record;
        EXPECT_EQ(mgr().FindDevice(), c.result);
        EXPECT_EQ(record.pauses(), Pauses{});
        EXPECT_EQ(callTrace(), c.trace) << "a device that is not ready has no information to read";
        EXPECT_EQ(mgr().GetFindMethod(), 1);
        EXPECT_EQ(mgr().IsReady(), c.result == 4);
    }
}

// What the window writes into the activity log across scans.
#include "app_test_util.h"

#include <ActivityLog.h>
#include <FieldText.h>

namespace {

/// Two docks of one product, each with its own serial (apart before their last character), drive and
/// volume.
std::string twoDockMachine()
{
    std::string disks;
    std::string volumes;
    for (int n : {1, 2}) {
        const std::string number = std::to_string(n);
        volumes += std::string(n > 1 ? "," : "") + R"({ "letter": ")" + std::string(1, char('D' + n)) +
                   R"(", "type": "fixed", "disks": [)" + number + "] }";
        disks += std::string(n > 1 ? "," : "") + R"({ "number": )" + number + R"(, "busType": 7,
            "identify": { "model": "SIM HDD 500", "serial": "D)" + number + R"(", "firmware": "1.0", "sectors": 976773168 },
            "productInfo": { "version": 4, "product": "ZM031", "name": "Corran 4 SAS", "vendor": "Quarn",
              "usbVendorId": 12122, "usbProductId": 49, "serial": "QC4S-)" + number + R"(00123", "firmware": "f_10_0012",
              "maxSectors": 976773168, "visibleSectors": 976773168, "dcoBoundary": 976773167 } })";
    }
    return R"({ "volumes": [)" + volumes + R"(], "disks": [)" + disks + "] }";
}

class ActivityAcrossScans : public WindowTest {
protected:
    QStringList logged()
    {
        ActivityLog log(logPath());
        QStringList lines;
        log.entries(lines, -1);
        return lines;
    }
};

TEST_F(ActivityAcrossScans, OnlyAChangedDriveIsDetectedAgain)
{
    // The same dock in two scans; only its drive may have changed in between. Each case starts with a
    // fresh log, so its one event cannot meet another of the same second (the log keeps only the first).
    struct Case {
        const char* what;
        const char* model;
        const char* serial;
        bool detected;
    };
    const Case cases[] = {
        {"unchanged", "SIM HDD 500", "D1", false},
        {"drive serial changed", "SIM HDD 500", "D2", true},
        {"drive model changed", "SIM HDD 750", "D1", true},
        {"model and serial changed", "SIM HDD 750", "D2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closeWindow();
        ASSERT_TRUE(!QFile::exists(logPath()) || QFile::remove(logPath()));
        loadMachineText(oneDockMachine("QC4S-000123", "SIM HDD 500", "D1"));
        open();
        // The scan that first records a device cannot log its detection: the log had no row for it yet.
        EXPECT_EQ(logged(), QStringList());

        loadMachineText(oneDockMachine("QC4S-000123", c.model, c.serial));
        rescan();
        QStringList expected;
        if (c.detected) {
            const QDateTime lastScan = Drevik3Internals::manager(*window)->GetLastScan();
            expected << QStringLiteral("[%1] Detected Quarn Corran 4 SAS (QC4S-000123) connected to drive %2 (%3).")
                            .arg(lastScan.toString("yyyy-MM-dd HH:mm:ss"), QString::fromLatin1(c.model).mid(4),
                                 QString::fromLatin1(c.serial));
        }
        EXPECT_EQ(logged(), expected);
    }
}

TEST_F(ActivityAcrossScans, ASerialOneCharacterShortIsTheSameDevice)
{
    loadMachineText(oneDockMachine("AB12345", "SIM HDD 500", "D1"));
    open();
    rescan();
    loadMachineText(oneDockMachine("AB1234", "SIM HDD 500", "D1"));
    rescan();
    // The log would take an event for AB1234 (it finds the AB12345 row), so none means none was made.
    EXPECT_EQ(logged(), QStringList());
    ActivityLog log(logPath());
    EXPECT_NE(log.findDeviceRowId(31, "Quarn Corran 4 SAS", "AB1234"), -1);
}

TEST_F(ActivityAcrossScans, AScanRecordsExactlyTheDevicesItFound)
{
    // A window's first scan logs a detection of every device that the log already has a row for, so a
    // second window on the first one's log logs each device it found once.
    struct Case {
        const char* what;
        std::string machine;
        int devices;
    };
    const Case cases[] = {
        {"no device", R"({ "volumes": [], "disks": [] })", 0},
        {"one dock", oneDockMachine("QC4S-000123", "SIM HDD 500", "D1"), 1},
        {"two docks", twoDockMachine(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closeWindow();
        ASSERT_TRUE(!QFile::exists(logPath()) || QFile::remove(logPath()));
        loadMachineText(c.machine);
        open();
        closeWindow();
        open();

        DeviceIoManager* manager = Drevik3Internals::manager(*window);
        ASSERT_EQ(manager->GetDeviceCount(), c.devices);
        const QList<DeviceSnapshot>* snapshots = Drevik3Internals::snapshots(*window);
        ASSERT_NE(snapshots, nullptr);
        ASSERT_EQ(snapshots->size(), c.devices) << "one snapshot for each device, none past the list";
        for (int i = 0; i < c.devices; ++i) {
            const Device device = manager->GetDevice(i);
            EXPECT_EQ(snapshots->at(i).name, fieldText(device.dock.name));
            EXPECT_EQ(snapshots->at(i).serial, fieldText(device.dock.serialNumber));
        }
        EXPECT_EQ(logged().filter(QStringLiteral("] Detected ")).size(), c.devices) << qPrintable(logged().join('\n'));
    }
}

} // namespace

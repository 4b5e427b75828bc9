// What the window writes into the activity log across scans.
#include "app_test_util.h"

#include <ActivityLog.h>

namespace {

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

} // namespace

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
    loadMachineText(oneDockMachine("QC4S-000123", "SIM HDD 500", "D1"));
    open();
    // The scan that first records a device cannot log its detection: the log had no row for it yet.
    EXPECT_EQ(logged(), QStringList());

    rescan();
    EXPECT_EQ(logged(), QStringList()) << "an unchanged device is not detected again";

    loadMachineText(oneDockMachine("QC4S-000123", "SIM HDD 750", "D2"));
    rescan();
    const QDateTime lastScan = Drevik3Internals::manager(*window)->GetLastScan();
    EXPECT_EQ(logged(), QStringList{QStringLiteral("[%1] Detected Quarn Corran 4 SAS (QC4S-000123) connected to drive "
                                                   "HDD 750 (D2).")
                                        .arg(lastScan.toString("yyyy-MM-dd HH:mm:ss"))});

    rescan();
    EXPECT_EQ(logged().size(), 1);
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

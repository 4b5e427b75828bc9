// SMART values read on request into one entry of the scan's list.
#include "QuarnlibWorker.h"
#include "scan_test_util.h"

#include <QSignalSpy>

// Each dock's diskExtra supplies that disk's SMART attributes. The rows expect data only for disk
// 1, which has attribute 194 and no smartRefused; disk 2 lacks 194 and disk 3 has smartRefused
// set, so both must read as invalid.
TEST_F(ScanTest, SmartIsTakenOnlyWhenTheDriveReportsItsTemperature)
{
    const std::string dock = R"("version":2,"product":"ZM018","name":"Dovra 2","vendor":"Quarn","usbVendorId":12122,)"
                             R"("usbProductId":24,"serial":"S)";
    loadMachine({{7, dock + R"(1")", R"("smart":[{"id":194,"raw":41},{"id":9,"raw":5120}])"},
                 {7, dock + R"(2")", R"("smart":[{"id":9,"raw":5120}])"},
                 {7, dock + R"(3")", R"("smart":[{"id":194,"raw":41}],"smartRefused":true)"}});
    scan();
    ASSERT_EQ(devices.size(), 3);

    struct Row {
        int index;
        bool valid;
        uint32_t temperature, hours;
    };
    // uint32_t(-1) is the value temperature and hours must hold whenever smartValid is false.
    const Row rows[] = {{0, true, 41, 5120}, {1, false, uint32_t(-1), uint32_t(-1)}, {2, false, uint32_t(-1), uint32_t(-1)}};
    for (const Row& r : rows) {
        QuarnlibWorker worker(&devices);
        QSignalSpy done(&worker, &QuarnlibWorker::ScanDone);
        worker.GetSmartData(r.index);
        EXPECT_EQ(done.count(), 1);
        const DriveInfo& drive = devices[r.index].driveInfo;
        EXPECT_EQ(drive.smartValid, r.valid) << r.index;
        EXPECT_EQ(drive.smart.temperature, r.temperature) << r.index;
        EXPECT_EQ(drive.smart.powerOnHours, r.hours) << r.index;
    }
}

// ScanDone fires once for each out-of-range index, 0 on an empty list and -1, and the list stays
// empty.
TEST_F(ScanTest, SmartOfAnIndexOutsideTheListChangesNothing)
{
    loadMachine({});
    QuarnlibWorker worker(&devices);
    QSignalSpy done(&worker, &QuarnlibWorker::ScanDone);
    worker.GetSmartData(0);
    worker.GetSmartData(-1);
    EXPECT_EQ(done.count(), 2);
    EXPECT_TRUE(devices.isEmpty());
}

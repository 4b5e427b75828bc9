// The device manager on a scan thread of its own, read by the test's thread once that thread has finished.
#include "DeviceIoManager.h"
#include "scan_test_util.h"

#include <QSignalSpy>
#include <QThread>

namespace {

const std::string kDovra = R"("version":2,"product":"ZM018","name":"Dovra 2","vendor":"Quarn","usbVendorId":12122,)"
                           R"("usbProductId":24,"serial":"D1")";
const std::string kArven = R"("version":2,"product":"ZM018","name":"Arven 2","vendor":"Quarn","usbVendorId":12122,)"
                           R"("usbProductId":2,"serial":"A1")";

} // namespace

TEST_F(ScanTest, ManagerScansOnItsThreadAndTheListsAreReadAfterItFinished)
{
    loadMachine({{7, kDovra, R"("smart":[{"id":194,"raw":37}])"}, {7, kArven}});
    auto* manager = new DeviceIoManager; // never deleted, as in the program
    QThread scanThread;
    manager->moveToThread(&scanThread);
    QObject::connect(manager, SIGNAL(Finished()), &scanThread, SLOT(quit()));

    EXPECT_FALSE(manager->GetLastScan().isValid());
    for (int round = 0; round < 2; ++round) {
        const QDateTime before = QDateTime::currentDateTime();
        QSignalSpy finished(&scanThread, &QThread::finished);
        scanThread.start();
        QMetaObject::invokeMethod(manager, "Scan", Qt::QueuedConnection);
        ASSERT_TRUE(finished.wait(10000));
        scanThread.wait();

        ASSERT_EQ(manager->GetDeviceCount(), 1);
        EXPECT_EQ(fieldText(manager->GetDevice(0).dock.serialNumber), "D1");
        EXPECT_EQ(manager->GetDevicePtr(0)->dock.productId, 18);
        ASSERT_EQ(manager->GetIncompatibleCount(), 1);
        EXPECT_EQ(manager->GetIncompatible(0).reason, ReasonUnsupportedProduct);
        EXPECT_GE(manager->GetLastScan(), before.addMSecs(-1000));

        QSignalSpy smart(manager, SIGNAL(SmartDataRetrieved()));
        manager->GetSmartData(0);
        EXPECT_EQ(smart.count(), 1);
        EXPECT_TRUE(manager->GetDevicePtr(0)->driveInfo.smartValid);
        EXPECT_EQ(manager->GetDevice(0).driveInfo.smart.temperature, 37u);
    }
}

TEST_F(ScanTest, ManagerGettersOutsideTheListGiveDefaults)
{
    auto* manager = new DeviceIoManager;
    EXPECT_EQ(manager->GetDeviceCount(), 0);
    EXPECT_EQ(manager->GetDevicePtr(0), nullptr);
    EXPECT_EQ(manager->GetDevicePtr(-1), nullptr);
    EXPECT_EQ(manager->GetDevice(3).dock.productId, -1);
    EXPECT_EQ(manager->GetIncompatible(-1).reason, ReasonNone);
    EXPECT_TRUE(manager->GetIncompatible(0).name.isEmpty());
    EXPECT_TRUE(manager->GetDisabledDrivesMessage().isEmpty());
}

// The device manager on a scan thread of its own, read by the test's thread once that thread has finished.
#include "DeviceIoManager.h"
#include "scan_test_util.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

namespace {

// kDovra is listed as catalog product 18, and kArven is rejected as an unsupported product.
const std::string kDovra = R"("version":2,"product":"ZM018","name":"Dovra 2","vendor":"Quarn","usbVendorId":12122,)"
                           R"("usbProductId":24,"serial":"D1")";
const std::string kArven = R"("version":2,"product":"ZM018","name":"Arven 2","vendor":"Quarn","usbVendorId":12122,)"
                           R"("usbProductId":2,"serial":"A1")";

} // namespace

TEST_F(ScanTest, ManagerScansOnItsThreadAndTheListsAreReadAfterItFinished)
{
    // SMART attribute 194 with raw value 37 is what GetSmartData must turn into temperature 37
    // below.
    loadMachine({{7, kDovra, R"("smart":[{"id":194,"raw":37}])"}, {7, kArven}});
    auto* manager = new DeviceIoManager; // never deleted, as in the program
    QThread scanThread;
    manager->moveToThread(&scanThread);
    // Finished() quits the thread's event loop, which makes the thread emit finished() for the
    // loop below.
    QObject::connect(manager, SIGNAL(Finished()), &scanThread, SLOT(quit()));

    // No scan has run yet, so the last-scan time is still invalid.
    EXPECT_FALSE(manager->GetLastScan().isValid());
    // The second round restarts the stopped thread and must produce the same lists again.
    for (int round = 0; round < 2; ++round) {
        const QDateTime before = QDateTime::currentDateTime();
        // Wired as the main window wires it: the lists are read once the thread's finished() arrived.
        QEventLoop untilFinished;
        QObject::connect(&scanThread, &QThread::finished, &untilFinished, &QEventLoop::quit);
        // After 10 s, the loop exits with 1, failing the assertion below instead of hanging.
        QTimer::singleShot(10000, &untilFinished, [&] { untilFinished.exit(1); });
        scanThread.start();
        // Queued, so Scan runs on scanThread's event loop and not on the test's thread.
        QMetaObject::invokeMethod(manager, "Scan", Qt::QueuedConnection);
        ASSERT_EQ(untilFinished.exec(), 0) << "the scan thread did not finish";
        // The thread is fully stopped before the lists are read and before the next round's start.
        ASSERT_TRUE(scanThread.wait(10000));

        ASSERT_EQ(manager->GetDeviceCount(), 1);
        EXPECT_EQ(fieldText(manager->GetDevice(0).dock.serialNumber), "D1");
        EXPECT_EQ(manager->GetDevicePtr(0)->dock.productId, 18);
        ASSERT_EQ(manager->GetIncompatibleCount(), 1);
        EXPECT_EQ(manager->GetIncompatible(0).reason, ReasonUnsupportedProduct);
        // The scan time is allowed to lie up to one second before the round began.
        EXPECT_GE(manager->GetLastScan(), before.addMSecs(-1000));
        // Just past either end of a list that has entries.
        EXPECT_EQ(manager->GetDevicePtr(1), nullptr);
        EXPECT_EQ(manager->GetDevicePtr(-1), nullptr);
        // An index outside the list gives a default device whose productId is -1, and a default
        // incompatible entry with ReasonNone.
        EXPECT_EQ(manager->GetDevice(1).dock.productId, -1);
        EXPECT_EQ(manager->GetDevice(-1).dock.productId, -1);
        EXPECT_EQ(manager->GetIncompatible(1).reason, ReasonNone);
        EXPECT_EQ(manager->GetIncompatible(-1).reason, ReasonNone);

        // QSignalSpy records directly, so a count of 1 right after the call means GetSmartData
        // emitted the signal during the call.
        QSignalSpy smart(manager, SIGNAL(SmartDataRetrieved()));
        manager->GetSmartData(0);
        EXPECT_EQ(smart.count(), 1);
        EXPECT_TRUE(manager->GetDevicePtr(0)->driveInfo.smartValid);
        EXPECT_EQ(manager->GetDevice(0).driveInfo.smart.temperature, 37u);
    }
}

TEST_F(ScanTest, ManagerGettersOutsideTheListGiveDefaults)
{
    // Never scanned: every getter must still answer with defaults on an empty list.
    auto* manager = new DeviceIoManager;
    EXPECT_EQ(manager->GetDeviceCount(), 0);
    EXPECT_EQ(manager->GetDevicePtr(0), nullptr);
    EXPECT_EQ(manager->GetDevicePtr(-1), nullptr);
    EXPECT_EQ(manager->GetDevice(3).dock.productId, -1);
    EXPECT_EQ(manager->GetIncompatible(-1).reason, ReasonNone);
    EXPECT_TRUE(manager->GetIncompatible(0).name.isEmpty());
    EXPECT_TRUE(manager->GetDisabledDrivesMessage().isEmpty());
}

TEST_F(ScanTest, ManagerTellsWhichDriveTheScanLeftOffline)
{
    // The dock's disk will not come back; the uploader library finds the chip while it is offline.
    loadMachine({{7, R"("product":"Corran Rack 8 R2")", R"("pnp":{"enableFails":true})"}},
                R"({"docks":[{"onlyWhileDiskDisabled":1,"productId":36,"productName":"Isen 3","vendorName":"Quarn",)"
                R"("usbVendorId":12122}]})");
    auto* manager = new DeviceIoManager;
    // Called directly on the test's thread; no thread is needed for this check.
    manager->Scan();
    EXPECT_EQ(manager->GetDisabledDrivesMessage(),
              "The scan took E: offline to search for a bridge-chip device and could not bring it back. "
              "Disconnect the device and connect it again to use it.");
    ASSERT_EQ(manager->GetDeviceCount(), 1);
    EXPECT_EQ(fieldText(manager->GetDevice(0).dock.name), "Isen 3");

    // The same dock without the failing enable; the second scan must clear the earlier report.
    loadMachine({{7, R"("product":"Corran Rack 8 R2")"}});
    manager->Scan();
    EXPECT_TRUE(manager->GetDisabledDrivesMessage().isEmpty()) << "each scan starts without the report";
}

// The Product page: the maker product of the selected device, its firmware digest and its write-block test.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class ActivityLog;
class ProgressUpload;
class QThread;
class TambletWorker;
class WriteBlockTest;
struct Device;

namespace Ui {
class WidgetProduct;
}

/// The first name the built-in device catalog lists under product 23; a dock reporting this name is
/// connected over FireWire for the full view. Kept in step with the catalog by a test.
constexpr char kFireWireHintProductName[] = "Isen FW";

/// The digest text a write-blocker unit gives when it delivered none.
constexpr char kNoFirmwareHash[] = "00000000000000000000000000000000";

class WidgetProduct : public QWidget {
    Q_OBJECT

public:
    /// `log` stays owned by the caller.
    WidgetProduct(ActivityLog* log, QWidget* parent = nullptr);
    ~WidgetProduct() override;

    /// Shows `device` (an entry of the scan's list, written back to), or the no-device state for null.
    void refresh(Device* device);

signals:
    /// A product other than a write-blocker unit asks for the Firmware page.
    void checkFirmware();

public slots:
    /// Starts the firmware-digest calculation of the shown write-blocker unit.
    void tambletVerifyFirmware();
    /// Stores, logs and shows a delivered digest; an empty or all-zero one is ignored.
    void tambletFirmwareVerified(QString hash, bool verified);
    /// Asks, then runs the write-block test on the shown device's drive behind a busy dialog.
    void testWriteBlock();
    /// Stores and logs the test's result and shows the device again.
    void testWriteBlockDone();
    /// The digest dialog's 100 ms tick; releases the operation once its thread has ended.
    void updateProgress();

private:
    void showNoDevice();
    void showFirmwareHash(QString hash);
    void showDetails(Device* device);

    std::unique_ptr<Ui::WidgetProduct> ui;
    Device* shownDevice = nullptr;
    ActivityLog* activityLog;
    QThread* workerThread = nullptr;
    TambletWorker* hashWorker = nullptr;
    ProgressUpload* progressDialog = nullptr;
    WriteBlockTest* writeBlockTest = nullptr;
    int hashElapsedMs = 0;
    char driveLetter = 0;
};

// The Firmware page: asks the firmware service whether the selected product has newer firmware and
// offers the maker's configuration tool Tunevale, which does the update.
#pragma once

#include "ui_WidgetFirmware.h"

#include <PageThread.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class ActivityLog;
class FirmwareSoap;
struct Device;

class WidgetFirmware : public QWidget {
    Q_OBJECT

public:
    WidgetFirmware(ActivityLog* log, QWidget* parent = nullptr);
    ~WidgetFirmware() override;

    /// Shows `device`; null shows no device but keeps the last one for the next check.
    void refresh(Device* device);

    /// A display name as the service knows it: without a parenthesis that holds a digit, trimmed.
    static QString cleanProductName(const QString& name);
    /// The service can be asked for this product.
    static bool canCheck(const QString& productName, const QString& firmwareVersion, int productId, int chipType);
    /// A size in bytes as whole KB, rounded up.
    static QString sizeText(int bytes);
    /// Seconds the user must still wait before another check, or -1 when it may go ahead.
    static qint64 checkWaitSeconds(int checkCount, quint64 now, quint64 lastCheck);
    /// The Linux folders that stand for the tool's two default folders, in search order.
    static QStringList tunevaleFolders();

public slots:
    void checkForUpdates();
    void updateFound();
    void error(QString message);
    void goToTunevale();

protected:
    Ui_WidgetFirmware ui;
    Device* shownDevice = nullptr;
    QString productName;
    QString firmwareVersion;
    int productId = -1;
    int chipType = -1;
    bool tunevaleFound = false;
    QString tunevaleTarget;
    /// The worker of the check in flight; null otherwise.
    FirmwareSoap* firmwareSoap = nullptr;
    ActivityLog* activityLog = nullptr;
    int checkCount = 0;
    /// What the check in flight was asked about; an answer for anything else is dropped.
    QStringList checkedFor;
    /// The thread of the check in flight, with `firmwareSoap` as its worker.
    std::unique_ptr<PageThread> checkThread;

private:
    void showNoDevice();
    void showDeviceInfo(Device* device);
    QString locateTunevale();
    /// The status hint and button state of the product shown.
    void showCheckState();
    QStringList shownProduct() const;
    /// Whether the signal now being handled comes from the check in flight; if so, its worker's answer is
    /// copied into `preview` (when given) and the thread and worker are released.
    bool endCheckFromSender(struct FirmwarePreviewInfo* preview);
};

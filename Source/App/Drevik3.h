// The program's main window: device list, navigation, the page stack and the scan.
#pragma once

#include <ActivityLog.h>
#include <Device.h>

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QString>

namespace Ui {
class Drevik3Class;
}
class DeviceIoManager;
class ProgressUpload;
class QThread;
class QTreeWidgetItem;
class WidgetAbout;
class WidgetDrive;
class WidgetFirmware;
class WidgetHpaDco;
class WidgetLog;
class WidgetProduct;
class WidgetSettings;

/// "%1 hour(s)", "%1 minute(s)" or "%1 second(s)" from `since` to now; an invalid time counts as 0 seconds.
QString elapsedTimeText(QDateTime since);

class Drevik3 : public QMainWindow {
    Q_OBJECT

public:
    /// Builds everything, shows itself and starts the first scan.
    explicit Drevik3(QWidget* parent = nullptr);
    ~Drevik3() override;

public slots:
    void rescan();
    void rescanDone();
    void expandItem(QTreeWidgetItem* item, int column);
    void switchToTab();
    void switchToTab(TabIndex tab);
    void refreshAllTabs();
    void refresh(bool allTabs);
    void refresh();
    void refreshTab(TabIndex tab);
    void switchToFirmware();
    void saveInfoToFile();

private:
    /// Tests reach the scan's manager through this.
    friend struct Drevik3Internals;

    void init();
    void initNavigation();
    void initDeviceManager();
    void initConnections();
    void updateDeviceList();
    void showIncompatibleDevices();
    void updateTimestamp();
    QTreeWidgetItem* findNavItem(TabIndex tab, QTreeWidgetItem* item);
    void takeDeviceSnapshot();
    void logConnectedDevices();
    void autoCheckForAppUpdates();

    // Constructed before the form, so the pages can be given its address.
    ActivityLog activityLog;
    Ui::Drevik3Class* ui;
    WidgetDrive* widgetDrive = nullptr;
    WidgetProduct* widgetProduct = nullptr;
    WidgetHpaDco* widgetHpaDco = nullptr;
    WidgetFirmware* widgetFirmware = nullptr;
    WidgetSettings* widgetSettings = nullptr;
    WidgetLog* widgetLog = nullptr;
    WidgetAbout* widgetAbout = nullptr;
    /// Lives on `scanThread` until the process ends.
    DeviceIoManager* deviceManager = nullptr;
    QThread* scanThread = nullptr;
    /// The entry of the device manager's list selected in the device list; valid until the next scan.
    Device* currentDevice = nullptr;
    QList<DeviceSnapshot>* previousSnapshots = nullptr;
    QList<DeviceSnapshot>* currentSnapshots = nullptr;
    ProgressUpload* scanProgress = nullptr;
};

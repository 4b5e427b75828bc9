/*
 * Builds the main window: a navigation tree whose items carry tab numbers, a stack of pages in the
 * same order, and a combo box listing the devices found by a DeviceIoManager that scans on its own
 * thread. A rescan starts that thread and queues Scan on it. When the manager signals Finished,
 * the thread quits and rescanDone, back on the window's thread, rebuilds the device list, logs new
 * or changed devices through the shared ActivityLog and refreshes every page. Choosing a device or
 * a tab leads to refreshTab, which turns the selected combo entry into a pointer into the
 * manager's list and hands it to the page.
 */
#include "Drevik3.h"

#include "ui_Drevik3.h"

#include "PendingPieces.h"

#include <DeviceIoManager.h>

#include <Dialogs.h>
#include <FieldText.h>
#include <ProgressUpload.h>
#include <Settings.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QThread>
#include <QTreeWidget>

namespace {

// Order matters: item i gets tab number i, and the constructor adds pages to the stack in this
// same order, so a tab number is also a stack index.
const char* const kNavigationTexts[] = {"Drive",          "Product", "HPA/DCO Behavior", "Firmware",
                                        "Administration", "Settings", "Log",             "About"};

// 86,400,000 ms; autoCheckForAppUpdates divides elapsed milliseconds by this to get whole days.
const qint64 kMillisecondsPerDay = 24LL * 60 * 60 * 1000;

/// Why the scan rejected a device, in the words of the "Incompatible Devices" box.
QString incompatibleReasonText(int reason)
{
    // Any code other than the three named reasons gives the generic text.
    switch (reason) {
    case ReasonForeignDevice:
        return QStringLiteral("Non-Quarn device");
    case ReasonUnknownProduct:
        return QStringLiteral("Unrecognized Quarn product");
    case ReasonUnsupportedProduct:
        return QStringLiteral("Product not supported by Drevik. Try using Quarn Tunevale");
    default:
        return QStringLiteral("Reason unknown");
    }
}

// Makes a one-character string from a drive-letter byte, e.g. 'E' gives "E" for the "(E:)" suffix
// in the device list.
QString volumeLetter(char letter)
{
    return QString(QLatin1Char(letter));
}

} // namespace

QString elapsedTimeText(QDateTime since)
{
    // Only the largest whole unit is kept: 3700 s gives m = 61 and h = 1, so "1 hour"; 119 s gives
    // "1 minute"; 45 s gives "45 seconds".
    const qint64 s = since.secsTo(QDateTime::currentDateTime());
    const qint64 m = s < 60 ? 0 : s / 60;
    const qint64 h = m < 60 ? 0 : m / 60;
    qint64 n = s;
    QString unit = QStringLiteral("second");
    if (h > 0) {
        n = h;
        unit = QStringLiteral("hour");
    } else if (m > 0) {
        n = m;
        unit = QStringLiteral("minute");
    }
    // The plural "s" is left off only when n is exactly 1, so zero reads "0 seconds".
    return QStringLiteral("%1 %2%3").arg(n).arg(unit, n == 1 ? QString() : QStringLiteral("s"));
}

Drevik3::Drevik3(QWidget* parent) : QMainWindow(parent), ui(new Ui::Drevik3Class)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Drevik - 3.0.0.4"));
    ui->comboDeviceList->setView(new QListView(ui->comboDeviceList));

    // Pages that write history get the window's ActivityLog; all pages are Qt children of the
    // window and are deleted with it.
    widgetDrive = new WidgetDrive(this);
    widgetProduct = new WidgetProduct(&activityLog, this);
    widgetHpaDco = new WidgetHpaDco(&activityLog, this);
    widgetFirmware = new WidgetFirmware(&activityLog, this);
    widgetSettings = new WidgetSettings(this);
    widgetLog = new WidgetLog(&activityLog, this);
    widgetAbout = new WidgetAbout(this);

    ui->stackedWidget->addWidget(widgetDrive);
    ui->stackedWidget->addWidget(widgetProduct);
    ui->stackedWidget->addWidget(widgetHpaDco);
    ui->stackedWidget->addWidget(widgetFirmware);
    // The Administration slot holds a plain label so that the stack indices keep matching the tab
    // numbers; switchToTab never makes it current.
    ui->stackedWidget->addWidget(new QLabel(QStringLiteral("Administration")));
    ui->stackedWidget->addWidget(widgetSettings);
    ui->stackedWidget->addWidget(widgetLog);
    ui->stackedWidget->addWidget(widgetAbout);

    // Stays hidden until a scan finds at least one device (see rescanDone).
    ui->buttonSave->hide();
    // init must come first: updateDeviceList and rescan use the device manager it creates, and
    // switchToTab selects within the tree it fills.
    init();
    updateDeviceList();
    // The window opens on About; once a scan finds devices, updateDeviceList moves from About to
    // the Drive or Product page.
    switchToTab(TabAbout);
    show();
    // The scan's result arrives later through rescanDone, not before this call returns.
    rescan();
    autoCheckForAppUpdates();
}

Drevik3::~Drevik3()
{
    // Only the snapshot lists and the form are owned here; the pages are deleted as Qt children.
    delete previousSnapshots;
    delete currentSnapshots;
    delete ui;
}

void Drevik3::init()
{
    initNavigation();
    initDeviceManager();
    initConnections();
}

void Drevik3::initNavigation()
{
    QTreeWidget* tree = ui->treeWidgetNav;
    tree->clear();
    // No tab has -1, so a search never stops at the root.
    tree->invisibleRootItem()->setData(0, Qt::UserRole, -1);
    tree->setAnimated(true);

    // Eight entries, one per text in kNavigationTexts and one per page in the stack.
    QTreeWidgetItem* items[8];
    for (int i = 0; i < 8; ++i) {
        items[i] = new QTreeWidgetItem(QStringList(QString::fromLatin1(kNavigationTexts[i])));
        items[i]->setData(0, Qt::UserRole, i);
    }
    for (int i = 0; i < 8; ++i) {
        // Settings and Log go under Administration; every other item is top-level.
        if (i == TabSettings || i == TabLog)
            items[TabAdministration]->addChild(items[i]);
        else
            tree->addTopLevelItem(items[i]);
    }
    // A single click toggles expansion, which is how Administration's children are opened.
    connect(tree, SIGNAL(itemClicked(QTreeWidgetItem*, int)), this, SLOT(expandItem(QTreeWidgetItem*, int)));
    // A selection made by the user or by switchToTab(TabIndex) both arrive at the parameterless
    // switchToTab.
    connect(tree, SIGNAL(itemSelectionChanged()), this, SLOT(switchToTab()));
}

void Drevik3::initDeviceManager()
{
    // The manager has no parent, which moveToThread requires; its queued Scan then runs on
    // scanThread.
    deviceManager = new DeviceIoManager();
    scanThread = new QThread();
    deviceManager->moveToThread(scanThread);
    // Scan ends by emitting Finished, which stops the thread's event loop; the thread's finished
    // signal then reaches rescanDone as a queued call on the window's thread, where the window
    // lives.
    connect(deviceManager, SIGNAL(Finished()), scanThread, SLOT(quit()));
    connect(scanThread, SIGNAL(finished()), this, SLOT(rescanDone()));
    // A parentless busy indicator shown for the length of a scan.
    scanProgress = new ProgressUpload(true, nullptr);
    scanProgress->setLabelText(QStringLiteral("Scanning for devices..."));
    scanProgress->setBusy(true);
}

void Drevik3::initConnections()
{
    // Every change of the selected entry, including the ones that clear() and the first addItem()
    // cause while the list is rebuilt, refreshes all pages.
    connect(ui->comboDeviceList, SIGNAL(currentIndexChanged(int)), this, SLOT(refreshAllTabs()));
    connect(ui->buttonRescan, SIGNAL(clicked()), this, SLOT(rescan()));
    // The Product page's request to check firmware moves the navigation to the Firmware page.
    connect(widgetProduct, SIGNAL(checkFirmware()), this, SLOT(switchToFirmware()));
    connect(ui->buttonSave, SIGNAL(clicked()), this, SLOT(saveInfoToFile()));
}

void Drevik3::rescan()
{
    if (settingWarnRescan()) {
        const QMessageBox::StandardButton answer = Dialogs::question(
            this, QStringLiteral("Please Read"),
            QStringLiteral("Scanning for Quarn products may temporarily dismount any attached hard drives. Please "
                           "ensure all data transfers have ended before continuing.\n\nWould you like to proceed?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes)
            return;
    }
    scanProgress->show();
    // The thread is started and Scan is queued to it, so the scan runs in that thread's event loop
    // while the window keeps handling events.
    scanThread->start(QThread::InheritPriority);
    QMetaObject::invokeMethod(deviceManager, "Scan", Qt::QueuedConnection);
}

void Drevik3::rescanDone()
{
    // Runs on the window's thread after the scan thread has stopped, so the manager's lists are
    // complete when read.
    const int count = deviceManager->GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const Device device = deviceManager->GetDevice(i);
        // Below version 3 (or without a block) the drive's SMART values are not in the product's answer.
        if (!device.isUsbTamblet && device.dock.bufferVersion < 3)
            deviceManager->GetSmartData(i);
    }
    // The save button needs at least one device to report on.
    ui->buttonSave->setVisible(count > 0);
    // The list is rebuilt before the refresh, so refresh(true) sees the new selection.
    updateDeviceList();
    updateTimestamp();
    refresh(true);
    scanProgress->close();
    // A disk that the bridge-chip search could not bring back stays unusable until the user reconnects it.
    const QString offline = deviceManager->GetDisabledDrivesMessage();
    if (!offline.isEmpty())
        Dialogs::warning(this, QStringLiteral("Drive Offline"), offline);
}

void Drevik3::updateDeviceList()
{
    // Clearing leaves no current entry; refreshTab reads that as no device.
    ui->comboDeviceList->clear();
    const int count = deviceManager->GetDeviceCount();
    // Compares this scan's devices with the previous scan's and logs the new or changed ones.
    logConnectedDevices();

    for (int i = 0; i < count; ++i) {
        const Device d = deviceManager->GetDevice(i);
        // Registers the device in the log database, or updates its serial and firmware there,
        // which can log a firmware change.
        activityLog.addDevice(d.dock.productId, fieldText(d.dock.name), fieldText(d.dock.serialNumber),
                              fieldText(d.dock.firmwareVersion));
        // Example: a device named "Dock" with volumes "Data" on E and "Backup" on F gives "Dock |
        // Data (E:), Backup (F:)".
        QString text;
        if (d.dock.isQuarnDevice)
            text = fieldText(d.dock.name);
        if (d.driveInfo.valid) {
            if (!text.isEmpty())
                text += QStringLiteral(" | ");
            const DriveElt& drive = d.driveInfo.drive;
            // The volume count is clamped to zero and to the array size, so a count out of range
            // never reads past the volumes array.
            const int volumes = qBound(0, drive.volumeCount, int(std::size(drive.volumes)));
            for (int v = 0; v < volumes; ++v) {
                if (v > 0)
                    text += QStringLiteral(", ");
                text += QStringLiteral("%1 (%2:)").arg(fieldText(drive.volumes[v].label),
                                                       volumeLetter(drive.volumes[v].letter));
            }
        }
        // The item data is the manager's device index; the placeholder below carries -1 instead.
        ui->comboDeviceList->addItem(text, i);
    }

    if (ui->comboDeviceList->count() == 0) {
        ui->comboDeviceList->addItem(QStringLiteral("No devices found."), -1);
    } else if (ui->stackedWidget->currentIndex() == TabAbout) {
        ui->comboDeviceList->setCurrentIndex(0);
        switchToTab(deviceManager->GetDevice(0).driveInfo.valid ? TabDrive : TabProduct);
    }
    showIncompatibleDevices();
}

void Drevik3::showIncompatibleDevices()
{
    const int count = deviceManager->GetIncompatibleCount();
    if (count == 0)
        return;
    QString details;
    for (int i = 0; i < count; ++i) {
        const IncompatibleDevice device = deviceManager->GetIncompatible(i);
        // With an empty serial the name is followed by a lone space, e.g. "Dock \nProduct ID:
        // 7\n...".
        const QString serial = device.serial.isEmpty() ? QString() : QStringLiteral("(%1)").arg(device.serial);
        details += QStringLiteral("%1 %2\nProduct ID: %3\nReason: %4.\n\n")
                       .arg(device.name, serial, QString::number(device.productId),
                            incompatibleReasonText(device.reason));
    }
    // The summary stays short; the per-device lines go into the box's expandable details.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Incompatible Devices"),
                    QStringLiteral("Some devices detected are not compatible with Drevik."), QMessageBox::Ok);
    box.setDetailedText(details);
    Dialogs::exec(box);
}

void Drevik3::updateTimestamp()
{
    const QDateTime lastScan = deviceManager->GetLastScan();
    // Time of day with AM/PM first, then the date with the month spelled out, then the age from
    // elapsedTimeText.
    ui->timestamp->setText(QStringLiteral("Information last retrieved at %1 (%2 ago).")
                               .arg(lastScan.toString(QStringLiteral("h:mm AP on MMMM d, yyyy")),
                                    elapsedTimeText(lastScan)));
}

// Depth-first: returns the item itself if its stored tab number matches, else the first match
// among its descendants, else null.
QTreeWidgetItem* Drevik3::findNavItem(TabIndex tab, QTreeWidgetItem* item)
{
    if (item->data(0, Qt::UserRole).toInt() == tab)
        return item;
    for (int i = 0; i < item->childCount(); ++i) {
        if (QTreeWidgetItem* found = findNavItem(tab, item->child(i)))
            return found;
    }
    return nullptr;
}

void Drevik3::takeDeviceSnapshot()
{
    // Rotates the lists: the older list is freed, the last one becomes previous, and a fresh list
    // collects this scan; after the first call previous is still null.
    delete previousSnapshots;
    previousSnapshots = currentSnapshots;
    currentSnapshots = new QList<DeviceSnapshot>();
    const int count = deviceManager->GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const Device d = deviceManager->GetDevice(i);
        currentSnapshots->append(DeviceSnapshot(d.dock.productId, fieldText(d.dock.name),
                                                fieldText(d.dock.serialNumber), d.dock.readWriteMode,
                                                d.driveInfo.valid, fieldText(d.driveInfo.drive.model),
                                                fieldText(d.driveInfo.drive.serialNumber)));
    }
}

void Drevik3::logConnectedDevices()
{
    takeDeviceSnapshot();
    // With no devices nothing is logged, but the rotation has happened, so the next scan compares
    // against an empty list and logs every device it finds.
    if (currentSnapshots->isEmpty())
        return;

    QList<int> toLog;
    for (int i = 0; i < currentSnapshots->size(); ++i) {
        const DeviceSnapshot& current = currentSnapshots->at(i);
        // On the first scan there is nothing to compare with, so every device is logged.
        if (!previousSnapshots) {
            toLog.append(i);
            continue;
        }
        // Takes the first previous entry that operator== deems equal, then compares the drive
        // fields one by one, so a dock that now holds a different drive is logged again.
        const DeviceSnapshot* equal = nullptr;
        for (const DeviceSnapshot& previous : *previousSnapshots) {
            if (previous == current) {
                equal = &previous;
                break;
            }
        }
        if (!equal || equal->drive.rowid != current.drive.rowid || equal->drive.name != current.drive.name ||
            equal->drive.serial != current.drive.serial)
            toLog.append(i);
    }

    // All events of one scan carry the scan's time, not the moment of logging.
    const QDateTime lastScan = deviceManager->GetLastScan();
    for (int i : toLog) {
        const DeviceSnapshot& s = currentSnapshots->at(i);
        // Each event is written under the device it names; setCurrentDevice looks up that device's
        // row.
        activityLog.setCurrentDevice(s.productId, s.name, s.serial);
        // Only the combination dock's detection names its read/write state.
        const int* readWriteMode = s.productId == 55 ? &s.readWriteMode : nullptr;
        activityLog.logDeviceDetected(s.drive.name, s.drive.serial, lastScan, readWriteMode);
    }
}

void Drevik3::autoCheckForAppUpdates()
{
    // 0 turns automatic checks off; 1, 2 and 3 ask for at least 1, 7 and 30 days between checks.
    const int frequency = settingAppCheckFrequency();
    if (frequency == 0)
        return;
    const qint64 last = static_cast<qint64>(settingLastAppCheck());
    // qAbs also counts a last check in the future by its distance. Example: last check 8 days ago
    // with frequency 2 gives 691,200,000 / 86,400,000 = 8 >= 7, so a check runs.
    const qint64 days = qAbs(QDateTime::currentMSecsSinceEpoch() - last) / kMillisecondsPerDay;
    if ((frequency == 1 && days >= 1) || (frequency == 2 && days >= 7) || (frequency == 3 && days >= 30))
        widgetAbout->checkForUpdates(false);
}

void Drevik3::expandItem(QTreeWidgetItem* item, int)
{
    item->setExpanded(!item->isExpanded());
}

void Drevik3::switchToTab()
{
    // Null when no item is current, e.g. while the tree is being cleared.
    QTreeWidgetItem* item = ui->treeWidgetNav->currentItem();
    if (!item)
        return;
    switchToTab(static_cast<TabIndex>(item->data(0, Qt::UserRole).toInt()));
}

void Drevik3::switchToTab(TabIndex tab)
{
    // Setting the current item emits itemSelectionChanged when the selection changes, which comes
    // back here through switchToTab(); the second pass finds the item already current and stops
    // there.
    ui->treeWidgetNav->setCurrentItem(findNavItem(tab, ui->treeWidgetNav->invisibleRootItem()));
    // Administration has only a label in the stack, so selecting it leaves the previous page
    // showing.
    if (tab != TabAdministration)
        ui->stackedWidget->setCurrentIndex(tab);
    refreshTab(tab);
    // The info frame is shown only for the four device pages, Drive through Firmware.
    ui->frameInfo->setVisible(tab >= TabDrive && tab <= TabFirmware);
}

void Drevik3::switchToFirmware()
{
    switchToTab(TabFirmware);
}

void Drevik3::refreshAllTabs()
{
    refresh(true);
}

void Drevik3::refresh(bool allTabs)
{
    // TabDrive to TabAbout covers every tab number, so every page is refreshed; Administration and
    // About do nothing in refreshTab.
    if (allTabs) {
        for (int tab = TabDrive; tab <= TabAbout; ++tab)
            refreshTab(static_cast<TabIndex>(tab));
        return;
    }
    QTreeWidgetItem* item = ui->treeWidgetNav->currentItem();
    if (!item)
        return;
    const auto tab = static_cast<TabIndex>(item->data(0, Qt::UserRole).toInt());
    // On Administration a refresh toggles its expansion instead; the blocker keeps the tree's
    // signals from firing meanwhile.
    if (tab == TabAdministration) {
        const QSignalBlocker blocker(ui->treeWidgetNav);
        item->setExpanded(!item->isExpanded());
    } else {
        refreshTab(tab);
    }
}

void Drevik3::refresh()
{
    refresh(false);
}

void Drevik3::refreshTab(TabIndex tab)
{
    // While the list is being rebuilt it has no entry, which means no device.
    const int data = ui->comboDeviceList->currentIndex() < 0 ? -1 : ui->comboDeviceList->currentData().toInt();
    // Example: with the "No devices found." entry selected, data is -1 and the page receives a
    // null device.
    currentDevice = data == -1 ? nullptr : deviceManager->GetDevicePtr(data);
    // Events that pages log from here on are written under the selected device.
    if (currentDevice)
        activityLog.setCurrentDevice(currentDevice->dock.productId, fieldText(currentDevice->dock.name),
                                     fieldText(currentDevice->dock.serialNumber));
    // The age in the timestamp is recomputed on every refresh, not only after a scan.
    updateTimestamp();

    switch (tab) {
    case TabDrive:
        widgetDrive->refresh(currentDevice);
        break;
    case TabProduct:
        widgetProduct->refresh(currentDevice);
        break;
    case TabHpaDco:
        widgetHpaDco->refresh(currentDevice);
        break;
    case TabFirmware:
        widgetFirmware->refresh(currentDevice);
        break;
    case TabSettings:
        widgetSettings->refresh();
        break;
    case TabLog:
        widgetLog->refresh();
        break;
    // Administration and About have nothing to reload.
    case TabAdministration:
    case TabAbout:
        break;
    }
}

void Drevik3::saveInfoToFile()
{
    // Any report type setting other than 1 means HTML (0).
    const int type = settingReportType() == 1 ? 1 : 0;
    // The preselected filter and the suggested file name follow the setting.
    QString selectedFilter = type == 0 ? QStringLiteral("HTML File (*.html)") : QStringLiteral("Text File (*.txt)");
    const QString suggested = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                              QDir::separator() + QStringLiteral("New Device Report") +
                              (type == 0 ? QStringLiteral(".html") : QStringLiteral(".txt"));
    const QString fileName =
        Dialogs::getSaveFileName(this, QStringLiteral("Save Device Information"), suggested,
                                 QStringLiteral("HTML File (*.html);;Text File (*.txt)"), &selectedFilter);
    // An empty name ends here without writing anything.
    if (fileName.isEmpty())
        return;

    // Case-sensitive on purpose: the name decides, the setting only chose what the dialog proposed.
    const int format = fileName.endsWith(QStringLiteral(".html"), Qt::CaseSensitive) ? 0 : 1;
    // The report is made from a copy of the device at the selected entry's index.
    Device copy = deviceManager->GetDevice(ui->comboDeviceList->currentData().toInt());
    if (!saveReport(format, fileName, &copy, deviceManager->GetLastScan()))
        Dialogs::critical(this, QStringLiteral("Failed to save log"),
                          QStringLiteral("Unable to save file. If the file is open in another app, please close "
                                         "it before saving."),
                          QMessageBox::Ok);
}

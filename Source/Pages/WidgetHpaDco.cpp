/*
 * Lets the user view or change a device's HPA/DCO mode through four radio buttons that map in
 * order to modes 0 to 3. `refresh` resets the page, then `showDevice` uses the capability rules
 * and the drive state to choose between a message only, a read-only view and an editable view.
 * `detectChanges` enables Save only while the selection differs from `deviceMode`. `saveHpaDco`
 * gets a manager for the shown device, runs `SaveHpaDco` on a worker thread with a progress
 * dialog, and `saveComplete` reports the result and logs it.
 */
#include "WidgetHpaDco.h"

#include <ActivityLog.h>
#include <CapabilityRules.h>
#include <DeviceIoManager.h>
#include <Dialogs.h>
#include <FieldText.h>
#include <OxDeviceMgrWorker.h>
#include <PageThread.h>
#include <ProgressUpload.h>

WidgetHpaDco::WidgetHpaDco(ActivityLog* log, QWidget* parent)
    : QWidget(parent)
    , activityLog(log)
{
    ui.setupUi(this);
    ui.title->setText(QStringLiteral("HPA/DCO Behavior"));
    ui.message->setObjectName(QStringLiteral("message"));

    connect(ui.buttonSave, &QPushButton::clicked, this, &WidgetHpaDco::saveHpaDco);
    // Any radio click rechecks whether the selection differs from the device's mode.
    for (QRadioButton* radio : {ui.radioLeaveInPlace, ui.radioTempBypassHpa, ui.radioPermUnideHpa, ui.radioPermUnhideHpaDco})
        connect(radio, &QRadioButton::clicked, this, &WidgetHpaDco::detectChanges);
}

void WidgetHpaDco::refresh(const Device* dev)
{
    showNoDevice();
    if (dev) {
        deviceMode = dev->dock.hpaDcoMode;
        showDevice(*dev);
    }
}

void WidgetHpaDco::showNoDevice()
{
    // -1 means no device mode is known and no save is under way.
    deviceMode = savingMode = -1;
    ui.buttonSave->setEnabled(false);
    ui.frameHpaDco->hide();
    setMessage(QStringLiteral(
        "<p>Connect a Quarn device via USB 2.0 to modify HPA/DCO behavior.</p><p><b><u>USB 2.0 without drives</u></b><br>"
        "HPA/DCO behavior can be <u>modified</u>.</p><p><b><u>Any connection with drives</u></b><br>HPA/DCO behavior "
        "can be <u>viewed</u>, depending on firmware version.<br>Connect the product without drives to modify HPA/DCO "
        "behavior.</p>"));
    ui.saveStatus->setText(QStringLiteral(" "));
}

void WidgetHpaDco::showDevice(const Device& dev)
{
    shownDevice = dev;
    ui.frameHpaDco->hide();
    const int productId = dev.dock.productId;
    const QString name = fieldText(dev.dock.name);
    // The checks run in order: LCD selection, then support, then whether a drive is attached. The
    // first one that applies ends the method with its message.
    if (selectsHpaDcoOnLcd(productId, name)) {
        setMessage(QStringLiteral("Select HPA/DCO action from LCD screen when such areas are detected."));
        return;
    }
    if (!supportsHpaDco(productId, name, fieldText(dev.dock.firmwareVersion))) {
        setMessage(QStringLiteral("This device does not support HPA/DCO handling."));
        return;
    }
    // An empty text hides the message label.
    setMessage(QString());
    bool viewOnly = false;
    if (dev.driveInfo.valid) {
        // With a drive attached, buffer version below 4 shows only a message; 4 or higher shows
        // the mode read-only.
        if (dev.dock.bufferVersion < 4) {
            setMessage(QStringLiteral("To view or modify HPA/DCO behavior, remove the drive and rescan."));
            return;
        }
        setMessage(QStringLiteral("To modify HPA/DCO behavior, remove the drive and rescan."));
        viewOnly = true;
    }
    // Mode 0 and any value outside 1 to 3 select "leave in place".
    setSelectedMode(dev.dock.hpaDcoMode);
    for (QRadioButton* radio : {ui.radioLeaveInPlace, ui.radioTempBypassHpa, ui.radioPermUnideHpa, ui.radioPermUnhideHpaDco})
        radio->setEnabled(!viewOnly);
    // View-only hides Save instead of disabling it.
    ui.buttonSave->setVisible(!viewOnly);
    ui.frameHpaDco->show();
}

void WidgetHpaDco::setMessage(QString text)
{
    ui.message->setVisible(!text.isEmpty());
    ui.message->setText(text);
}

int WidgetHpaDco::selectedMode()
{
    const QRadioButton* const radios[] = {ui.radioLeaveInPlace, ui.radioTempBypassHpa, ui.radioPermUnideHpa,
                                          ui.radioPermUnhideHpaDco};
    // The index in this array is the mode number; -1 when no radio is checked.
    for (int mode = 0; mode < 4; ++mode)
        if (radios[mode]->isChecked())
            return mode;
    return -1;
}

void WidgetHpaDco::setSelectedMode(int mode)
{
    switch (mode) {
    case 1: ui.radioTempBypassHpa->setChecked(true); break;
    case 2: ui.radioPermUnideHpa->setChecked(true); break;
    case 3: ui.radioPermUnhideHpaDco->setChecked(true); break;
    default: ui.radioLeaveInPlace->setChecked(true); break;
    }
}

void WidgetHpaDco::detectChanges()
{
    // For example, with the device in mode 2, picking the second radio (mode 1) enables Save;
    // picking mode 2 again clears the note.
    const bool changed = selectedMode() != deviceMode;
    ui.saveStatus->setText(changed ? QStringLiteral("Changes not yet saved.") : QStringLiteral(" "));
    ui.buttonSave->setEnabled(changed);
}

void WidgetHpaDco::saveHpaDco()
{
    QString error;
    OxDeviceMgr* manager = DeviceIoManager::GetOxDeviceMgr(shownDevice, &error);
    // A non-empty error string aborts before any thread or dialog is made.
    if (!error.isEmpty()) {
        Dialogs::critical(this, QStringLiteral("Error"), error, QMessageBox::Ok);
        return;
    }

    auto* progress = new ProgressUpload(true);
    auto* worker = new OxDeviceMgrWorker(manager);
    PageThread save(worker, progress);
    connect(worker, &OxDeviceMgrWorker::SaveHpaDcoDone, this, qOverload<>(&WidgetHpaDco::saveComplete));
    connect(worker, &OxDeviceMgrWorker::Error, this, qOverload<QString>(&WidgetHpaDco::saveComplete));
    save.quitOn(SIGNAL(SaveHpaDcoDone()));
    save.quitOn(SIGNAL(Error(QString)));
    save.releaseOnFinished();
    // The `PageThread` object is local, so the thread, worker and dialog pointers are kept in
    // members past this call.
    saveThread = save.thread;
    saveWorker = worker;
    saveProgress = progress;

    save.start();
    progress->setLabelText(QStringLiteral("Saving HPA/DCO settings..."));
    // Recorded before the request so `saveComplete` can log the change from `deviceMode` to this
    // mode.
    savingMode = selectedMode();
    save.invoke("SaveHpaDco", savingMode);
}

void WidgetHpaDco::saveComplete(QString error)
{
    // An empty string means success; the no-argument overload passes one.
    if (error.isEmpty()) {
        if (activityLog)
            activityLog->logHpaDcoChange(deviceMode, savingMode);
        Dialogs::information(this, QStringLiteral("Save Successful"), QStringLiteral("HPA/DCO settings were saved."),
                             QMessageBox::Ok);
    } else {
        Dialogs::critical(this, QStringLiteral("Save Failed"), error, QMessageBox::Ok);
    }
    // The status line shows the result without re-reading the device.
    ui.saveStatus->setText(error.isEmpty() ? QStringLiteral("Changes saved to device.") : QStringLiteral("Save failed."));
}

void WidgetHpaDco::saveComplete() { saveComplete(QString()); }

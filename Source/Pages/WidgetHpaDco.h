// The HPA/DCO Behavior page: shows a dock's HPA/DCO behaviour and saves a new one to the device.
#pragma once

#include "ui_WidgetHpaDco.h"

#include <Device.h>

#include <QPointer>
#include <QString>
#include <QThread>
#include <QWidget>

class ActivityLog;
class OxDeviceMgrWorker;
class ProgressUpload;

class WidgetHpaDco : public QWidget {
    Q_OBJECT

public:
    /// `log` is owned by the caller and outlives the page.
    WidgetHpaDco(ActivityLog* log, QWidget* parent = nullptr);

    /// Shows `dev` (may be null); every call sets the whole visible state anew.
    void refresh(const Device* dev);

public slots:
    void saveHpaDco();
    /// The save ended; an empty `error` means it was written.
    void saveComplete(QString error);
    void saveComplete();
    void detectChanges();

private:
    Ui_WidgetHpaDco ui;

    void showNoDevice();
    void showDevice(const Device& dev);
    void setMessage(QString text);
    int selectedMode();
    void setSelectedMode(int mode);

    /// The device last shown; the save acts on this copy.
    Device shownDevice;
    ActivityLog* activityLog;
    // The last save's objects; they release themselves when its thread finishes.
    QPointer<QThread> saveThread;
    QPointer<OxDeviceMgrWorker> saveWorker;
    QPointer<ProgressUpload> saveProgress;
    /// The mode sent by the last save; -1 after every refresh.
    int savingMode = -1;
    /// The device's mode as the last refresh read it; -1 without a device.
    int deviceMode = -1;
};

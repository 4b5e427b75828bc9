// The Drive page: identification, capacity table and status of the drive behind the selected device.
#pragma once

#include "ui_WidgetDrive.h"

#include <Device.h>

#include <QWidget>

class WidgetDrive : public QWidget {
    Q_OBJECT

public:
    explicit WidgetDrive(QWidget* parent = nullptr);

public slots:
    /// Shows `dev` (may be null); every call sets the whole visible state anew.
    void refresh(const Device* dev);

private:
    Ui_WidgetDrive ui;

    void showMessage(const Device* dev);
    void updateDetails();
    void updateCapacity();
    void updateStatus();

    /// The device last shown with a drive; read only within the `refresh` call that set it.
    const Device* shownDevice = nullptr;
};

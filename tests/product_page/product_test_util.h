// What the Product page tests share: devices built from a few fields, and the page's widgets by name.
#pragma once

#include "ActivityLog.h"
#include "Device.h"
#include "FieldText.h"
#include "ProgressUpload.h"
#include "WidgetProduct.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

/// A dock with a drive on volume E: of disk 3, as a scan of a product-information block gives it.
inline Device dockDevice()
{
    Device device;
    device.busType = 7;
    device.dock.isQuarnDevice = true;
    device.dock.bufferVersion = 4;
    device.dock.productId = 31;
    setFieldText(device.dock.name, "Corran 4 SAS");
    setFieldText(device.dock.vendorName, "Quarn");
    setFieldText(device.dock.serialNumber, "QC-0001");
    setFieldText(device.dock.firmwareVersion, "f_10_0007");
    device.dock.usbVendorId = 0x2F5A;
    device.dock.fireWireVendorId = 0x00A51C;
    device.dock.chipIdLo = 0x0012ABCD;
    device.dock.readWriteMode = 1;
    device.driveInfo.valid = true;
    device.driveInfo.drive.valid = true;
    device.driveInfo.drive.diskNumber = 3;
    device.driveInfo.drive.volumeCount = 1;
    device.driveInfo.drive.volumes[0].letter = 'E';
    return device;
}

/// A USB write-blocker unit on disk 5 with volume K:.
inline Device tambletDevice()
{
    Device device = dockDevice();
    device.isUsbTamblet = true;
    device.dock.bufferVersion = -1;
    device.dock.productId = 86;
    setFieldText(device.dock.name, "USB Tamblet");
    setFieldText(device.dock.serialNumber, "TB2-000042");
    device.driveInfo.drive.diskNumber = 5;
    device.driveInfo.drive.volumes[0].letter = 'K';
    return device;
}

/// The progress dialog of an operation while it stands.
inline ProgressUpload* shownProgress()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<ProgressUpload*>(window))
            return dialog;
    }
    return nullptr;
}

/// A page over a temporary log.sqlite and a temporary settings file.
class ProductPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path() + "/user");
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir.path() + "/system");
        log = std::make_unique<ActivityLog>(dir.filePath("log.sqlite"));
        page = std::make_unique<WidgetProduct>(log.get());
    }

    /// Records `device` in the log and makes it the current device, as the main window does.
    void logAsCurrent(const Device& device)
    {
        const int productId = device.dock.productId;
        log->addDevice(productId, fieldText(device.dock.name), fieldText(device.dock.serialNumber),
                       fieldText(device.dock.firmwareVersion));
        log->setCurrentDevice(productId, fieldText(device.dock.name), fieldText(device.dock.serialNumber));
    }

    /// The main window's order: the device is recorded and current, then the page shows it.
    void showLogged(Device& device)
    {
        logAsCurrent(device);
        page->refresh(&device);
    }

    QStringList logLines()
    {
        QStringList lines;
        log->entries(lines, -1);
        return lines;
    }

    QLabel* label(const char* name) { return page->findChild<QLabel*>(name); }
    QPushButton* button(const char* name) { return page->findChild<QPushButton*>(name); }
    QWidget* widget(const char* name) { return page->findChild<QWidget*>(name); }
    bool shown(const char* name) { return widget(name)->isVisibleTo(page.get()); }

    QTemporaryDir dir;
    std::unique_ptr<ActivityLog> log;
    std::unique_ptr<WidgetProduct> page;
};

// What the main-window tests share: a fresh user and program folder per test, and waits on the scan.
#pragma once

#include <DeviceIoManager.h>
#include <Drevik3.h>
#include <ProgressUpload.h>
#include <Settings.h>
#include <StartUp.h>

#include <zmplatform/simulation.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "../core/qt_print.h"

#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

/// The window's scan manager, for tests that look at or shape the scan's lists, and its scan dialog.
struct Drevik3Internals {
    static DeviceIoManager* manager(Drevik3& window) { return window.deviceManager; }
    static ProgressUpload* scanDialog(Drevik3& window) { return window.scanProgress; }
    static const Device* currentDevice(Drevik3& window) { return window.currentDevice; }
    static const QList<DeviceSnapshot>* snapshots(Drevik3& window) { return window.currentSnapshots; }
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(user.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user.path());
        bool no = false;
        setSettingsWarn(&no, nullptr, nullptr, nullptr);
        QFile::remove(logPath());
        zmsim::loadEmptyMachine();
        setApplicationIdentity(*qApp);
    }

    void TearDown() override
    {
        closeWindow();
        // Boxes of a failed test must not stay behind for the next one.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && !qobject_cast<ProgressUpload*>(widget))
                widget->close();
    }

    static QString logPath() { return QCoreApplication::applicationDirPath() + "/log.sqlite"; }

    /// Loads a machine file of machines/test or of this folder's machines.
    static void loadMachine(const QString& path)
    {
        const std::string error = zmsim::loadMachineFile(path.toStdString());
        ASSERT_EQ(error, "") << qPrintable(path);
    }

    /// Builds the window (its first scan starts) and waits for that scan.
    void open()
    {
        window = std::make_unique<Drevik3>();
        ASSERT_TRUE(waitForScan());
    }

    /// The scan's busy dialog of the open window. The window leaves its dialog alive to the end of the
    /// process, so a search among all top-level widgets could find one of an earlier window.
    ProgressUpload* scanDialog() { return window ? Drevik3Internals::scanDialog(*window) : nullptr; }

    /// Waits until the scan that is running has been taken in by the window.
    ::testing::AssertionResult waitForScan()
    {
        return waitUntil(
            [this] {
                ProgressUpload* dialog = scanDialog();
                return dialog && !dialog->isVisible();
            },
            "the window taking in its scan (the scan dialog hidden)");
    }

    /// Destroys the window once its scan is taken in, with the scan dialog that the window leaves behind:
    /// a window gone mid-scan would leave its dialog up and its scan running into the next window's.
    void closeWindow()
    {
        if (!window)
            return;
        EXPECT_TRUE(waitForScan());
        std::unique_ptr<ProgressUpload> dialog(scanDialog());
        window.reset();
    }

    void rescan()
    {
        QMetaObject::invokeMethod(window.get(), "rescan");
        ASSERT_TRUE(waitForScan());
    }

    template <typename T>
    T* child(const char* name)
    {
        T* found = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QComboBox* devices() { return child<QComboBox>("comboDeviceList"); }
    QStackedWidget* stack() { return child<QStackedWidget>("stackedWidget"); }
    QTreeWidget* tree() { return child<QTreeWidget>("treeWidgetNav"); }
    QString timestamp() { return child<QLabel>("timestamp")->text(); }

    QStringList deviceTexts()
    {
        QStringList texts;
        for (int i = 0; i < devices()->count(); ++i)
            texts << devices()->itemText(i);
        return texts;
    }

    QTemporaryDir user;
    std::unique_ptr<Drevik3> window;
};


/// A machine of one USB dock (Corran 4 SAS) with a drive and two volumes, E: "EVIDENCE" and G: unnamed.
inline std::string oneDockMachine(const std::string& dockSerial, const std::string& driveModel,
                                  const std::string& driveSerial)
{
    return R"({ "volumes": [
        { "letter": "E", "type": "fixed", "disks": [1], "label": "EVIDENCE", "totalBytes": 400085811200, "freeBytes": 1000 },
        { "letter": "G", "type": "fixed", "disks": [1], "label": "", "totalBytes": 100021452800, "freeBytes": 1000 } ],
      "disks": [ { "number": 1, "busType": 7,
        "identify": { "model": ")" + driveModel + R"(", "serial": ")" + driveSerial + R"(", "firmware": "1.0", "sectors": 976773168 },
        "productInfo": { "version": 4, "product": "ZM031", "name": "Corran 4 SAS", "vendor": "Quarn",
          "usbVendorId": 12122, "usbProductId": 49, "serial": ")" + dockSerial + R"(", "firmware": "f_10_0012",
          "maxSectors": 976773168, "visibleSectors": 976773168, "dcoBoundary": 976773167 } } ] })";
}

inline void loadMachineText(const std::string& json)
{
    const std::string error = zmsim::loadMachineText(json);
    ASSERT_EQ(error, "");
}

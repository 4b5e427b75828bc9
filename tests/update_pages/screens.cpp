// update_pages_screens FOLDER: saves pictures of the Firmware page, the About page and the update window
// in their main states, for a person to look at (run under xvfb-run). Not a test.
#include "QProgressIndicator.h"
#include "WidgetAbout.h"
#include "WidgetFirmware.h"
#include "WindowUpdate.h"

#include "page_test_util.h"

#include <Device.h>
#include <DialogScript.h>
#include <FieldText.h>
#include <WaitUntil.h>

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Set once in main from the command line, before any picture is saved.
QString folder;

void save(QWidget& widget, const char* name)
{
    // Shown before grab so the widget has its layout and size; a failed save is reported and the
    // remaining pictures are still taken.
    widget.show();
    const QString path = folder + "/" + name + ".png";
    if (!widget.grab().save(path))
        std::fprintf(stderr, "could not save %s\n", qPrintable(path));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Arguments are checked after QApplication is made, because its constructor removes Qt's own
    // options from argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: update_pages_screens FOLDER\n");
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir settings;
    // Settings go to a temporary directory, and sync writes the endpoint and flag to disk before
    // any page is created.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QSettings store(QSettings::IniFormat, QSettings::UserScope, "Quarn", "Drevik");
    LoopbackHttp server;
    server.route("/services/soap.php", {"200 OK",
                                        firmwarePreviewReply("FW_1.06.0002.bin", "Release", 190464,
                                                             "Faster copies.\nFixes the LCD on hot plug."),
                                        "text/xml; charset=utf-8"});
    // This download is slow only because the server is held while it runs.
    server.route("/slow.deb", {"200 OK", "x"});
    store.setValue("endpoints/firmwareService", server.url("/services/soap.php"));
    store.setValue("warn/check", false);
    store.sync();
    DialogScript script;

    WidgetFirmware firmware(nullptr);
    firmware.resize(480, 520);
    save(firmware, "firmware-no-device");
    Device device;
    setFieldText(device.dock.name, "Quarn Dovra 3 (USB 3.0)");
    setFieldText(device.dock.firmwareVersion, "1.05.0001");
    setFieldText(device.dock.chipModel, "944SE");
    device.dock.productId = 22;
    firmware.refresh(&device);
    save(firmware, "firmware-device");
    // Holding the server keeps the check in progress: once its request is recorded the busy page
    // is grabbed, then release lets it finish.
    server.hold();
    firmware.findChild<QPushButton*>("buttonCheck")->click();
    waitUntil([&] { return !server.requestLines().empty(); }, "the check's request at the server", 30000);
    save(firmware, "firmware-checking");
    server.release();
    // The check button being enabled again marks the end of the check.
    waitUntil([&] { return firmware.findChild<QPushButton*>("buttonCheck")->isEnabled(); }, "the end of the check",
              30000);
    save(firmware, "firmware-update");

    // The hold stays on through the About page and the download, so the downloading picture is
    // taken while the download's request waits.
    server.hold();
    WidgetAbout about;
    about.resize(480, 420);
    save(about, "about");

    app::AppUpdateInfo info;
    info.versionIndex = 30;
    info.currentApp.available = true;
    info.currentApp.versionString = "3.1.0.0";
    info.currentApp.description = "A newer Drevik with a faster scan and a clearer device report.";
    info.currentApp.fileSize = 5242880;
    info.currentApp.fileName = "Drevik-3.1.0.0.deb";
    info.currentApp.url = server.url("/slow.deb").toStdString();
    info.currentApp.changeLog = "- Faster scan\n- Clearer device report\n- Fixes";
    info.currentUserManual.available = true;
    info.currentUserManual.url = "http://x/manual.pdf";
    WindowUpdate window(info);
    save(window, "update-window");
    QTemporaryDir downloads;
    // The save dialog opened by the download button is answered with this path inside a temporary
    // folder.
    script.file(downloads.filePath("Drevik-3.1.0.0.deb"));
    window.findChild<QPushButton*>("download")->click();
    waitUntil([&] { return !server.requestLines().empty(); }, "the download's request at the server", 30000);
    save(window, "update-window-downloading");
    server.release();
    // Waits until the window has judged the download before grabbing its final state.
    waitUntil([&] { return !window.isDownloading(); }, "the end of the download", 30000);
    save(window, "update-window-done");

    QProgressIndicator indicator;
    indicator.resize(100, 100);
    indicator.setColor(QColor("#00A0E2"));
    // Displayed when stopped, so a still picture shows the capsules without running the animation.
    indicator.setDisplayedWhenStopped(true);
    save(indicator, "indicator-100");
    return 0;
}

// Draws the Drive and HPA/DCO Behavior pages for a few devices into PNG files, with the program's style
// sheet, so a person can look at them. Run under xvfb-run: device_pages_a_shots <folder>.
#include "DeviceFixtures.h"

#include <WidgetDrive.h>
#include <WidgetHpaDco.h>

#include <QApplication>
#include <QFile>

using namespace fixtures;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Without an output folder, the program exits with code 2 before drawing anything.
    if (argc < 2)
        return 2;
    QFile css(QStringLiteral(":/Drevik3/style.css"));
    // If the style sheet resource is missing, the default style is used and the program carries
    // on.
    if (css.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(css.readAll()));
    const QString folder = argv[1];

    // A fixed size keeps the images comparable, and processEvents lets showing and layout finish
    // before grab renders the page.
    const auto shoot = [&](QWidget& page, const char* name) {
        page.resize(720, 560);
        page.show();
        app.processEvents();
        page.grab().save(folder + "/" + name + ".png");
    };

    Device dock = dockWithDrive();
    // The HPA size is unknown while DCO is known, so the HPA LED row is drawn next to the real
    // rows.
    setCapacity(dock, 1000, 900, -1, 50);
    Device tamblet = tambletWithVolumes("");
    Device noStatus = dockWithDrive();
    // Every status value is set to -1 for the drive_warming_up shot.
    noStatus.driveInfo.temperature[0] = noStatus.driveInfo.health[0] = -1;
    noStatus.driveInfo.startsStops = noStatus.driveInfo.powerCycles = noStatus.driveInfo.badSectors = -1;
    {
        // One page is refreshed in turn, so each shot also shows the state a refresh leaves after
        // the previous record.
        WidgetDrive page;
        shoot(page, "drive_none");
        page.refresh(&dock);
        shoot(page, "drive_dock");
        page.refresh(&tamblet);
        shoot(page, "drive_tamblet");
        page.refresh(&noStatus);
        shoot(page, "drive_warming_up");
    }
    Device editable;
    setProduct(editable, 23, "Harbour Dock", "HD-000777", "f_10_0003");
    editable.dock.hpaDcoMode = 2;
    // A copy of the editable record that adds a valid scan and a buffer version, used for the
    // view-only shot.
    Device viewOnly = editable;
    viewOnly.driveInfo.valid = true;
    viewOnly.dock.bufferVersion = 4;
    {
        WidgetHpaDco page(nullptr);
        // The first shot is drawn with no device.
        page.refresh(nullptr);
        shoot(page, "hpadco_none");
        page.refresh(&editable);
        shoot(page, "hpadco_editable");
        page.refresh(&viewOnly);
        shoot(page, "hpadco_view_only");
    }
    return 0;
}

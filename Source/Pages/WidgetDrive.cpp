/*
 * Fills the Drive page from a Device. When the device has valid drive info, `refresh` stores it in
 * `shownDevice` and then runs the details, capacity and status steps, all of which read that
 * member. Otherwise `showMessage` hides all three groups and puts a notice in the subtitle label.
 * `rename` switches that label between the "subtitle" and "message" object names, so the style
 * sheet styles it for its current role. Capacity figures come from `driveCapacityBreakdown`, with
 * `kUnknown` marking any figure it does not give.
 */
#include "WidgetDrive.h"
#include "PageMarkup.h"

#include <DriveCapacity.h>
#include <DriveReadings.h>
#include <FieldText.h>

#include <QApplication>
#include <QEvent>
#include <QStyle>

namespace {

// All-ones marker. The five capacity outputs start at this value, so any output the breakdown call
// does not set still reads as unknown.
constexpr quint64 kUnknown = ~quint64(0);


/// Gives `label` an object name and has the style sheet's rules for that name follow.
void rename(QLabel* label, const char* name)
{
    label->setObjectName(QLatin1String(name));
    label->style()->unpolish(label);
    label->style()->polish(label);
    // Polishing alone keeps the old padding: the frame takes its margins only on a style change.
    QEvent styleChange(QEvent::StyleChange);
    QApplication::sendEvent(label, &styleChange);
}

// -1 is the status functions' marker for a value they could not read.
QString numberOrUnavailable(qint32 value) { return value == -1 ? unavailableMarkup() : QString::number(value); }

} // namespace

WidgetDrive::WidgetDrive(QWidget* parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    // Drive texts are outside input: never read as markup.
    for (QLabel* value : {ui.manufacturer, ui.model, ui.serial, ui.fwRev})
        value->setTextFormat(Qt::PlainText);
    // Volumes are either the Unavailable markup or escaped lines joined with <br>, so this label
    // must read markup.
    ui.volumes->setTextFormat(Qt::RichText);
    ui.title->setText(QStringLiteral("Drive"));
    // The page starts with the generic no-device text and all three groups hidden.
    showMessage(nullptr);
}

void WidgetDrive::refresh(const Device* dev)
{
    // A device without valid drive info still reaches `showMessage`, which then picks the
    // device-specific text.
    if (dev && dev->driveInfo.valid) {
        shownDevice = dev;
        ui.subtitle->hide();
        // Restores the subtitle style after an earlier `showMessage` named the label "message".
        rename(ui.subtitle, "subtitle");
        updateDetails();
        updateCapacity();
        updateStatus();
    } else {
        showMessage(dev);
    }
}

void WidgetDrive::showMessage(const Device* dev)
{
    ui.groupCapacity->hide();
    ui.groupStatus->hide();
    ui.groupDetails->hide();
    ui.title->setText(QStringLiteral("Drive"));
    // A null device, or one that is not a Quarn device, gets the generic text.
    const QString text = dev && dev->dock.isQuarnDevice
        ? QStringLiteral("<p>Could not find a drive connected to the device.</p><p>Make sure that the drive is formatted "
                         "and mounted successfully with a drive letter before rescanning.</p>")
        : QStringLiteral("<p>No Quarn products with drives could be found.<p><p>Connect a drive to a Quarn product to "
                         "view drive information.</p>");
    ui.subtitle->show();
    ui.subtitle->setText(text);
    rename(ui.subtitle, "message");
}

void WidgetDrive::updateDetails()
{
    const DriveElt& drive = shownDevice->driveInfo.drive;
    ui.groupDetails->show();
    ui.manufacturer->setText(fieldText(drive.vendor));
    ui.model->setText(fieldText(drive.model));
    ui.serial->setText(fieldText(drive.serialNumber));
    ui.fwRev->setText(fieldText(drive.firmwareRevision));
    ui.modelTitle->setText(shownDevice->isUsbTamblet ? QStringLiteral("Product:") : QStringLiteral("Model:"));

    const QStringList lines = volumeLines(drive);
    // The list shares its label with the unavailable markup, so the volume labels are escaped.
    ui.volumes->setText(lines.isEmpty() ? unavailableMarkup() : lines.join(QLatin1Char('\n')).toHtmlEscaped().replace('\n', "<br>"));
    // Only a count of exactly 1 drops the "s"; 0 and 2 both read "Mounted Volumes:".
    ui.volumesTitle->setText(
        QStringLiteral("Mounted Volume%1:").arg(drive.volumeCount == 1 ? QString() : QStringLiteral("s")));
}

void WidgetDrive::updateCapacity()
{
    ui.groupCapacity->show();
    quint64 max = kUnknown, visible = kUnknown, hpa = kUnknown, dco = kUnknown, unused = kUnknown;
    // If the breakdown leaves this at 0, every known byte count shows 0.
    qint32 sectorSize = 0;
    driveCapacityBreakdown(&shownDevice->driveInfo, &max, &visible, &hpa, &dco, &unused, &sectorSize);

    const bool tamblet = shownDevice->isUsbTamblet;
    struct Row {
        QLabel* title;
        QLabel* sectors;
        QLabel* bytes;
        QLabel* percent;
        quint64 size;
        bool shown;
        bool withPercent;
    };
    // The max row never shows a percent. HPA and DCO rows are hidden on a USB tamblet or when
    // their size is unknown. The unused row is hidden when its size is unknown or 0.
    const Row rows[] = {
        {ui.capacityMaxTitle, ui.capacityMaxSectors, ui.capacityMaxBytes, ui.capacityMaxPercent, max, true, false},
        {ui.capacityVisibleTitle, ui.capacityVisibleSectors, ui.capacityVisibleBytes, ui.capacityVisiblePercent,
         visible, true, true},
        {ui.hpaTitle, ui.hpaSectors, ui.hpaBytes, ui.hpaPercent, hpa, !tamblet && hpa != kUnknown, true},
        {ui.dcoTitle, ui.dcoSectors, ui.dcoBytes, ui.dcoPercent, dco, !tamblet && dco != kUnknown, true},
        {ui.capacityUnusedTitle, ui.capacityUnusedSectors, ui.capacityUnusedBytes, ui.capacityUnusedPercent, unused,
         unused != kUnknown && unused != 0, true},
    };
    for (const Row& row : rows) {
        for (QLabel* cell : {row.title, row.sectors, row.bytes, row.percent})
            cell->setVisible(row.shown);
        const bool known = row.size != kUnknown;
        row.sectors->setText(known ? QString::number(row.size) : QStringLiteral("---"));
        // Sectors times sector size. For example, 1000 sectors of 512 bytes shows 512000.
        row.bytes->setText(known ? QString::number(row.size * quint64(qint64(sectorSize))) : QStringLiteral("---"));
        int percent = 0;
        // The percent is taken against `max`; when `capacityPercent` returns false the cell shows
        // "---".
        row.percent->setText(row.withPercent && capacityPercent(row.size, max, &percent) ? QStringLiteral("%1%").arg(percent)
                                                                                        : QStringLiteral("---"));
    }
    // On a non-tamblet device these labels appear exactly when the matching row above was hidden
    // for an unknown size. On a tamblet both stay hidden.
    const bool hpaLed = !tamblet && hpa == kUnknown;
    const bool dcoLed = !tamblet && dco == kUnknown;
    ui.hpaNoSizeTitle->setVisible(hpaLed);
    ui.hpaNoSize->setVisible(hpaLed);
    ui.dcoNoSizeTitle->setVisible(dcoLed);
    ui.dcoNoSize->setVisible(dcoLed);

    ui.sectorSize->setText(QStringLiteral("1 sector = %1 bytes").arg(sectorSize));
}

void WidgetDrive::updateStatus()
{
    // A tamblet gets no status group at all, so none of its labels are filled.
    ui.groupStatus->setVisible(!shownDevice->isUsbTamblet);
    if (shownDevice->isUsbTamblet)
        return;

    const auto [temperature, health, startsStops, powerCycles, badSectors] = driveStatusValues(shownDevice->driveInfo);

    // 0 shows "Healthy", 1 shows "Failing", and any other value shows Unavailable.
    ui.health->setText(health == 0 ? QStringLiteral("Healthy") : health == 1 ? QStringLiteral("Failing") : unavailableMarkup());

    // Only when all five values are -1 is the message shown in place of the values.
    const bool nothingKnown =
        health == -1 && temperature == -1 && startsStops == -1 && powerCycles == -1 && badSectors == -1;
    ui.statusMessage->setVisible(nothingKnown);
    ui.statusInfo->setVisible(!nothingKnown);
    if (nothingKnown) {
        // The hints are tried in order: buffer version 1 or higher, then bus type 11, then the
        // firmware hint.
        if (shownDevice->dock.bufferVersion >= 1)
            ui.statusMessage->setText(QStringLiteral("Drive is warming up...\nRescan in a few seconds."));
        else if (shownDevice->busType == 11)
            ui.statusMessage->setText(QStringLiteral("Try connecting over USB 2.0 for status information."));
        else
            ui.statusMessage->setText(
                QStringLiteral("Drive status information is unavailable. Check for firmware updates."));
        return;
    }
    // For example, 35 shows "35 °C".
    ui.temperature->setText(temperature == -1 ? unavailableMarkup()
                                              : QStringLiteral("%1 %2C").arg(temperature).arg(QChar(0x00B0)));
    ui.startsStops->setText(numberOrUnavailable(startsStops));
    ui.powerCycles->setText(numberOrUnavailable(powerCycles));
    ui.badSectors->setText(numberOrUnavailable(badSectors));
}

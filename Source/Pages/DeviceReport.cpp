/*
 * Builds a device report, the same content as an HTML page or as plain text, from a device's drive
 * and dock information. Each part starts from a template that pick() chooses for the format;
 * insertRow() first drops optional row templates (or nothing) into their markers, then fill()
 * substitutes every $(name) placeholder with a value that is escaped in the HTML form.
 * reportText() joins header, drive section, product section and footer in that order, and
 * saveReport() writes the joined text to a file as UTF-8. The section builders only read the
 * device; they keep no shared state.
 */
#include "DeviceReport.h"

#include <DriveCapacity.h>
#include <DriveReadings.h>
#include <FieldText.h>
#include <Settings.h>
#include <TambletWorker.h>

#include <QFile>
#include <QLocale>
#include <QStringList>

#include <utility>
#include <vector>

namespace {

// All bits set marks a count that is not known: every Capacity field starts at this value, so a
// count that driveCapacityBreakdown leaves unwritten shows as "---" in a cell or as "Unavailable"
// in a text line.
constexpr quint64 kUnknown = ~quint64(0);

// Rules of 69 characters that frame the text form's header, its section titles and its footer.
const QString kStarLine(69, QLatin1Char('*'));
const QString kDotLine(69, QLatin1Char('.'));

// Program and maker lines of the footer; reportFooter inserts them without escaping.
const char kProgramName[] = "Drevik - 3.0.0.4";
const char kMakerName[] = "Quarn, Inc.";
// The library's answer when a write-blocker unit delivered no digest.
const char kNoDigest[] = "00000000000000000000000000000000";

// Only ReportHtml selects HTML; every other value, not just ReportText, gives the plain-text form.
bool isHtml(int format) { return format == ReportHtml; }

// Returns one of two templates for the format; either may contain placeholders and optional-row
// markers.
const char* pick(int format, const char* html, const char* text) { return isHtml(format) ? html : text; }

/// Placeholders in fill order, each with its value as plain text.
using Values = std::vector<std::pair<const char*, QString>>;

/// Replaces each placeholder in turn, every occurrence. Values are outside input: the HTML form gets
/// them escaped so that a device text cannot bring markup into the page.
QString fill(int format, QString text, const Values& values)
{
    // A placeholder with no entry stays in the text as written, and an entry whose placeholder is
    // absent changes nothing; e.g. "Max = $(dr_max)" filled with {"dr_max", "5"} gives "Max = 5".
    for (const auto& [name, value] : values)
        text.replace(QStringLiteral("$(%1)").arg(QLatin1String(name)), isHtml(format) ? value.toHtmlEscaped() : value);
    return text;
}

/// Inserts a row template (or nothing) in place of an optional-row marker.
void insertRow(QString& text, const char* marker, const QString& row)
{
    // Rows are inserted unescaped and before fill(), so the placeholders they carry are filled in
    // the same pass as the rest of the template.
    text.replace(QStringLiteral("$(%1)").arg(QLatin1String(marker)), row);
}

// Stands in the given word for an empty value, e.g. an empty product name becomes "Unknown".
QString orWord(const QString& value, const char* word) { return value.isEmpty() ? QString::fromLatin1(word) : value; }

QString signedOrUnavailable(qint32 value)
{
    // Only -1 means unknown; any other value, negative ones included, is printed as a number.
    return value == -1 ? QStringLiteral("Unavailable") : QString::number(value);
}

// Uses the system locale's long form, so the same time reads differently on machines with
// different locale settings.
QString timeText(const QDateTime& time) { return QLocale::system().toString(time, QLocale::LongFormat); }

struct Capacity {
    quint64 max = kUnknown, visible = kUnknown, hpa = kUnknown, dco = kUnknown, unused = kUnknown;
    // Zero until driveCapacityBreakdown sets it; with a zero size every byte count comes out as 0.
    qint32 sectorSize = 0;
};

Capacity capacityOf(const Device* device)
{
    Capacity c;
    driveCapacityBreakdown(&device->driveInfo, &c.max, &c.visible, &c.hpa, &c.dco, &c.unused, &c.sectorSize);
    return c;
}

// Example: 1000 sectors of 512 bytes give 512000 bytes.
quint64 bytesOf(quint64 sectors, qint32 sectorSize) { return sectors * quint64(qint64(sectorSize)); }

QString sectorsCell(quint64 sectors) { return sectors == kUnknown ? QStringLiteral("---") : QString::number(sectors); }

QString bytesCell(quint64 sectors, qint32 sectorSize)
{
    // The unknown check comes first, so kUnknown is never multiplied into a byte count.
    return sectors == kUnknown ? QStringLiteral("---") : QString::number(bytesOf(sectors, sectorSize));
}

QString percentCell(quint64 sectors, quint64 max)
{
    int percent = 0;
    // capacityPercent decides both the value and whether there is one; false gives "---",
    // otherwise e.g. "97%".
    return capacityPercent(sectors, max, &percent) ? QStringLiteral("%1%").arg(percent) : QStringLiteral("---");
}

QString sizeLine(quint64 sectors, qint32 sectorSize)
{
    if (sectors == kUnknown)
        return QStringLiteral("Unavailable");
    const quint64 bytes = bytesOf(sectors, sectorSize);
    // Singular only for exactly 1: 1 sector of 512 bytes gives "1 sector (512 bytes)", 2 sectors
    // give "2 sectors (1024 bytes)".
    return QStringLiteral("%1 sector%2 (%3 byte%4)")
        .arg(QString::number(sectors), sectors == 1 ? QString() : QStringLiteral("s"), QString::number(bytes),
             bytes == 1 ? QString() : QStringLiteral("s"));
}

bool isPlaceholderSerial(const QString& serial)
{
    // Exact, case-sensitive matches against a fixed set; reportProductDetails shows "Value not
    // stored." for these instead of the serial.
    return serial == QLatin1String("ABCDEF0123456789") || serial == QLatin1String("00000000001A")
        || serial == QLatin1String("00000000001B");
}

QString hashText(const QString& hash)
{
    // An empty hash and the library's no-digest answer both read "Not calculated."; any other hash
    // is shown, with " (Verified)" added when isKnownFirmwareHash accepts it.
    if (hash.isEmpty() || hash == QLatin1String(kNoDigest))
        return QStringLiteral("Not calculated.");
    return isKnownFirmwareHash(hash) ? hash + QStringLiteral(" (Verified)") : hash;
}

QString readWriteText(int mode)
{
    // Only modes 0 and 1 are named; any other value, -1 included, gives "Unknown".
    switch (mode) {
    case 0: return QStringLiteral("Read/write mode");
    case 1: return QStringLiteral("Write-blocked");
    default: return QStringLiteral("Unknown");
    }
}

QString hpaDcoText(int mode)
{
    // Modes 0 to 3 are named; anything else gives "Unknown".
    switch (mode) {
    case 0: return QStringLiteral("Leave in place");
    case 1: return QStringLiteral("Temporarily bypass HPA");
    case 2: return QStringLiteral("Permanently unhide HPA");
    case 3: return QStringLiteral("Permanently unhide HPA and DCO");
    default: return QStringLiteral("Unknown");
    }
}

QString hexOrUnavailable(qint32 value, quint32 mask, int digits)
{
    if (value == -1)
        return QStringLiteral("Unavailable");
    // The value is masked to its low bits, zero-padded and upper-cased: 0x1a2b with mask 0xFFFF
    // and 4 digits gives "1A2B", 255 with mask 0xFFFFFF and 6 digits gives "0000FF".
    return QStringLiteral("%1").arg(quint32(value) & mask, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString reportSectionTitle(int format, QString title)
{
    // The title goes into the page unescaped; every caller in this file passes a fixed title.
    if (isHtml(format))
        return QStringLiteral("<h3>") + title + QStringLiteral("</h3>");
    // Text form: star rule, blank line, the title, then a dot rule.
    return kStarLine + QStringLiteral("\n\n") + title + QStringLiteral("\n") + kDotLine + QStringLiteral("\n");
}

QString reportHeader(int format, QDateTime collected)
{
    const char* const html =
        "<html><head><style>body, table{font-family: Arial;font-size: 10pt;}table, td, tr{padding: 2px 5px;"
        "border: 1px solid lightgray;border-collapse: collapse;}</style></head><h2>Drevik Device Report</h2>"
        "<p><b>Timestamps</b><table><tr><td>Data Collected:</td><td>$(time_collected)</td></tr><td>Report Created:"
        "</td><td>$(time_created)</td></tr></table></p>";
    const QString text = kStarLine + QStringLiteral("\n*\n*  Drevik Device Report\n*\n") + kStarLine
        + QStringLiteral("\n\nTimestamps\n   Data Collected: $(time_collected)\n   Report Created: $(time_created)\n");
    const QString tmpl = isHtml(format) ? QString::fromLatin1(html) : text;
    // Two timestamps: the collection time passed in and the moment this header is built; both pass
    // through fill(), so they are escaped in HTML.
    return fill(format, tmpl,
                {{"time_collected", timeText(collected)}, {"time_created", timeText(QDateTime::currentDateTime())}})
        + QStringLiteral("\n");
}

QString reportFooter(int format)
{
    const QString address = settingEndpointWebsite();
    if (isHtml(format)) {
        // The address from settings is escaped once and used both as the link target and as its
        // visible text, since every %3 takes the same argument.
        const QString escaped = address.toHtmlEscaped();
        return QStringLiteral("<p>%1<br>%2<br><a href=\"%3\">%3</a></p></html>")
            .arg(QLatin1String(kProgramName), QLatin1String(kMakerName), escaped);
    }
    // The text footer is six lines joined by newlines, with no newline after the last rule.
    return QStringList{kStarLine, QLatin1String(kProgramName), kDotLine, QLatin1String(kMakerName), address, kStarLine}
        .join(QLatin1Char('\n'));
}

QString reportDriveSection(int format, const Device* device)
{
    QString text = reportSectionTitle(format, QStringLiteral("Hard Drive Information"));
    // Details, capacity and status appear only for a valid drive; each of the three parts is
    // separated by a newline, even when the status part is empty for a USB unit.
    if (device->driveInfo.valid)
        text += reportDriveDetails(format, device) + QStringLiteral("\n") + reportDriveCapacity(format, device)
            + QStringLiteral("\n") + reportDriveStatus(format, device);
    else
        text += QStringLiteral("No hard drive could be detected.");
    return text + QStringLiteral("\n");
}

QString reportDriveDetails(int format, const Device* device)
{
    const QString tmpl = QString::fromLatin1(pick(
        format,
        "<p><b>Drive Details</b><table><tr><td>Manufacturer</td><td>$(dr_manuf)</td></tr><tr><td>Model Number</td>"
        "<td>$(dr_model)</td></tr><tr><td>Serial Number</td><td>$(dr_serial)</td></tr><tr><td>Firmware Revision</td>"
        "<td>$(dr_firmware)</td></tr><tr><td>Mouted Volume(s)</td><td>$(dr_volumes)</td></tr></table></p>",
        "Drive Details\n   Manufacturer      = $(dr_manuf)\n   Model Number      = $(dr_model)\n"
        "   Serial Number     = $(dr_serial)\n   Firmware Revision = $(dr_firmware)\n"
        "   Mounted Volume(s) = $(dr_volumes)\n"));
    const DriveElt& drive = device->driveInfo.drive;
    // fieldText turns each raw device field into text; volumes are joined with ", ", so an empty
    // list leaves the cell empty.
    return fill(format, tmpl,
                {{"dr_manuf", fieldText(drive.vendor)},
                 {"dr_model", fieldText(drive.model)},
                 {"dr_serial", fieldText(drive.serialNumber)},
                 {"dr_firmware", fieldText(drive.firmwareRevision)},
                 {"dr_volumes", volumeLines(drive).join(QStringLiteral(", "))}});
}

QString reportDriveCapacity(int format, const Device* device)
{
    QString text = QString::fromLatin1(pick(
        format,
        "<p><b>Capacity Information</b> <i>$(dr_sector_size)</i><table><tr><td></td><td>Sectors</td><td>Bytes</td>"
        "<td>% of Max Capacity</td></tr><tr><td>Max Capacity</td><td>$(dr_max_s)</td><td>$(dr_max_b)</td>"
        "<td>$(dr_max_p)</td></tr><tr><td>Visible Capacity</td><td>$(dr_vis_s)</td><td>$(dr_vis_b)</td>"
        "<td>$(dr_vis_p)</td></tr>$(opt_dr_hpa_dco)$(opt_dr_unused)</table></p>",
        "Capacity Information $(dr_sector_size)\n   Max Capacity      = $(dr_max)\n"
        "   Visible Capacity  = $(dr_vis)\n$(opt_dr_hpa_dco)$(opt_dr_unused)"));

    // The counts come from the capacity breakdown, while the choice of HPA/DCO rows below looks at
    // driveInfo's own hpaSize and dcoSize.
    const Capacity c = capacityOf(device);
    const DriveInfo& drive = device->driveInfo;

    QString hpaDcoRows;
    // Three cases: a USB unit gets no HPA/DCO rows, a drive whose HPA or DCO size is -1 gets
    // "Refer to LED on device" rows, any other drive gets size rows with placeholders.
    if (device->isUsbTamblet)
        hpaDcoRows.clear();
    else if (drive.hpaSize == -1 || drive.dcoSize == -1)
        hpaDcoRows = QString::fromLatin1(
            pick(format,
                 "<tr><td>HPA</td><td colspan=\"3\">Refer to LED on device</td></tr><tr><td>DCO</td>"
                 "<td colspan=\"3\">Refer to LED on device</td></tr>",
                 "   HPA               = Refer to LED on device\n   DCO               = Refer to LED on device\n"));
    else
        hpaDcoRows = QString::fromLatin1(pick(format,
                                              "<tr><td>HPA Size</td><td>$(dr_hpa_s)</td><td>$(dr_hpa_b)</td>"
                                              "<td>$(dr_hpa_p)</td></tr><tr><td>DCO Size</td><td>$(dr_dco_s)</td>"
                                              "<td>$(dr_dco_b)</td><td>$(dr_dco_p)</td></tr>",
                                              "   HPA Size          = $(dr_hpa)\n   DCO Size          = $(dr_dco)\n"));
    insertRow(text, "opt_dr_hpa_dco", hpaDcoRows);

    // The unused row appears only when the unused count is known and not zero.
    const bool showUnused = c.unused != 0 && c.unused != kUnknown;
    insertRow(text, "opt_dr_unused",
              showUnused ? QString::fromLatin1(pick(format,
                                                    "<tr><td>Unused Capacity</td><td>$(dr_unused_s)</td>"
                                                    "<td>$(dr_unused_b)</td><td>$(dr_unused_p)</td></tr>",
                                                    "   Unused Capacity   = $(dr_unused_s) ( $(dr_unused_b) bytes)\n"))
                         : QString());

    const qint32 size = c.sectorSize;
    // One value list serves both forms; placeholders absent from the chosen template are ignored,
    // e.g. dr_max is used only by the text form and dr_max_s only by the HTML table. The max row's
    // percentage cell is always "---", and a 512-byte sector size reads "(1 sector = 512 bytes)".
    return fill(format, text,
                {{"dr_max_s", sectorsCell(c.max)},
                 {"dr_max_b", bytesCell(c.max, size)},
                 {"dr_max_p", QStringLiteral("---")},
                 {"dr_vis_s", sectorsCell(c.visible)},
                 {"dr_vis_b", bytesCell(c.visible, size)},
                 {"dr_vis_p", percentCell(c.visible, c.max)},
                 {"dr_hpa_s", sectorsCell(c.hpa)},
                 {"dr_hpa_b", bytesCell(c.hpa, size)},
                 {"dr_hpa_p", percentCell(c.hpa, c.max)},
                 {"dr_dco_s", sectorsCell(c.dco)},
                 {"dr_dco_b", bytesCell(c.dco, size)},
                 {"dr_dco_p", percentCell(c.dco, c.max)},
                 {"dr_unused_s", sectorsCell(c.unused)},
                 {"dr_unused_b", bytesCell(c.unused, size)},
                 {"dr_unused_p", percentCell(c.unused, c.max)},
                 {"dr_sector_size",
                  QStringLiteral("(1 sector = %1 byte%2)").arg(size).arg(size == 1 ? QString() : QStringLiteral("s"))},
                 {"dr_max", sizeLine(c.max, size)},
                 {"dr_vis", sizeLine(c.visible, size)},
                 {"dr_hpa", sizeLine(c.hpa, size)},
                 {"dr_dco", sizeLine(c.dco, size)}});
}

QString reportDriveStatus(int format, const Device* device)
{
    // USB units get no status part at all, not even a title.
    if (device->isUsbTamblet)
        return QString();
    const QString tmpl = QString::fromLatin1(
        pick(format,
             "<p><b>Drive Status</b><table><tr><td>Temperature</td><td>$(dr_temp)</td></tr><tr><td>Health</td>"
             "<td>$(dr_health)</td></tr><tr><td>Starts/Stops</td><td>$(dr_starts_stops)</td></tr><tr><td>Power Cycles"
             "</td><td>$(dr_power_cycles)</td></tr><tr><td>Bad Sectors</td><td>$(dr_bad_sectors)</td></tr></table></p>",
             "Drive Status\n   Temperature  = $(dr_temp)\n   Health       = $(dr_health)\n"
             "   Starts/Stops = $(dr_starts_stops)\n   Power Cycles = $(dr_power_cycles)\n"
             "   Bad Sectors  = $(dr_bad_sectors)\n"));
    // driveStatusValues supplies five values; -1 stands for unknown in each, and health names only
    // 0 (Healthy) and 1 (Failing).
    const auto [temperature, health, startsStops, powerCycles, badSectors] = driveStatusValues(device->driveInfo);
    return fill(format, tmpl,
                {{"dr_temp", temperature == -1 ? QStringLiteral("Unavailable") : QStringLiteral("%1 C").arg(temperature)},
                 {"dr_health", health == 0   ? QStringLiteral("Healthy")
                               : health == 1 ? QStringLiteral("Failing")
                                             : QStringLiteral("Unavailable")},
                 {"dr_starts_stops", signedOrUnavailable(startsStops)},
                 {"dr_power_cycles", signedOrUnavailable(powerCycles)},
                 {"dr_bad_sectors", signedOrUnavailable(badSectors)}});
}

QString reportProductSection(int format, const Device* device)
{
    QString text = reportSectionTitle(format, QStringLiteral("Quarn Product Information"));
    // Product details appear only when the dock flag marks the maker's own device; otherwise a
    // single line says none was found.
    if (device->dock.isQuarnDevice) {
        text += reportProductDetails(format, device) + QStringLiteral("\n") + reportUsbIds(format, device);
        // FireWire IDs only for units that are not USB; reportFireWireIds returns nothing for
        // those anyway, and this check also leaves out the separating newline.
        if (!device->isUsbTamblet)
            text += QStringLiteral("\n") + reportFireWireIds(format, device);
    } else {
        text += QStringLiteral("No Quarn product could be detected.");
    }
    return text + QStringLiteral("\n");
}

QString reportProductDetails(int format, const Device* device)
{
    QString text = QString::fromLatin1(pick(
        format,
        "<p><b>Device Details</b><table><tr><td>Product Name</td><td>$(d_name)</td></tr><tr><td>Manufacturer</td>"
        "<td>$(d_manuf)</td></tr><tr><td>Unique ID/Serial No.</td><td>$(d_uid)</td></tr><tr><td>Fimrware Version"
        "</td><td>$(d_firmware)</td></tr>$(opt_d_tamblet_hash)<tr><td>Read/Write Status</td><td>$(d_rw_status)</td>"
        "</tr>$(opt_d_hpa_dco_mode)</table></p>",
        "Device Details\n   Product Name         = $(d_name)\n   Manufacturer         = $(d_manuf)\n"
        "   Unique ID/Serial No. = $(d_uid)\n   Firmware Version     = $(d_firmware)\n"
        "$(opt_d_tamblet_hash)   Read/Write Status    = $(d_rw_status)\n$(opt_d_hpa_dco_mode)"));

    const bool tamblet = device->isUsbTamblet;
    // Exactly one of the two optional rows appears: HPA/DCO behaviour for non-USB units, the
    // firmware hash for USB units.
    insertRow(text, "opt_d_hpa_dco_mode",
              tamblet ? QString()
                      : QString::fromLatin1(pick(format, "<tr><td>HPA/DCO Behavior</td><td>$(d_hpa_dco)</td></tr>",
                                                 "   HPA/DCO Behavior     = $(d_hpa_dco)\n")));
    insertRow(text, "opt_d_tamblet_hash",
              tamblet ? QString::fromLatin1(pick(format, "<tr><td>Firmware Hash</td><td>$(d_hash)</td></tr>",
                                                 "   Firmware Hash        = $(d_hash)\n"))
                      : QString());

    const DockInfo& dock = device->dock;
    const QString serial = fieldText(dock.serialNumber);
    // An empty field reads "Unknown"; a serial from the placeholder set reads "Value not stored."
    // before the empty check is reached.
    return fill(format, text,
                {{"d_name", orWord(fieldText(dock.name), "Unknown")},
                 {"d_manuf", orWord(fieldText(dock.vendorName), "Unknown")},
                 {"d_uid", isPlaceholderSerial(serial) ? QStringLiteral("Value not stored.") : orWord(serial, "Unknown")},
                 {"d_firmware", orWord(fieldText(dock.firmwareVersion), "Unknown")},
                 {"d_hash", hashText(fieldText(dock.firmwareHash))},
                 {"d_rw_status", readWriteText(dock.readWriteMode)},
                 {"d_hpa_dco", hpaDcoText(dock.hpaDcoMode)}});
}

QString reportUsbIds(int format, const Device* device)
{
    const QString tmpl = QString::fromLatin1(pick(format,
                                                  "<p><b>USB IDs</b><table><tr><td>Product ID</td><td>$(d_usb_pid)</td>"
                                                  "</tr><tr><td>Vendor ID</td><td>$(d_usb_vid)</td></tr></table></p>",
                                                  "USB IDs\n   Product ID = $(d_usb_pid)\n   Vendor ID  = $(d_usb_vid)\n"));
    const DockInfo& dock = device->dock;
    // The product ID is decimal, padded to four digits and cut to its last four: 7 gives "0007",
    // 12345 gives "2345". The vendor ID beside it is the low 16 bits in hex.
    const QString productId = dock.productId == -1
        ? QStringLiteral("Unavailable")
        : QStringLiteral("%1").arg(dock.productId, 4, 10, QLatin1Char('0')).right(4);
    return fill(format, tmpl, {{"d_usb_pid", productId}, {"d_usb_vid", hexOrUnavailable(dock.usbVendorId, 0xFFFF, 4)}});
}

QString reportFireWireIds(int format, const Device* device)
{
    if (device->isUsbTamblet)
        return QString();
    const QString tmpl = QString::fromLatin1(pick(format,
                                                  "<p><b>FireWire IDs</b><table><td>Vendor ID</td><td>$(d_fw_vid)</td>"
                                                  "</tr><tr><td>Chip ID</td><td>$(d_fw_cid)</td></tr></table></p>",
                                                  "FireWire IDs\n   Vendor ID = $(d_fw_vid)\n   Chip ID   = $(d_fw_cid)\n"));
    const DockInfo& dock = device->dock;
    // The FireWire vendor ID shows its low 24 bits as 6 hex digits; the chip ID shows the full
    // 32-bit low word as 8 digits.
    return fill(format, tmpl,
                {{"d_fw_vid", hexOrUnavailable(dock.fireWireVendorId, 0xFFFFFF, 6)},
                 {"d_fw_cid", hexOrUnavailable(dock.chipIdLo, 0xFFFFFFFF, 8)}});
}

QString reportText(int format, const Device* device, QDateTime collected)
{
    // Header, drive section, product section, footer: the footer closes the HTML page, so it must
    // come last.
    return reportHeader(format, collected) + reportDriveSection(format, device) + reportProductSection(format, device)
        + reportFooter(format);
}

bool saveReport(int format, QString path, const Device* device, QDateTime collected)
{
    // The whole text is built and encoded before the file is opened.
    const QByteArray bytes = reportText(format, device, collected).toUtf8();
    QFile file(path);
    // Truncate empties an existing file at once, so a failed write leaves a shortened or empty
    // file rather than the earlier report.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    // Every step is checked: a short write, a failed flush or close leaves a report that is not whole.
    const bool written = file.write(bytes) == bytes.size();
    const bool flushed = written && file.flush();
    // Closing happens whatever the earlier steps returned; error() then reports any failure from
    // writing, flushing or closing.
    file.close();
    return flushed && file.error() == QFileDevice::NoError;
}

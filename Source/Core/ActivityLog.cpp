/*
 * Keeps a persistent log in two tables: `devices`, with one row per product id, name and serial,
 * and `activity`, with time-stamped sentences tied to a device rowid. The log has one current
 * device. addDevice and setCurrentDevice look up its row, and every log method builds a sentence
 * about it and passes it to addActivity, which drops the event while no row is known.
 * setCurrentDevice or addDevice must therefore come before logging for a device. deviceList,
 * entries and clearLog read or delete for all devices or for one rowid, where -1 means all.
 */
#include "ActivityLog.h"

#include <QCoreApplication>

// A device whose name contains this text, in any letter case, gets its read/write state added to
// its detection event.
const char kCombinationDockModelName[] = "Twinkeel";

namespace {

// Run on every start; the runs of blanks belong to the statements as the database stores them.
const char kCreateDevices[] =
    "CREATE TABLE IF NOT EXISTS `devices` (      `product_id` INTEGER NOT NULL,      `name` TEXT NOT NULL ,      `serial` TEXT NOT NULL ,      `firmware` TEXT,      PRIMARY KEY (`product_id`, `serial`))";
// Timestamps are whole seconds since the epoch, written by addActivity; device_id holds a
// `devices` rowid.
const char kCreateActivity[] =
    "CREATE TABLE IF NOT EXISTS `activity` (      `timestamp` INTEGER NOT NULL ,      `device_id` INTEGER NOT NULL,      `details` TEXT,      FOREIGN KEY (`device_id`)  REFERENCES `devices`(rowid),      PRIMARY KEY (`timestamp`, `device_id`))";

/// `text` for a LIKE pattern in which '%' and '_' stand for themselves (escape character '\\').
QString likeLiteral(const QString& text)
{
    // Example: a_b% becomes a\_b\%, and each backslash is doubled.
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

} // namespace

QString hpaDcoModeText(int mode)
{
    // Mode numbers 0 to 3 map to the HPA/DCO choices; any other value reads "Unknown".
    switch (mode) {
    case 0: return QStringLiteral("Leave HPA and DCO in place");
    case 1: return QStringLiteral("Temporarily bypass HPA");
    case 2: return QStringLiteral("Permanently unhide HPA");
    case 3: return QStringLiteral("Permanently unhide HPA and DCO");
    default: return QStringLiteral("Unknown");
    }
}

QString readWriteModeText(int mode)
{
    switch (mode) {
    case 0: return QStringLiteral("Read/write");
    case 1: return QStringLiteral("Write-blocked");
    // An unknown mode gives an empty text, which logDeviceDetected then leaves out.
    default: return QString();
    }
}

QString ActivityLog::defaultPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/log.sqlite");
}

ActivityLog::ActivityLog(const QString& path)
{
    // Both tables are created only when missing, so an existing log survives each start.
    database.open(path);
    database.query(kCreateDevices);
    database.query(kCreateActivity);
}

void ActivityLog::addDevice(int productId, const QString& name, const QString& serial, const QString& firmware)
{
    // This also makes the device current, so later events go to its row.
    setCurrentDevice(productId, name, serial);
    // With no matching row the device is stored as new, and its firmware is not compared.
    if (current.rowid == -1) {
        database.query("INSERT INTO `devices` (`product_id`, `name`, `serial`, `firmware`) VALUES (?1, ?2, ?3, ?4)",
                       {productId, name, serial, firmware});
        return;
    }
    // Example: stored "ABC12" and reported "ABC123" match through the shortened prefix, and the
    // serial becomes "ABC123"; stored "ABC123" and reported "ABC12" match by prefix, and the
    // longer one is kept.
    const qint64 rowid = current.rowid;
    // A product may report its serial one character short; keep the longest one seen.
    database.query("UPDATE `devices` SET `serial` = ?1 WHERE rowid = ?2 AND length(`serial`) < length(?1)",
                   {serial, rowid});
    database.query("SELECT `firmware` FROM `devices` WHERE rowid = ?1", {rowid});
    // The row may be gone since the lookup; then nothing is compared.
    if (database.rowCount() == 0)
        return;
    const QString stored = database.value(0, "firmware");
    // The change is logged before the stored value is replaced, so the event names the old value
    // as Previous.
    if (stored != firmware) {
        logFirmwareChanged(firmware, stored);
        database.query("UPDATE `devices` SET `firmware` = ?1 WHERE rowid = ?2 AND `firmware` IS NOT ?1",
                       {firmware, rowid});
    }
}

void ActivityLog::setCurrentDevice(int productId, const QString& name, const QString& serial)
{
    current.rowid = findDeviceRowId(productId, name, serial);
    current.productId = productId;
    current.name = name;
    current.serial = serial;
}

int ActivityLog::findDeviceRowId(int productId, const QString& name, const QString& serial)
{
    // Equal, or the stored serial begins with the given one, or with the given one less its last
    // character. The serial is outside input: its '%' and '_' must not act as wildcards.
    const QString shorter = serial.isEmpty() ? serial : serial.chopped(1);
    // Example: "ABC123" matches stored "ABC123", "ABC1234" or "ABC12". An empty serial makes both
    // patterns "%", so any serial of that product id and name matches, and LIMIT 1 takes the first
    // row found.
    database.query("SELECT rowid FROM `devices` WHERE `product_id` = ?1 AND `name` = ?2 AND (`serial` = ?3"
                   " OR `serial` LIKE ?4 ESCAPE '\\' OR `serial` LIKE ?5 ESCAPE '\\') LIMIT 1",
                   {productId, name, serial, likeLiteral(serial) + '%', likeLiteral(shorter) + '%'});
    // No row and an unreadable rowid both give -1, the value at which addActivity drops events.
    if (database.rowCount() != 1)
        return -1;
    bool ok = false;
    const int rowid = database.value(0, "rowid").toInt(&ok);
    return ok ? rowid : -1;
}

int ActivityLog::currentDeviceRowId()
{
    // Looks the row up again from the stored product id, name and serial instead of trusting the
    // cached rowid.
    return findDeviceRowId(current.productId, current.name, current.serial);
}

void ActivityLog::addActivity(const QString& details, const QDateTime& time)
{
    if (current.rowid == -1)
        return;
    // An invalid time means now; the stored value is in whole seconds.
    const QDateTime when = time.isValid() ? time : QDateTime::currentDateTime();
    database.query("INSERT INTO `activity` (`timestamp`, `device_id`, `details`) VALUES (?1, ?2, ?3)",
                   {when.toSecsSinceEpoch(), qint64(current.rowid), details});
}

QString ActivityLog::deviceText() const
{
    return current.name.isEmpty() ? QStringLiteral("unknown device") : current.name;
}

QString ActivityLog::serialPart() const
{
    // Gives " (SN1)" for serial SN1, and nothing for an empty serial.
    return current.serial.isEmpty() ? QString() : QStringLiteral(" (") + current.serial + QStringLiteral(")");
}

void ActivityLog::logDeviceDetected(const QString& driveModel, const QString& driveSerial, const QDateTime& time,
                                    const int* readWriteMode)
{
    // With neither a device name nor a drive model there is nothing to say, so nothing is logged.
    if (current.name.isEmpty() && driveModel.isEmpty())
        return;
    // Example: device "Dock" with serial "S1" and drive "M1" with serial "D9" gives "Detected Dock
    // (S1) connected to drive M1 (D9)."; without a device name it reads "Detected drive M1 (D9).".
    QString text = QStringLiteral("Detected");
    if (!current.name.isEmpty()) {
        text += QStringLiteral(" ") + current.name;
        if (!current.serial.isEmpty())
            text += QStringLiteral(" (") + current.serial + QStringLiteral(")");
        if (!driveModel.isEmpty())
            text += QStringLiteral(" connected to");
    }
    if (!driveModel.isEmpty()) {
        text += QStringLiteral(" drive ") + driveModel;
        if (!driveSerial.isEmpty())
            text += QStringLiteral(" (") + driveSerial + QStringLiteral(")");
    }
    text += QStringLiteral(".");
    // The read/write sentence needs both a mode pointer and a device name that contains the marker
    // text.
    if (readWriteMode && current.name.contains(QLatin1String(kCombinationDockModelName), Qt::CaseInsensitive)) {
        const QString mode = readWriteModeText(*readWriteMode);
        if (!mode.isEmpty())
            text += QStringLiteral(" Device is ") + mode.toLower() + QStringLiteral(".");
    }
    addActivity(text, time);
}

void ActivityLog::logHpaDcoChange(int oldMode, int newMode)
{
    // One arg() call: the device texts may hold "%1" themselves.
    addActivity(QStringLiteral("HPA/DCO behavior changed from \"%1\" to \"%2\" for %3%4.")
                    .arg(hpaDcoModeText(oldMode), hpaDcoModeText(newMode), deviceText(), serialPart()));
}

void ActivityLog::logFirmwareChanged(const QString& current, const QString& previous)
{
    // Current and Previous are appended only when they are not empty.
    QString text = QStringLiteral("Firmware for %1%2 has changed since last detected.").arg(deviceText(), serialPart());
    if (!current.isEmpty())
        text += QStringLiteral(" Current: ") + current + QStringLiteral(".");
    if (!previous.isEmpty())
        text += QStringLiteral(" Previous: ") + previous + QStringLiteral(".");
    addActivity(text);
}

void ActivityLog::logWriteBlockTest(int result)
{
    // -1 and 0 count as not completed and any other result as completed; only 1 and 2 add a
    // sentence naming the device's state.
    const QString outcome = (result == -1 || result == 0) ? QStringLiteral("failed to complete")
                                                          : QStringLiteral("completed successfully");
    QString text = QStringLiteral("Write-block test for %1%2 %3.").arg(deviceText(), serialPart(), outcome);
    if (result == 1)
        text += QStringLiteral(" The device is read/write.");
    else if (result == 2)
        text += QStringLiteral(" The device is write-blocked.");
    addActivity(text);
}

void ActivityLog::logFirmwareHash(const QString& hash, bool verified)
{
    // Example: verified with an empty hash gives "Firmware hash calculated and verified for Dock
    // (S1). Hash: Unavailable.".
    addActivity(QStringLiteral("Firmware hash calculated %1for %2%3. Hash: %4.")
                    .arg(verified ? QStringLiteral("and verified ") : QString(), deviceText(), serialPart(),
                         hash.isEmpty() ? QStringLiteral("Unavailable") : hash));
}

int ActivityLog::deviceList(QList<QPair<QString, int>>& list)
{
    // The list is refilled from scratch with labels "name (serial)", or just the name when the
    // serial is empty; the return value is the number of device rows.
    list.clear();
    database.query("SELECT `name`, `serial`, rowid FROM `devices`");
    for (int row = 0; row < database.rowCount(); ++row) {
        const QString name = database.value(row, "name");
        const QString serial = database.value(row, "serial");
        const QString label = serial.isEmpty() ? name : name + QStringLiteral(" (") + serial + QStringLiteral(")");
        list.append(qMakePair(label, database.value(row, "rowid").toInt()));
    }
    return database.rowCount();
}

void ActivityLog::entries(QStringList& out, int rowid)
{
    const QString select = QStringLiteral(
        "SELECT datetime( `timestamp`, 'unixepoch', 'localtime' ) AS `time`, `details` FROM `activity`");
    // Appends to `out` without clearing it, newest first; -1 takes every device's events. The
    // database formats the seconds as local date and time.
    if (rowid == -1)
        database.query(select + QStringLiteral(" ORDER BY `timestamp` DESC"));
    else
        database.query(select + QStringLiteral(" WHERE `device_id` = ?1 ORDER BY `timestamp` DESC"), {rowid});
    for (int row = 0; row < database.rowCount(); ++row)
        out.append(QStringLiteral("[%1] %2").arg(database.value(row, "time"), database.value(row, "details")));
}

void ActivityLog::clearLog(int rowid)
{
    // -1 empties both tables; otherwise only that device's row and its events are deleted.
    if (rowid == -1) {
        database.query("DELETE FROM `devices`");
        database.query("DELETE FROM `activity`");
    } else {
        database.query("DELETE FROM `devices` WHERE rowid = ?1", {rowid});
        database.query("DELETE FROM `activity` WHERE `device_id` = ?1", {rowid});
    }
    // Events of a device whose row is gone would be kept under a row id that a new device may get.
    if (current.rowid != -1)
        current.rowid = currentDeviceRowId();
}

// The activity log over temporary databases, read back through SQLite's own interface.
#include "ActivityLog.h"

#include "qt_print.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>

namespace {

/// Every row of `sql` on the database file at `path`, each cell as text ("NULL" for a NULL).
QList<QStringList> selectRows(const QString& path, const char* sql)
{
    // The file is opened read-only and without the create flag, so a path that does not exist yet
    // fails here instead of producing an empty database. The failure is recorded with ADD_FAILURE
    // and an empty list comes back, so the calling test carries on with zero rows.
    QList<QStringList> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed
        // before the failure is reported; closing a null handle does nothing.
        sqlite3_close_v2(db);
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    // The length -1 makes SQLite read the statement up to its terminator. The error message is
    // taken while the handle is still open, and only then is the handle closed.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
        sqlite3_close_v2(db);
        return rows;
    }
    // The loop ends at the first result other than SQLITE_ROW. SQLITE_DONE and an error both stop
    // it quietly, so an error partway through yields only the rows read so far.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            // sqlite3_column_text turns integer cells into their decimal text, which is why tests
            // compare rowids and timestamps as strings such as "1" or "1700000000". A NULL cell
            // gives a null pointer, which becomes the word "NULL".
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            row.append(text ? QString::fromUtf8(text) : QString("NULL"));
        }
        rows.append(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return rows;
}

// Gives an instant in whole seconds since the epoch. at(1700000000) is the scan time most cases
// use, and at(1700000001) is one second later, which keeps a second event from colliding with the
// first.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds);
}

class ActivityLogTest : public ::testing::Test {
protected:
    // A fatal assertion in SetUp ends the test before any log is built. Each test gets its own
    // temporary directory and so a fresh database file at path().
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // TheTablesAreStoredAsCreated reads the schema straight after this, so the tests rely on
        // construction alone creating the file and both tables.
        log = std::make_unique<ActivityLog>(path());
    }

    QString path() const { return dir.filePath("log.sqlite"); }

    /// Stores a device and makes it current, as the main window does after a scan.
    void knownDevice(int productId, const QString& name, const QString& serial, const QString& firmware = "f1")
    {
        // addDevice only stores the row, and events stay dropped until setCurrentDevice picks it.
        // A current row id of -1 means no stored row matched, so the assertion catches a device
        // that was never selected.
        log->addDevice(productId, name, serial, firmware);
        log->setCurrentDevice(productId, name, serial);
        ASSERT_NE(log->currentDeviceRowId(), -1);
    }

    QList<QStringList> devices() const
    {
        // rowid is selected so tests can check the ids handed out, which start at 1 in a fresh
        // table.
        return selectRows(path(), "SELECT rowid, product_id, name, serial, firmware FROM devices ORDER BY rowid");
    }

    QStringList details() const
    {
        QStringList out;
        // Ordering by timestamp and then device_id keeps the order fixed when two devices log in
        // the same second. For example, "first" of row 1 comes before "other device" of row 2,
        // both at 1700000000.
        for (const QStringList& row : selectRows(path(), "SELECT details FROM activity ORDER BY timestamp, device_id"))
            out.append(row[0]);
        return out;
    }

    // Members are destroyed in reverse order, so log is released before dir removes the directory
    // and its database file.
    QTemporaryDir dir;
    // Held by pointer so that a test can replace the log with a new instance on the same file.
    std::unique_ptr<ActivityLog> log;
};

TEST_F(ActivityLogTest, TheTablesAreStoredAsCreated)
{
    // sqlite_master keeps each CREATE statement exactly as it was executed, so these expectations
    // pin its spacing and backticks. Ordering by name puts activity first.
    const QList<QStringList> schema =
        selectRows(path(), "SELECT type, name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name");
    ASSERT_EQ(schema.size(), 2);
    // The key (timestamp, device_id) is what turns a second event of one device in the same second
    // into a no-op. The devices key (product_id, serial) is what refuses a second name for a
    // stored serial.
    EXPECT_EQ(schema[0],
              QStringList({"table", "activity",
                           "CREATE TABLE `activity` (      `timestamp` INTEGER NOT NULL ,      `device_id` INTEGER "
                           "NOT NULL,      `details` TEXT,      FOREIGN KEY (`device_id`)  REFERENCES "
                           "`devices`(rowid),      PRIMARY KEY (`timestamp`, `device_id`))"}));
    EXPECT_EQ(schema[1],
              QStringList({"table", "devices",
                           "CREATE TABLE `devices` (      `product_id` INTEGER NOT NULL,      `name` TEXT NOT NULL ,"
                           "      `serial` TEXT NOT NULL ,      `firmware` TEXT,      PRIMARY KEY (`product_id`, "
                           "`serial`))"}));
}

TEST_F(ActivityLogTest, ASecondStartKeepsWhatWasLogged)
{
    knownDevice(31, "Dock", "SN1");
    log->addActivity("kept", at(1700000000));
    // The new instance opens the existing file. Expecting one device and the "kept" row shows that
    // opening reuses the tables rather than emptying them.
    log = std::make_unique<ActivityLog>(path());
    EXPECT_EQ(devices().size(), 1);
    EXPECT_EQ(details(), QStringList({"kept"}));
}

// Each case builds a fresh log holding one device under name and serial, runs event on it, and
// expects exactly one activity row with expected as its details.
struct EventCase {
    const char* what;
    const char* name;
    const char* serial;
    std::function<void(ActivityLog&)> event;
    const char* expected; // nullptr: nothing is recorded
};

TEST(ActivityLogEvents, EachEventIsWordedExactly)
{
    // Modes are passed by address. The [&] lambdas keep pointers to these locals, which live until
    // the loop below has run every case.
    const int writeBlocked = 1;
    const int readWrite = 0;
    const int unknownMode = -1;
    const QDateTime scan = at(1700000000);
    // The wording rules these cases show: a device appears as "name (serial)", and the parenthesis
    // is dropped when the serial is empty. An unnamed device is "unknown device" in write-block
    // texts and leads with the drive in detection texts. Unlisted mode numbers read "Unknown", and
    // %1 or %2 inside a name is copied literally.
    const EventCase cases[] = {
        {"hpa/dco change", "Dock", "SN1", [](ActivityLog& l) { l.logHpaDcoChange(0, 3); },
         "HPA/DCO behavior changed from \"Leave HPA and DCO in place\" to \"Permanently unhide HPA and DCO\" for "
         "Dock (SN1)."},
        {"hpa/dco change, unknown mode, no serial", "Dock", "", [](ActivityLog& l) { l.logHpaDcoChange(1, 9); },
         "HPA/DCO behavior changed from \"Temporarily bypass HPA\" to \"Unknown\" for Dock."},
        {"hpa/dco change, name holding arg markers", "Dock %2 %1", "SN1", [](ActivityLog& l) { l.logHpaDcoChange(2, 0); },
         "HPA/DCO behavior changed from \"Permanently unhide HPA\" to \"Leave HPA and DCO in place\" for "
         "Dock %2 %1 (SN1)."},
        {"firmware changed", "Dock", "SN1", [](ActivityLog& l) { l.logFirmwareChanged("f2", "f1"); },
         "Firmware for Dock (SN1) has changed since last detected. Current: f2. Previous: f1."},
        {"firmware changed, no previous", "Dock", "SN1", [](ActivityLog& l) { l.logFirmwareChanged("f2", ""); },
         "Firmware for Dock (SN1) has changed since last detected. Current: f2."},
        {"firmware changed, no current", "Dock", "SN1", [](ActivityLog& l) { l.logFirmwareChanged("", "f1"); },
         "Firmware for Dock (SN1) has changed since last detected. Previous: f1."},
        {"write-block test read/write", "Dock", "SN1", [](ActivityLog& l) { l.logWriteBlockTest(1); },
         "Write-block test for Dock (SN1) completed successfully. The device is read/write."},
        {"write-block test write-blocked", "Dock", "SN1", [](ActivityLog& l) { l.logWriteBlockTest(2); },
         "Write-block test for Dock (SN1) completed successfully. The device is write-blocked."},
        {"write-block test not completed", "Dock", "SN1", [](ActivityLog& l) { l.logWriteBlockTest(-1); },
         "Write-block test for Dock (SN1) failed to complete."},
        {"write-block test 0", "Dock", "SN1", [](ActivityLog& l) { l.logWriteBlockTest(0); },
         "Write-block test for Dock (SN1) failed to complete."},
        {"write-block test other result", "Dock", "SN1", [](ActivityLog& l) { l.logWriteBlockTest(5); },
         "Write-block test for Dock (SN1) completed successfully."},
        {"write-block test, unnamed device", "", "SN1", [](ActivityLog& l) { l.logWriteBlockTest(2); },
         "Write-block test for unknown device (SN1) completed successfully. The device is write-blocked."},
        {"firmware hash verified", "Dock", "SN1",
         [](ActivityLog& l) { l.logFirmwareHash("3c5f0a9e7b21d4c88e6f1a2b3d4c5e6f", true); },
         "Firmware hash calculated and verified for Dock (SN1). Hash: 3c5f0a9e7b21d4c88e6f1a2b3d4c5e6f."},
        {"firmware hash missing", "Dock", "", [](ActivityLog& l) { l.logFirmwareHash("", false); },
         "Firmware hash calculated for Dock. Hash: Unavailable."},
        {"detected with drive", "Dock", "SN1",
         [scan](ActivityLog& l) { l.logDeviceDetected("WDC WD5000", "WD-123", scan); },
         "Detected Dock (SN1) connected to drive WDC WD5000 (WD-123)."},
        {"detected without drive", "Dock", "SN1", [scan](ActivityLog& l) { l.logDeviceDetected("", "", scan); },
         "Detected Dock (SN1)."},
        {"detected, drive without serial, product without serial", "Dock", "",
         [scan](ActivityLog& l) { l.logDeviceDetected("WDC WD5000", "", scan); },
         "Detected Dock connected to drive WDC WD5000."},
        {"detected, unnamed product", "", "SN1",
         [scan](ActivityLog& l) { l.logDeviceDetected("WDC WD5000", "WD-123", scan); },
         "Detected drive WDC WD5000 (WD-123)."},
        {"detected, neither name nor drive", "", "SN1", [scan](ActivityLog& l) { l.logDeviceDetected("", "", scan); },
         nullptr},
        // The combination dock (product 55) as the scan names it: its catalog display texts.
        {"combination dock write-blocked", "Quarn Twinkeel Dock", "SN1",
         [&](ActivityLog& l) { l.logDeviceDetected("M1", "", scan, &writeBlocked); },
         "Detected Quarn Twinkeel Dock (SN1) connected to drive M1. Device is write-blocked."},
        {"combination dock over eSATA read/write", "Twinkeel Dock eSATA", "SN1",
         [&](ActivityLog& l) { l.logDeviceDetected("", "", scan, &readWrite); },
         "Detected Twinkeel Dock eSATA (SN1). Device is read/write."},
        {"combination dock read/write, name case differs", "QUARN TWINKEEL DOCK", "SN1",
         [&](ActivityLog& l) { l.logDeviceDetected("", "", scan, &readWrite); },
         "Detected QUARN TWINKEEL DOCK (SN1). Device is read/write."},
        {"combination dock, unknown mode", "Quarn Twinkeel Dock", "SN1",
         [&](ActivityLog& l) { l.logDeviceDetected("", "", scan, &unknownMode); },
         "Detected Quarn Twinkeel Dock (SN1)."},
        {"combination dock, no mode passed", "Quarn Twinkeel Dock", "SN1",
         [&](ActivityLog& l) { l.logDeviceDetected("", "", scan); }, "Detected Quarn Twinkeel Dock (SN1)."},
        {"mode passed for another product", "Dock", "SN1",
         [&](ActivityLog& l) { l.logDeviceDetected("", "", scan, &writeBlocked); }, "Detected Dock (SN1)."},
    };
    // A separate directory per case keeps rows of one case out of the next. The inner block
    // destroys log, closing its database, before selectRows opens the file.
    for (const EventCase& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("log.sqlite");
        {
            ActivityLog log(path);
            // Every case uses product 55, yet "mode passed for another product" expects no mode
            // text. The mode sentence therefore follows the name, which must be one of the
            // combination dock's display texts in any letter case, and not the id.
            log.addDevice(55, c.name, c.serial, "f1");
            log.setCurrentDevice(55, c.name, c.serial);
            c.event(log);
        }
        const QList<QStringList> rows = selectRows(path, "SELECT details FROM activity");
        // A null expectation means the event must write nothing. An example is a detection with
        // neither a product name nor a drive model.
        if (!c.expected) {
            EXPECT_TRUE(rows.isEmpty()) << c.what;
            continue;
        }
        // A fatal assertion here stops the whole test at the first bad row count, since rows[0]
        // below would otherwise index an empty list.
        ASSERT_EQ(rows.size(), 1) << c.what;
        EXPECT_EQ(rows[0][0], QString(c.expected)) << c.what;
    }
}

TEST_F(ActivityLogTest, DetectionIsStampedWithTheGivenTimeOthersWithNow)
{
    knownDevice(31, "Dock", "SN1");
    log->logDeviceDetected("M1", "S1", at(1700000000));
    // Reading the clock before and after the call brackets the stamp. The test holds even if a
    // second boundary passes during logWriteBlockTest.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    log->logWriteBlockTest(1);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    // The clock is later than 1700000000, so ordering by timestamp puts the detection stamped with
    // the given time first and the write-block test stamped with now second.
    const QList<QStringList> rows = selectRows(path(), "SELECT timestamp FROM activity ORDER BY timestamp");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0], "1700000000");
    const qint64 now = rows[1][0].toLongLong();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST_F(ActivityLogTest, ASecondEventOfOneDeviceInTheSameSecondIsNotStored)
{
    knownDevice(31, "Dock", "SN1");
    // "first" and "second" share device and second, so they share a key and only "first" stays.
    // "other device" has another device_id and is stored next to it.
    log->addActivity("first", at(1700000000));
    log->addActivity("second", at(1700000000));
    knownDevice(17, "Case", "SN2");
    log->addActivity("other device", at(1700000000));
    EXPECT_EQ(details(), QStringList({"first", "other device"}));
}

TEST_F(ActivityLogTest, ANewDeviceIsStoredButNotYetCurrent)
{
    log->addDevice(31, "Dock", "SN1", "f1");
    // No device is current yet, so this event is dropped even though the device is already stored,
    // and that first stored device gets rowid 1.
    log->addActivity("dropped", at(1700000000));
    EXPECT_EQ(details(), QStringList());
    EXPECT_EQ(devices(), QList<QStringList>({{"1", "31", "Dock", "SN1", "f1"}}));
    log->setCurrentDevice(31, "Dock", "SN1");
    log->addActivity("kept", at(1700000001));
    EXPECT_EQ(details(), QStringList({"kept"}));
}

// Each case runs against a fresh file with product 31 and name "Dock", and adds every serial of
// seen in turn.
struct SerialCase {
    QStringList seen;   // serials reported one after the other for one product and name
    QStringList stored; // the serials of the devices table afterwards
};

TEST(ActivityLogMatching, SerialsFollowTheThreeRules)
{
    // A later serial joins a stored row when the stored serial begins with it, or with it less its
    // last character. For example, ABC then ABCD: ABCD less D is ABC, which ABC begins with, so
    // one row remains and it holds ABCD. XAB1234 matches neither way and gets its own row.
    const SerialCase cases[] = {
        {{"AB12345", "AB1234"}, {"AB12345"}},  // stored begins with the given serial
        {{"ABC", "ABCD"}, {"ABCD"}},           // stored begins with the given less its last character
        {{"AB1234", "XAB1234"}, {"AB1234", "XAB1234"}},
        {{"AB1234", "AB12"}, {"AB1234"}},
        {{"ABCD", "abc"}, {"ABCD"}},           // LIKE ignores ASCII case
        {{"SNX1", "SN_1"}, {"SNX1", "SN_1"}},  // '_' is no wildcard
        {{"SN_1", "SN_1"}, {"SN_1"}},
        {{"SN_12", "SN_1"}, {"SN_12"}},
        {{"SNX1", "SN%1"}, {"SNX1", "SN%1"}},  // '%' is no wildcard
        {{"SN%12", "SN%1"}, {"SN%12"}},
        {{"AB\\1", "AB\\1"}, {"AB\\1"}},       // nor is the escape character special
        {{"ABX1", "AB\\X1"}, {"ABX1", "AB\\X1"}},
    };
    // The inner block closes the log before selectRows reads the file, and every case uses a new
    // directory so its rows start at rowid 1.
    for (const SerialCase& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("log.sqlite");
        {
            ActivityLog log(path);
            for (const QString& serial : c.seen)
                log.addDevice(31, "Dock", serial, "f1");
        }
        QStringList stored;
        for (const QStringList& row : selectRows(path, "SELECT serial FROM devices ORDER BY rowid"))
            stored.append(row[0]);
        EXPECT_EQ(stored, c.stored) << c.seen.join(" then ").toStdString();
    }
}

TEST_F(ActivityLogTest, AWildcardSerialIsFoundOnlyAsItself)
{
    // Under LIKE wildcards, SN_1 or SN%1 would match the stored SNX1. Both return -1 here, and
    // SN_1 finds only its own row once it is stored as row 2.
    log->addDevice(31, "Dock", "SNX1", "f1");
    EXPECT_EQ(log->findDeviceRowId(31, "Dock", "SN_1"), -1);
    EXPECT_EQ(log->findDeviceRowId(31, "Dock", "SN%1"), -1);
    EXPECT_EQ(log->findDeviceRowId(31, "Dock", "SNX1"), 1);
    log->addDevice(31, "Dock", "SN_1", "f1");
    EXPECT_EQ(log->findDeviceRowId(31, "Dock", "SN_1"), 2);
}

TEST_F(ActivityLogTest, AQuoteInASerialIsPlainText)
{
    // The serial holds a quote and SQL text. The log has to store it verbatim, match it only as
    // text, and print it unchanged inside the entry.
    const QString hostile = "x' OR 1=1 --";
    log->addDevice(31, "Dock", "AAA", "f1");
    log->addDevice(31, "Dock", hostile, "f1");
    EXPECT_EQ(devices(), QList<QStringList>({{"1", "31", "Dock", "AAA", "f1"}, {"2", "31", "Dock", hostile, "f1"}}));
    EXPECT_EQ(log->findDeviceRowId(31, "Dock", hostile), 2);
    // The longer text less its last character is "x' OR 1=1 -- mor", and the stored serial begins
    // with neither form, so no row matches.
    EXPECT_EQ(log->findDeviceRowId(31, "Dock", "x' OR 1=1 -- more"), -1);
    EXPECT_EQ(log->findDeviceRowId(31, "Dock", "BBB"), -1);
    log->setCurrentDevice(31, "Dock", hostile);
    log->logWriteBlockTest(2);
    QStringList lines;
    // Entries of row 2 only. Each line carries a leading time stamp, which is why only its ending
    // is compared.
    log->entries(lines, 2);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("Write-block test for Dock (x' OR 1=1 --) completed successfully. The device is "
                                  "write-blocked."))
        << lines[0].toStdString();
}

TEST_F(ActivityLogTest, MatchingNeedsTheSameProductAndName)
{
    log->addDevice(31, "Dock", "SN1", "f1");
    EXPECT_EQ(log->findDeviceRowId(31, "Dock", "SN1"), 1);
    EXPECT_EQ(log->findDeviceRowId(32, "Dock", "SN1"), -1);
    EXPECT_EQ(log->findDeviceRowId(31, "dock", "SN1"), -1);
    // Under the prefix rule, every stored serial begins with the empty text, so an empty serial
    // finds row 1. The name, by contrast, must match in letter case.
    EXPECT_EQ(log->findDeviceRowId(31, "Dock", ""), 1) << "an empty serial matches every serial";
}

TEST_F(ActivityLogTest, AnotherNameWithAStoredSerialIsNeitherStoredNorLogged)
{
    log->addDevice(31, "Dock", "SN1", "f1");
    // The product and serial equal the stored row's key, so the row under the other name is
    // refused. Selecting "Other" then finds no row, and the event is dropped.
    log->addDevice(31, "Other", "SN1", "f1");
    EXPECT_EQ(devices().size(), 1);
    log->setCurrentDevice(31, "Other", "SN1");
    log->addActivity("dropped", at(1700000000));
    EXPECT_EQ(details(), QStringList());
}

TEST_F(ActivityLogTest, AChangedFirmwareIsLoggedAndStored)
{
    // An empty stored firmware still counts as different from "f2", so a change is logged. Its
    // text names only Current, and the row takes the new firmware.
    log->addDevice(31, "Dock", "SN1", "");
    log->addDevice(31, "Dock", "SN1", "f2");
    EXPECT_EQ(details(), QStringList({"Firmware for Dock (SN1) has changed since last detected. Current: f2."}));
    EXPECT_EQ(devices(), QList<QStringList>({{"1", "31", "Dock", "SN1", "f2"}}));

    // Clearing everything removes the devices too. The next addDevice is a fresh insert, and
    // repeating it with the same firmware adds no entry.
    log->clearLog(-1);
    log->addDevice(31, "Dock", "SN1", "f1");
    log->addDevice(31, "Dock", "SN1", "f1");
    EXPECT_EQ(details(), QStringList()) << "the same firmware again is no change";
}

TEST_F(ActivityLogTest, EntriesAreNewestFirstInLocalTime)
{
    knownDevice(31, "Dock", "SN1");
    // 1700007200 is 7200 seconds, two hours, after 1700000000. The printed times differ by two
    // hours, with "third" the newest.
    log->addActivity("first", at(1700000000));
    log->addActivity("third", at(1700007200));
    knownDevice(17, "Case", "SN2");
    log->addActivity("second", at(1700003600));

    // TZ=XST-3: three hours ahead of UTC.
    QStringList all{"kept"};
    // entries appends to the list rather than replacing it, which is why "kept" stays first.
    // Entries of every device are merged newest first when the id is -1.
    log->entries(all, -1);
    EXPECT_EQ(all, QStringList({"kept", "[2023-11-15 03:13:20] third", "[2023-11-15 02:13:20] second",
                                "[2023-11-15 01:13:20] first"}));

    QStringList dock;
    log->entries(dock, 1);
    EXPECT_EQ(dock, QStringList({"[2023-11-15 03:13:20] third", "[2023-11-15 01:13:20] first"}));

    QStringList none;
    // An id with no row yields nothing and leaves the list empty.
    log->entries(none, 99);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(ActivityLogTest, DeviceListLabelsEveryStoredDevice)
{
    log->addDevice(31, "Dock", "SN1", "f1");
    log->addDevice(17, "Case", "", "f1");
    // The stale pair must be gone afterwards, so deviceList replaces the list's contents. It
    // returns the number of devices, and a device with an empty serial is labelled by name alone.
    QList<QPair<QString, int>> list{{"stale", 9}};
    EXPECT_EQ(log->deviceList(list), 2);
    EXPECT_EQ(list, (QList<QPair<QString, int>>{{"Dock (SN1)", 1}, {"Case", 2}}));
}

TEST_F(ActivityLogTest, ClearLogRemovesOneDeviceOrEverything)
{
    knownDevice(31, "Dock", "SN1");
    log->addActivity("dock event", at(1700000000));
    knownDevice(17, "Case", "SN2");
    log->addActivity("case event", at(1700000000));

    // Clearing row 1 removes that device and its activity. Row 2 and its entry stay, and the row
    // keeps its id of 2.
    log->clearLog(1);
    EXPECT_EQ(devices(), QList<QStringList>({{"2", "17", "Case", "SN2", "f1"}}));
    EXPECT_EQ(details(), QStringList({"case event"}));

    log->clearLog(-1);
    EXPECT_TRUE(devices().isEmpty());
    EXPECT_TRUE(details().isEmpty());
}

TEST_F(ActivityLogTest, NoEventIsKeptForADeviceWhoseRowWasCleared)
{
    knownDevice(31, "Dock", "SN1");
    // The current row is removed, so the event that follows has no device row and is not kept.
    log->clearLog(1);
    log->logWriteBlockTest(1);
    EXPECT_TRUE(details().isEmpty());

    // Recorded anew, the device takes its events again once it is current.
    log->addDevice(31, "Dock", "SN1", "f1");
    log->setCurrentDevice(31, "Dock", "SN1");
    log->addActivity("back", at(1700000000));
    EXPECT_EQ(details(), QStringList({"back"}));
}

TEST_F(ActivityLogTest, ClearingAnotherDeviceKeepsTheCurrentOne)
{
    log->addDevice(17, "Case", "SN2", "f1");
    knownDevice(31, "Dock", "SN1");
    // Row 1 here is the Case, stored first. The Dock at row 2 stays current, and its event is
    // still stored.
    log->clearLog(1);
    log->addActivity("still current", at(1700000000));
    EXPECT_EQ(details(), QStringList({"still current"}));
}

TEST(ActivityLogFailure, AnUnopenableFileMakesEveryOperationANoOp)
{
    QTemporaryDir dir;
    // The folder does not exist, so the database cannot be opened. Each call below has to return
    // without effect, and clearLog must also return normally.
    ActivityLog log(dir.filePath("missing/folder/log.sqlite"));
    log.addDevice(31, "Dock", "SN1", "f1");
    log.setCurrentDevice(31, "Dock", "SN1");
    log.logWriteBlockTest(1);
    EXPECT_EQ(log.currentDeviceRowId(), -1);
    QList<QPair<QString, int>> list;
    EXPECT_EQ(log.deviceList(list), 0);
    QStringList lines;
    log.entries(lines, -1);
    EXPECT_TRUE(lines.isEmpty());
    log.clearLog(-1);
}

TEST(ActivityLogFile, LivesBesideTheProgram)
{
    // The file sits in the program's own directory under a fixed name.
    EXPECT_EQ(ActivityLog::defaultPath(), QCoreApplication::applicationDirPath() + "/log.sqlite");
}

TEST(ActivityLogTexts, ModeNames)
{
    const struct {
        int mode;
        const char* hpaDco;
        const char* readWrite;
    } cases[] = {
        {-1, "Unknown", ""},
        {0, "Leave HPA and DCO in place", "Read/write"},
        {1, "Temporarily bypass HPA", "Write-blocked"},
        {2, "Permanently unhide HPA", ""},
        {3, "Permanently unhide HPA and DCO", ""},
        {4, "Unknown", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hpaDcoModeText(c.mode), QString(c.hpaDco)) << c.mode;
        EXPECT_EQ(readWriteModeText(c.mode), QString(c.readWrite)) << c.mode;
    }
}

} // namespace

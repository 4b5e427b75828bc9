// The device report: exact text and HTML for representative devices, escaping, and the file write.
#include "DeviceFixtures.h"

#include <DeviceReport.h>
#include <DriveCapacity.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <functional>

using namespace fixtures;

namespace {

// Fixed collection time, so only the creation time differs between runs.
const QDateTime kCollected(QDate(2026, 3, 14), QTime(9, 26, 53));

/// The two report times replaced by a marker, after checking the collected time is the locale's long form
/// and the creation time is a well-formed time of the same form.
QString maskTimes(const QString& report, bool html)
{
    // The collected time must come out in the system locale's long format, and the creation time
    // must parse back in that same format.
    const QString collected = QLocale::system().toString(kCollected, QLocale::LongFormat);
    // Lazy groups 2 and 5 stop at the first cell end or line break, while
    // DotMatchesEverythingOption lets the middle .* cross the lines between the two labels.
    const QRegularExpression pattern(html ? "(Data Collected:</td><td>)(.*?)(</td>).*(Report Created:</td><td>)(.*?)(</td>)"
                                          : "(Data Collected: )(.*?)(\n).*(Report Created: )(.*?)(\n)",
                                     QRegularExpression::DotMatchesEverythingOption);
    const auto match = pattern.match(report);
    EXPECT_TRUE(match.hasMatch());
    // With no match the report goes back unmasked, so the golden comparison fails as well and
    // prints the full text.
    if (!match.hasMatch())
        return report;
    EXPECT_EQ(match.captured(2), collected);
    const QDateTime created = QLocale::system().toDateTime(match.captured(5), QLocale::LongFormat);
    EXPECT_TRUE(created.isValid()) << match.captured(5).toStdString();
    QString masked = report;
    // The later span is replaced first so the earlier span's offsets stay valid; replacing group 2
    // first would shift group 5 whenever the lengths differ.
    masked.replace(match.capturedStart(5), match.capturedLength(5), "<created>");
    masked.replace(match.capturedStart(2), match.capturedLength(2), "<collected>");
    return masked;
}

QString readGolden(const QString& name)
{
    QFile file(QStringLiteral(GOLDEN_DIR "/") + name);
    // A missing file yields a message that names it, so the comparison fails with that name rather
    // than against an empty text.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("missing golden file %1").arg(name);
    return QString::fromUtf8(file.readAll());
}

/// Set DREVIK_WRITE_GOLDEN to a folder to see what the report writes now (never read back by the test).
void offerGolden(const QString& name, const QString& text)
{
    // An unset or empty variable writes nothing, and a file that cannot be opened is skipped
    // silently.
    const QString dir = qEnvironmentVariable("DREVIK_WRITE_GOLDEN");
    if (dir.isEmpty())
        return;
    QFile file(dir + "/" + name);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
}

struct GoldenCase {
    const char* name;
    // A factory, so each format gets a freshly built record.
    std::function<Device()> make;
};

Device withUnusedRow()
{
    Device d = dockWithDrive();
    // 1000 - 900 - 50 - 0 leaves 50 unused sectors, which gives the report an unused row.
    setCapacity(d, 1000, 900, 50, 0);
    return d;
}

Device withLedRows()
{
    // The dock reports no sizes: visible from the volumes, HPA and DCO unknown; status from SMART.
    Device d = dockWithDrive();
    setCapacity(d, -1, -1, -1, -1);
    // The first label holds non-ASCII UTF-8 bytes, which the save test later looks for in the
    // written file.
    setVolumes(d, {{"Daten \xC3\x84rger", 'E', 1000000000}, {"Extra", 'F', 500000000}});
    d.driveInfo.smartValid = true;
    d.driveInfo.smart.temperature = 37;
    d.driveInfo.smart.startStopCount = 5000;
    d.driveInfo.smart.powerCycleCount = 4000;
    d.driveInfo.smart.reallocatedSectors = 3;
    d.driveInfo.health[0] = 1;
    return d;
}

Device oneSectorOfOneByte()
{
    Device d = dockWithDrive();
    // One sector of one byte, the smallest non-zero size, together with a one-byte volume.
    setCapacity(d, 1, 1, 0, 0, 1);
    setVolumes(d, {{"ONE", 'E', 1}});
    return d;
}

Device perFieldWords()
{
    // Every value missing: the report's own word for each field.
    Device d;
    // Only the scan validity and maker flags are set; every other field keeps the record's
    // defaults.
    d.driveInfo.valid = true;
    d.dock.isQuarnDevice = true;
    setFieldText(d.dock.serialNumber, "00000000001A");
    // These modes lie outside the values used by the other cases (0 and 1 for read/write, 0 to 3
    // for HPA/DCO).
    d.dock.readWriteMode = 7;
    d.dock.hpaDcoMode = -1;
    d.driveInfo.health[0] = 2;
    return d;
}

// Each name is the base of two golden files, one ending in .html and one in .txt.
const GoldenCase kGoldenCases[] = {
    {"default", [] { return Device(); }},
    {"dock_full", dockWithDrive},
    {"unused_row", withUnusedRow},
    {"led_rows", withLedRows},
    {"one_sector", oneSectorOfOneByte},
    {"tamblet_no_digest", [] { return tambletWithVolumes(""); }},
    {"tamblet_verified", [] { return tambletWithVolumes("9a8b7c6d5e4f30211203f4e5d6c7b8a9"); }},
    {"per_field_words", perFieldWords},
};

} // namespace

TEST(DeviceReport, GoldenFiles)
{
    for (const GoldenCase& c : kGoldenCases) {
        // The cast gives the braced list a single element type for the range loop.
        for (int format : {int(ReportHtml), int(ReportText)}) {
            const bool html = format == ReportHtml;
            const QString name = QStringLiteral("%1.%2").arg(c.name, html ? "html" : "txt");
            SCOPED_TRACE(name.toStdString());
            const Device device = c.make();
            // Times are masked before the text is offered and compared, so written golden files
            // are already stable.
            const QString report = maskTimes(reportText(format, &device, kCollected), html);
            offerGolden(name, report);
            // Compared as std::string so that a failure prints both texts.
            EXPECT_EQ(report.toStdString(), readGolden(name).toStdString());
        }
    }
}

TEST(DeviceReport, SavedFileIsTheReportInUtf8WithoutBomAndWithLineFeeds)
{
    QTemporaryDir dir;
    Device device = withLedRows();
    for (int format : {int(ReportHtml), int(ReportText)}) {
        const QString path = dir.filePath(format == ReportHtml ? "r.html" : "r.txt");
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(100000, 'x')); // a longer file is truncated, not overwritten in part
        }
        // The file is pre-filled with 100000 bytes, so a save that only overwrote the start would
        // leave a tail behind.
        ASSERT_TRUE(saveReport(format, path, &device, kCollected));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The UTF-8 byte order mark must not lead the file.
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
        EXPECT_FALSE(bytes.contains('\r'));
        // A run of nine x's is taken as leftover content from the old, longer file.
        EXPECT_FALSE(bytes.contains('x' + QByteArray("xxxxxxxx")));
        EXPECT_TRUE(bytes.contains("Daten \xC3\x84rger (E:)"));
        // Both sides are masked because the file and the fresh report are created at different
        // moments.
        EXPECT_EQ(maskTimes(QString::fromUtf8(bytes), format == ReportHtml).toStdString(),
                  maskTimes(reportText(format, &device, kCollected), format == ReportHtml).toStdString());
    }
}

TEST(DeviceReport, SaveThatDoesNotReachTheFileIsFalse)
{
    QTemporaryDir dir;
    // An empty plain file, whose path is then used below as though it were a folder.
    QFile blocker(dir.filePath("plain-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Device device = dockWithDrive();
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"folder that does not exist", dir.filePath("missing/report.html")},
        {"folder that is a file", dir.filePath("plain-file/report.txt")},
        {"the folder itself", dir.path()},
        // Opens, but the flush fails for want of space.
        {"a device without space", "/dev/full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each path must fail in both formats.
        EXPECT_FALSE(saveReport(ReportHtml, c.path, &device, kCollected));
        EXPECT_FALSE(saveReport(ReportText, c.path, &device, kCollected));
    }
}

TEST(DeviceReport, HostileDeviceTextsAreEscapedInHtmlOnly)
{
    Device d = dockWithDrive();
    setFieldText(d.driveInfo.drive.model, "<script>alert(1)</script>");
    setVolumes(d, {{"a&b\"c", 'E', 1000}});
    setFieldText(d.dock.name, "<img src=x onerror=alert(2)>");
    // The vendor text names the drive serial's placeholder, which the Manufacturer check below
    // relies on.
    setFieldText(d.driveInfo.drive.vendor, "$(dr_serial)");

    const QString html = reportText(ReportHtml, &d, kCollected);
    // No raw tag may survive anywhere in the HTML.
    EXPECT_FALSE(html.contains("<script>"));
    EXPECT_FALSE(html.contains("<img"));
    EXPECT_TRUE(html.contains("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>"));
    // The ampersand and the double quote are both escaped inside the volume cell.
    EXPECT_TRUE(html.contains("<td>a&amp;b&quot;c (E:)</td>"));
    EXPECT_TRUE(html.contains("<td>&lt;img src=x onerror=alert(2)&gt;</td>"));
    // Replacement stays sequential: a value naming a later placeholder is filled by it.
    EXPECT_TRUE(html.contains("<td>Manufacturer</td><td>WX41A0123456</td>"));

    const QString text = reportText(ReportText, &d, kCollected);
    // The text report keeps the same values without any escaping.
    EXPECT_TRUE(text.contains("   Model Number      = <script>alert(1)</script>\n"));
    EXPECT_TRUE(text.contains("   Mounted Volume(s) = a&b\"c (E:)\n"));
    EXPECT_TRUE(text.contains("   Product Name         = <img src=x onerror=alert(2)>\n"));
}

TEST(DeviceReport, MakersWebAddressComesFromTheSettings)
{
    // A folder of this test's own: the other report tests run beside it and read the same key.
    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    // Points INI user-scope settings at the temporary folder, so this store and the report read
    // the key from there.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user.path());
    QSettings store(QSettings::IniFormat, QSettings::UserScope, "Quarn", "Drevik");
    store.setValue("endpoints/website", "http://maker.test/?a=1&b=\"2\"");
    // Flushed to disk before the report reads the key.
    store.sync();
    // The address is escaped in both the href and the link text, with the ampersand and the quotes
    // turned into entities.
    EXPECT_EQ(reportFooter(ReportHtml).toStdString(),
              "<p>Drevik - 3.0.0.4<br>Quarn, Inc.<br><a href=\"http://maker.test/?a=1&amp;b=&quot;2&quot;\">"
              "http://maker.test/?a=1&amp;b=&quot;2&quot;</a></p></html>");
    // The text footer keeps the raw address and ends with a rule of 69 asterisks.
    EXPECT_TRUE(reportFooter(ReportText).endsWith("Quarn, Inc.\nhttp://maker.test/?a=1&b=\"2\"\n" + QString(69, '*')));
    store.remove("endpoints/website");
    store.sync();
    // With the key removed, the footer falls back to its built-in address.
    EXPECT_TRUE(reportFooter(ReportText).contains("\nhttp://www.quarn.example/\n"));
}

TEST(DeviceReport, PercentCells)
{
    const struct {
        const char* what;
        qint64 max, visible;
        const char* cell; // the visible row's percent cell
    } cases[] = {
        {"999 of 1000 rounds up", 1000, 999, "100%"},
        {"4 of 1000 rounds down", 1000, 4, "0%"},
        {"5 of 1000 is a half, rounded up", 1000, 5, "1%"},
        {"maximum of 0", 0, 5, "---"},
        {"beyond an int", 1, qint64(1) << 40, "---"},
        {"unknown maximum", -1, 5, "---"},
    };
    // 999 of 1000 is 99.9%, shown as 100%; 5 of 1000 is 0.5%, rounded half up to 1%; a zero or
    // unknown maximum, or a percent too large for an int (2^40 of 1), gives "---".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device d = dockWithDrive();
        setCapacity(d, c.max, c.visible, 0, 0);
        // Only the capacity section is rendered, with dockWithDrive's 512-byte sectors, hence
        // visible * 512 in the byte cell.
        const QString html = reportDriveCapacity(ReportHtml, &d);
        const QString expected = QStringLiteral("<td>Visible Capacity</td><td>%1</td><td>%2</td><td>%3</td>")
                                     .arg(c.visible)
                                     .arg(c.visible * 512)
                                     .arg(c.cell);
        EXPECT_TRUE(html.contains(expected)) << html.toStdString();
        // An unknown maximum prints "---" and any other maximum prints its number.
        EXPECT_TRUE(html.contains("<td>Max Capacity</td><td>" + (c.max == -1 ? QString("---") : QString::number(c.max))));
    }
}

TEST(DeviceReport, ProductValues)
{
    // Product id keeps four digits: 23 becomes 0023 and 12345 keeps its last four, 2345. Vendor id
    // 2344 is 0x928, printed as 0928. Placeholder serials match case-sensitively, so the lowercase
    // one is printed as given.
    const struct {
        const char* what;
        std::function<void(Device&)> change;
        const char* line;
    } cases[] = {
        {"product id padded", [](Device& d) { d.dock.productId = 23; }, "   Product ID = 0023\n"},
        {"product id cut to four", [](Device& d) { d.dock.productId = 12345; }, "   Product ID = 2345\n"},
        {"product id unknown", [](Device& d) { d.dock.productId = -1; }, "   Product ID = Unavailable\n"},
        {"vendor id hex", [](Device& d) { d.dock.usbVendorId = 2344; }, "   Vendor ID  = 0928\n"},
        {"chip id top bit", [](Device& d) { d.dock.chipIdLo = qint32(0xFEDCBA98u); }, "   Chip ID   = FEDCBA98\n"},
        {"placeholder serial B", [](Device& d) { setFieldText(d.dock.serialNumber, "00000000001B"); },
         "   Unique ID/Serial No. = Value not stored.\n"},
        {"placeholder serial long", [](Device& d) { setFieldText(d.dock.serialNumber, "ABCDEF0123456789"); },
         "   Unique ID/Serial No. = Value not stored.\n"},
        {"placeholder serial other case", [](Device& d) { setFieldText(d.dock.serialNumber, "abcdef0123456789"); },
         "   Unique ID/Serial No. = abcdef0123456789\n"},
        {"empty serial", [](Device& d) { setFieldText(d.dock.serialNumber, ""); }, "   Unique ID/Serial No. = Unknown\n"},
        {"read/write", [](Device& d) { d.dock.readWriteMode = 0; }, "   Read/Write Status    = Read/write mode\n"},
        {"mode 0", [](Device& d) { d.dock.hpaDcoMode = 0; }, "   HPA/DCO Behavior     = Leave in place\n"},
        {"mode 3", [](Device& d) { d.dock.hpaDcoMode = 3; },
         "   HPA/DCO Behavior     = Permanently unhide HPA and DCO\n"},
        {"temperature 0", [](Device& d) { d.driveInfo.temperature[0] = 0; }, "   Temperature  = 0 C\n"},
        {"SMART over the dock's temperature",
         [](Device& d) {
             // Once SMART is valid, its temperature of 30 replaces the dock's 41.
             d.driveInfo.smartValid = true;
             d.driveInfo.smart.temperature = 30;
         },
         "   Temperature  = 30 C\n"},
    };
    // Each case changes one value on a fresh full dock record and looks for one exact line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device d = dockWithDrive();
        c.change(d);
        const QString text = reportText(ReportText, &d, kCollected);
        EXPECT_TRUE(text.contains(c.line)) << text.toStdString();
    }
}

TEST(DeviceReport, WriteBlockerDigest)
{
    const struct {
        const char* digest;
        const char* shown;
    } cases[] = {
        {"", "Not calculated."},
        // The library's text for a unit that delivered no digest.
        {"00000000000000000000000000000000", "Not calculated."},
        {"3c5f0a9e7b21d4c88e6f1a2b3d4c5e6f", "3c5f0a9e7b21d4c88e6f1a2b3d4c5e6f (Verified)"},
        {"3C5F0A9E7B21D4C88E6F1A2B3D4C5E6F", "3C5F0A9E7B21D4C88E6F1A2B3D4C5E6F"},
        {"11111111111111111111111111111111", "11111111111111111111111111111111"},
    };
    // Only the lowercase digest is marked verified; the same digits in capitals and a different
    // digest are shown without the mark.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digest);
        const Device d = tambletWithVolumes(c.digest);
        // The text line and the HTML cell must carry the same wording.
        EXPECT_TRUE(reportText(ReportText, &d, kCollected).contains(QStringLiteral("   Firmware Hash        = %1\n").arg(c.shown)));
        EXPECT_TRUE(reportText(ReportHtml, &d, kCollected).contains(QStringLiteral("<td>Firmware Hash</td><td>%1</td>").arg(c.shown)));
    }
}

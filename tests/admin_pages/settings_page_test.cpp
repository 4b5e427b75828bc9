// The Settings page over a user's INI file in a temporary directory.
#include "WidgetSettings.h"

#include "../core/qt_print.h"
#include "public_slots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocument>

#include "Settings.h"

#include <gtest/gtest.h>

namespace {

// Object names of the six check boxes. In the defaults, those beginning with warn are checked and
// the others are not.
const char* const kCheckBoxes[] = {"detectWbTest", "detectHash", "warnRescan", "warnWbTest", "warnUpdateCheck",
                                   "warnLink"};

class SettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Both scopes are redirected into the temporary directory, so values from the machine or
        // the user's real settings never reach the page.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path() + "/user");
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir.path() + "/system");
    }

    // Where QSettings puts the user-scope INI file for the organisation and application names
    // given in store().
    QString iniPath() const { return dir.path() + "/user/Quarn/Drevik.ini"; }

    QByteArray fileBytes() const
    {
        QFile file(iniPath());
        // A missing file reads as empty bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    /// Writes keys as a user editing the file would find them.
    void store(const QList<QPair<QString, QVariant>>& values)
    {
        // Same scope and names that the page's settings resolve to, so values written here are
        // what refresh reads. The file is written when settings goes out of scope.
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Quarn", "Drevik");
        for (const auto& value : values)
            settings.setValue(value.first, value.second);
    }

    /// Every key of the file with its value as text.
    QMap<QString, QString> fileValues() const
    {
        // Opened by path rather than by names, so it sees exactly what is on disk.
        QSettings settings(iniPath(), QSettings::IniFormat);
        QMap<QString, QString> values;
        for (const QString& key : settings.allKeys())
            values.insert(key, settings.value(key).toString());
        return values;
    }

    template <typename T>
    T* child(const char* name)
    {
        // A missing child fails the test with its name and returns null.
        T* widget = page.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QCheckBox* box(const char* name) { return child<QCheckBox>(name); }
    QComboBox* fileType() { return child<QComboBox>("comboFileType"); }
    QComboBox* frequency() { return child<QComboBox>("comboCheckFrequency"); }
    QString status() { return child<QLabel>("saveStatus")->text(); }

    QTemporaryDir dir;
    // Members are constructed before SetUp runs, so the page's constructor runs before the
    // settings paths are redirected. Every test calls refresh or reset before checking stored
    // values.
    WidgetSettings page;
};

QStringList items(QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

TEST_F(SettingsPageTest, TheFormHoldsTheTextsAndToolTips)
{
    const struct {
        const char* name;
        const char* text;
        const char* toolTip;
        bool richToolTip;
    } cases[] = {
        {"detectWbTest", "Perform write-block test (all devices except USB/Media Tamblets)",
         "Drives will be temporarily dismounted. Go to the 'Products' tab to manually test USB/Media Tamblets.", false},
        {"detectHash", "Calculate firmware hash (USB and Media Tamblets only)",
         "Adds 45+ seconds to scan time per device. USB and Media Tamblets only. ", false},
        {"warnRescan", "Rescanning for devices", "Drives may be temporarily dismounted during scans.", true},
        {"warnWbTest", "Performing write-block test",
         "During the test, files will be written to the drive and the drive will be temporarily dismounted. "
         "Remaining test files will be removed afterwards.",
         true},
        {"warnUpdateCheck", "Communicating with Quarn servers over internet",
         "Communicating with Quarn servers is necessary to check for firmware or app updates.", true},
        {"warnLink", "Opening links outside the Drevik app",
         "Some links will open outside of the Drevik app. Web pages will open in your default browser. Email "
         "address links will open in your default email client.",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QCheckBox* control = box(c.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->text(), c.text);
        // Rich tool tips are compared by their plain text after HTML parsing; plain ones are
        // compared as they stand.
        EXPECT_EQ(Qt::mightBeRichText(control->toolTip()), c.richToolTip);
        QTextDocument shown;
        shown.setHtml(control->toolTip());
        EXPECT_EQ(c.richToolTip ? shown.toPlainText() : control->toolTip(), c.toolTip);
        if (c.richToolTip) {
            EXPECT_EQ(shown.blockCount(), 1) << "one paragraph";
        }
    }

    const struct {
        const char* name;
        const char* text;
        bool enabled;
    } labels[] = {
        {"title", "Settings", true},
        {"subtitle", "Make changes to your Drevik app settings.", true},
        {"label_2", "Note: Enabling these options will increase scan times.", false},
        {"label", "Default device report type:", true},
        {"label_3", "Check for app updates on startup:", true},
        {"labelNextCheck", "Next check:", false},
        {"saveStatus", "", false},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.name);
        QLabel* label = child<QLabel>(l.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), l.text);
        EXPECT_EQ(label->isEnabled(), l.enabled);
    }
    EXPECT_TRUE(child<QLabel>("subtitle")->wordWrap());
    EXPECT_TRUE(child<QLabel>("label_2")->font().italic());
    EXPECT_TRUE(child<QLabel>("labelNextCheck")->isHidden()) << "the constructor hides it";

    EXPECT_EQ(child<QGroupBox>("groupBox")->title(), "During device detection:");
    EXPECT_EQ(child<QGroupBox>("groupFirmware")->title(), "Display prompts before the following actions:");
    EXPECT_EQ(child<QGroupBox>("groupDrevikSettings__FileType")->title(), "Other");
    EXPECT_EQ(child<QFrame>("groupSettings")->frameShape(), QFrame::StyledPanel);
    EXPECT_EQ(child<QPushButton>("buttonSave")->text(), "Save");
    EXPECT_EQ(child<QPushButton>("buttonDefaults")->text(), "Use Defaults");

    EXPECT_EQ(items(fileType()), QStringList({"HTML", "Text"}));
    EXPECT_EQ(items(frequency()), QStringList({"Never", "Daily", "Weekly", "Monthly"}));
    for (QComboBox* combo : {fileType(), frequency()})
        EXPECT_EQ(QString(combo->view()->metaObject()->className()), "QListView");
}

TEST_F(SettingsPageTest, AFreshUserSeesTheDefaults)
{
    page.refresh();
    // Defaults: every warn box is checked and every detect box is unchecked.
    for (const char* name : kCheckBoxes)
        EXPECT_EQ(box(name)->isChecked(), QString(name).startsWith("warn")) << name;
    EXPECT_EQ(fileType()->currentIndex(), 0);
    EXPECT_EQ(frequency()->currentIndex(), 0);
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(QFile::exists(iniPath())) << "showing writes nothing";
}

TEST_F(SettingsPageTest, EachControlChangedShowsUnsavedAndChangedBackShowsOneSpace)
{
    page.refresh();
    for (const char* name : kCheckBoxes) {
        SCOPED_TRACE(name);
        box(name)->click();
        EXPECT_EQ(status(), "Changes not yet saved.");
        box(name)->click();
        // One space, not an empty text, marks a page that was changed and then brought back to the
        // saved state. An untouched page shows an empty text.
        EXPECT_EQ(status(), " ");
    }
    for (QComboBox* combo : {fileType(), frequency()}) {
        SCOPED_TRACE(combo->objectName().toStdString());
        combo->setCurrentIndex(1);
        EXPECT_EQ(status(), "Changes not yet saved.");
        combo->setCurrentIndex(0);
        EXPECT_EQ(status(), " ");
    }
    EXPECT_FALSE(QFile::exists(iniPath())) << "changing a control writes nothing";
}

TEST_F(SettingsPageTest, SaveWritesExactlyTheEightKeys)
{
    page.refresh();
    box("detectHash")->click();
    box("warnLink")->click();
    fileType()->setCurrentIndex(1);
    frequency()->setCurrentIndex(3);
    child<QPushButton>("buttonSave")->click();

    // Six booleans from the boxes, with detectHash and warnLink flipped from their defaults, plus
    // the two combo indexes. report/type sits in a group and appCheckFrequency at the top level.
    const QMap<QString, QString> expected = {
        {"detect/hash", "true"}, {"detect/wbtest", "false"}, {"warn/rescan", "true"}, {"warn/wbtest", "true"},
        {"warn/check", "true"},  {"warn/link", "false"},     {"report/type", "1"},    {"appCheckFrequency", "3"},
    };
    EXPECT_EQ(fileValues(), expected);
    EXPECT_EQ(status(), "Changes saved.");
    EXPECT_TRUE(box("detectHash")->isChecked());
    EXPECT_EQ(frequency()->currentIndex(), 3);

    // The saved state follows the save: touching a control and undoing it shows " ".
    box("warnRescan")->click();
    box("warnRescan")->click();
    EXPECT_EQ(status(), " ");
}

TEST_F(SettingsPageTest, SaveWithNothingChangedWritesAllEightKeys)
{
    page.refresh();
    child<QPushButton>("buttonSave")->click();
    // A save writes all eight keys even when none differ from the defaults.
    EXPECT_EQ(fileValues().keys(), QStringList({"appCheckFrequency", "detect/hash", "detect/wbtest", "report/type",
                                                "warn/check", "warn/link", "warn/rescan", "warn/wbtest"}));
    EXPECT_EQ(status(), "Changes saved.");
}

TEST_F(SettingsPageTest, UseDefaultsChangesTheControlsAndWritesNothing)
{
    store({{"detect/hash", true}, {"detect/wbtest", true}, {"warn/rescan", false}, {"warn/wbtest", false},
           {"warn/check", false}, {"warn/link", false}, {"report/type", 1}, {"appCheckFrequency", 2}});
    // Captured after store, so the comparison shows that Use Defaults leaves the file untouched.
    const QByteArray before = fileBytes();
    page.refresh();
    child<QPushButton>("buttonDefaults")->click();

    for (const char* name : kCheckBoxes)
        EXPECT_EQ(box(name)->isChecked(), QString(name).startsWith("warn")) << name;
    EXPECT_EQ(fileType()->currentIndex(), 0);
    EXPECT_EQ(frequency()->currentIndex(), 0);
    // Only the combos' movement changes the status here; the check boxes set by code do not, as
    // the next test shows.
    EXPECT_EQ(status(), "Changes not yet saved.") << "the combos moved";
    EXPECT_EQ(fileBytes(), before);

    child<QPushButton>("buttonSave")->click();
    // Read back through the program's own setting functions once Save has written the defaults.
    EXPECT_FALSE(settingDetectHash());
    EXPECT_TRUE(settingWarnLink());
    EXPECT_EQ(settingAppCheckFrequency(), 0);
}

TEST_F(SettingsPageTest, UseDefaultsWithBothCombosAtZeroLeavesTheStatus)
{
    store({{"detect/hash", true}, {"warn/link", false}});
    page.refresh();
    child<QPushButton>("buttonDefaults")->click();
    EXPECT_TRUE(box("warnLink")->isChecked());
    EXPECT_FALSE(box("detectHash")->isChecked());
    EXPECT_EQ(status(), "") << "check boxes set by code do not re-evaluate the status";
}

TEST_F(SettingsPageTest, AStoredIndexOutsideTheCombosShowsTheFirstItemAndSavesIt)
{
    const struct {
        const char* name;
        int reportType;
        int frequency;
    } cases[] = {{"too large", 7, 4}, {"negative", -1, -3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store({{"report/type", c.reportType}, {"appCheckFrequency", c.frequency}});
        page.refresh();
        EXPECT_EQ(fileType()->currentIndex(), 0);
        EXPECT_EQ(frequency()->currentIndex(), 0);
        EXPECT_EQ(fileType()->currentText(), "HTML");
        // The fallback itself counts as no change, so the status stays empty.
        EXPECT_EQ(status(), "");
        frequency()->setCurrentIndex(1);
        frequency()->setCurrentIndex(0);
        EXPECT_EQ(status(), " ") << "index 0 is the saved state";

        child<QPushButton>("buttonSave")->click();
        // Saving stores the shown index 0, which replaces the out-of-range values.
        EXPECT_EQ(settingReportType(), 0);
        EXPECT_EQ(settingAppCheckFrequency(), 0);
    }
}

TEST_F(SettingsPageTest, RefreshDropsUnsavedEdits)
{
    store({{"report/type", 1}});
    page.refresh();
    box("detectWbTest")->click();
    // Index 0 differs from the stored 1, so this is an unsaved edit.
    fileType()->setCurrentIndex(0);
    ASSERT_EQ(status(), "Changes not yet saved.");

    // reset rereads the file: the stored report type 1 comes back, the unsaved box change is lost,
    // and the file keeps its single key.
    page.reset();
    EXPECT_FALSE(box("detectWbTest")->isChecked());
    EXPECT_EQ(fileType()->currentIndex(), 1);
    EXPECT_EQ(status(), "");
    EXPECT_EQ(fileValues().keys(), QStringList({"report/type"}));
}

TEST_F(SettingsPageTest, PublicSlotsComeInTheirOrder)
{
    // The order matters, since the helper lists the page's own slots as they are declared.
    EXPECT_EQ(publicSlotsOf(page.metaObject()), QStringList({"reset() -> void", "refresh() -> void", "save() -> void",
                                                             "useDefaults() -> void", "detectChanges() -> void"}));
}

TEST_F(SettingsPageTest, CheckBoxesReactToClicksAndCombosToEveryIndexChange)
{
    page.refresh();
    // A check box changed by code emits no clicked(): the status stays as the refresh left it.
    for (const char* name : kCheckBoxes)
        box(name)->setChecked(!box(name)->isChecked());
    EXPECT_EQ(status(), "");
    // A combo changed by code emits currentIndexChanged(int), not activated(int).
    frequency()->setCurrentIndex(2);
    EXPECT_EQ(status(), "Changes not yet saved.");
}

TEST_F(SettingsPageTest, UseDefaultsThatBringsTheCombosBackToTheSavedStateShowsOneSpace)
{
    page.refresh();
    fileType()->setCurrentIndex(1);
    ASSERT_EQ(status(), "Changes not yet saved.");
    child<QPushButton>("buttonDefaults")->click();
    // Use Defaults moved the report type back to 0, the saved state, so the status goes to one
    // space rather than unsaved.
    EXPECT_EQ(status(), " ");
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(SettingsPageTest, AHandEditedFileWithValuesOutsideTheCombosShowsTheFirstItems)
{
    QDir().mkpath(dir.path() + "/user/Quarn");
    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written by hand: frequency 12 and report type 2 both lie outside their combos.
    file.write("[General]\nappCheckFrequency=12\n\n[report]\ntype=2\n\n[warn]\nlink=false\n");
    file.close();

    page.refresh();
    EXPECT_EQ(fileType()->currentText(), "HTML");
    EXPECT_EQ(frequency()->currentText(), "Never");
    EXPECT_FALSE(box("warnLink")->isChecked());
    // Saving replaces the out-of-range values with index 0 and keeps link as false.
    child<QPushButton>("buttonSave")->click();
    EXPECT_EQ(fileValues().value("report/type"), "0");
    EXPECT_EQ(fileValues().value("appCheckFrequency"), "0");
    EXPECT_EQ(fileValues().value("warn/link"), "false");
}

} // namespace

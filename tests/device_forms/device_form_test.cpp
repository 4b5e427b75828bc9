// The forms of the Drive and HPA/DCO Behavior pages as built: names, static texts, grid places, tab order.
#include <WidgetDrive.h>
#include <WidgetHpaDco.h>

#include <QAbstractButton>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

/// The text a form gives a label, button or group box, or a note that the object is missing.
std::string formText(const QWidget& page, const char* name)
{
    // findChild by name searches all descendants, so nested widgets are found.
    QObject* object = page.findChild<QObject*>(name);
    if (!object)
        return std::string("<no ") + name + ">";
    // Labels and buttons report text() and group boxes title(). The placeholder results make a
    // missing or wrong-typed object show up in the failure message.
    if (auto* label = qobject_cast<QLabel*>(object))
        return label->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(object))
        return button->text().toStdString();
    if (auto* group = qobject_cast<QGroupBox*>(object))
        return group->title().toStdString();
    return "<not a text widget>";
}

/// "row,column,rowspan,colspan" of `name` in the grid `gridName`.
std::string gridPlace(const QWidget& page, const char* gridName, const char* name)
{
    // Grid and widget are both looked up by object name anywhere under the page.
    auto* grid = page.findChild<QGridLayout*>(gridName);
    QWidget* widget = page.findChild<QWidget*>(name);
    if (!grid || !widget)
        return "<missing>";
    // indexOf is -1 unless the widget is an item of this particular grid, so a widget placed in
    // another layout reads "<not in grid>".
    const int index = grid->indexOf(widget);
    if (index < 0)
        return "<not in grid>";
    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    // For example, the second cell of the first row with no spans gives "0,1,1,1".
    return std::to_string(row) + "," + std::to_string(column) + "," + std::to_string(rowSpan) + ","
        + std::to_string(columnSpan);
}

struct Text {
    const char* name;
    const char* text;
};

struct Place {
    const char* name;
    const char* place;
};

// N is deduced from the array reference, so a table of any length can be passed without a count.
template <std::size_t N>
void expectTexts(const QWidget& page, const Text (&texts)[N])
{
    for (const Text& t : texts)
        EXPECT_EQ(formText(page, t.name), t.text) << t.name;
}

template <std::size_t N>
void expectPlaces(const QWidget& page, const char* grid, const Place (&places)[N])
{
    for (const Place& p : places)
        EXPECT_EQ(gridPlace(page, grid, p.name), p.place) << p.name;
}

} // namespace

TEST(DeviceForms, DrivePage)
{
    WidgetDrive page;
    EXPECT_EQ(page.objectName(), "WidgetDrive");
    // "Form" is the title the form is built with and is checked as it stands.
    EXPECT_EQ(page.windowTitle(), "Form");
    const Text texts[] = {
        {"title", "Drive"},
        {"groupDetails", "Details"},
        {"manufacturerTitle", "Manufacturer:"},
        {"serialTitle", "Serial:"},
        {"fwRevTitle", "Firmware Revision:"},
        {"groupStatus", "Status"},
        {"temperatureTitle", "Temperature:"},
        {"healthTitle", "Health:"},
        {"powerCyclesTitle", "Power Cycles:"},
        {"startsStopsTitle", "Starts/Stops:"},
        {"badSectorsTitle", "Bad Sectors:"},
        {"groupCapacity", ""},
        {"label_14", ""},
        {"sectorsTitle", "Sectors"},
        {"bytesTitle", "Bytes"},
        {"percentTitle", "% of Max Capacity"},
        {"capacityMaxTitle", "Max Capacity"},
        {"capacityVisibleTitle", "Visible Capacity"},
        {"hpaTitle", "HPA Size"},
        {"dcoTitle", "DCO Size"},
        {"capacityUnusedTitle", "Unused Space"},
        {"hpaNoSizeTitle", "HPA"},
        {"hpaNoSize", "Refer to LED on device"},
        {"dcoNoSizeTitle", "DCO"},
        {"dcoNoSize", "Refer to LED on device"},
    };
    expectTexts(page, texts);

    // In gridLayout_3, each title sits in column 0 and its value in column 1 of the same row, rows
    // 0 to 4.
    const Place details[] = {
        {"manufacturerTitle", "0,0,1,1"}, {"manufacturer", "0,1,1,1"}, {"modelTitle", "1,0,1,1"}, {"model", "1,1,1,1"},
        {"serialTitle", "2,0,1,1"},       {"serial", "2,1,1,1"},       {"fwRevTitle", "3,0,1,1"}, {"fwRev", "3,1,1,1"},
        {"volumesTitle", "4,0,1,1"},      {"volumes", "4,1,1,1"},
    };
    expectPlaces(page, "gridLayout_3", details);
    const Place status[] = {
        {"temperatureTitle", "0,0,1,1"}, {"temperature", "0,1,1,1"}, {"healthTitle", "1,0,1,1"},
        {"health", "1,1,1,1"},           {"powerCyclesTitle", "2,0,1,1"}, {"powerCycles", "2,1,1,1"},
        {"startsStopsTitle", "3,0,1,1"}, {"startsStops", "3,1,1,1"},  {"badSectorsTitle", "4,0,1,1"},
        {"badSectors", "4,1,1,1"},
    };
    expectPlaces(page, "gridLayout_4", status);

    // The capacity table: the style sheet and the row rules go by these cells.
    const char* const rows[][4] = {
        {"label_14", "sectorsTitle", "bytesTitle", "percentTitle"},
        {"capacityMaxTitle", "capacityMaxSectors", "capacityMaxBytes", "capacityMaxPercent"},
        {"capacityVisibleTitle", "capacityVisibleSectors", "capacityVisibleBytes", "capacityVisiblePercent"},
        {"hpaTitle", "hpaSectors", "hpaBytes", "hpaPercent"},
        {"dcoTitle", "dcoSectors", "dcoBytes", "dcoPercent"},
        {"capacityUnusedTitle", "capacityUnusedSectors", "capacityUnusedBytes", "capacityUnusedPercent"},
    };
    // The unused-space row is grid row 8, so rows 5 to 7 hold no cells of this table.
    const int rowNumbers[] = {0, 1, 2, 3, 4, 8};
    for (int r = 0; r < 6; ++r)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(gridPlace(page, "gridLayout_2", rows[r][column]).substr(0, 4),
                      std::to_string(rowNumbers[r]) + "," + std::to_string(column) + ",")
                << rows[r][column];
    for (const Place& p : {Place{"hpaNoSizeTitle", "11,0"}, Place{"hpaNoSize", "11,1"}, Place{"dcoNoSizeTitle", "12,0"},
                           Place{"dcoNoSize", "12,1"}, Place{"sectorSize", "15,1"}})
        EXPECT_EQ(gridPlace(page, "gridLayout_2", p.name).substr(0, std::string(p.place).size() + 1),
                  std::string(p.place) + ",")
            << p.name;

    auto* cells = page.findChild<QGridLayout*>("gridLayout_2");
    ASSERT_TRUE(cells);
    // Zero spacing and margins leave the capacity cells touching each other.
    EXPECT_EQ(cells->horizontalSpacing(), 0);
    EXPECT_EQ(cells->verticalSpacing(), 0);
    EXPECT_EQ(cells->contentsMargins(), QMargins());
    // The sector-size label is expected disabled as built.
    EXPECT_FALSE(page.findChild<QLabel*>("sectorSize")->isEnabled());
    for (const char* wrapped : {"title", "statusMessage"})
        EXPECT_TRUE(page.findChild<QLabel*>(wrapped)->wordWrap()) << wrapped;
    // The message label is named "message" while it shows the no-device message.
    ASSERT_TRUE(page.findChild<QLabel*>("message"));
    EXPECT_TRUE(page.findChild<QLabel*>("message")->wordWrap());
    // These layouts are looked up by name, so renaming one in the form fails here.
    for (const char* layout : {"verticalLayout", "horizontalLayout", "verticalLayout_2", "gridLayout"})
        EXPECT_TRUE(page.findChild<QLayout*>(layout)) << layout;
    EXPECT_TRUE(page.findChild<QFrame*>("statusInfo"));
    EXPECT_TRUE(page.findChild<QWidget*>("horizontalWidget"));
}

TEST(DeviceForms, HpaDcoPage)
{
    // The page takes an explicit parent, null here.
    WidgetHpaDco page(nullptr);
    EXPECT_EQ(page.objectName(), "WidgetHpaDco");
    EXPECT_EQ(page.windowTitle(), "Form");
    const Text texts[] = {
        {"title", "HPA/DCO Behavior"},
        {"subtitle", "Specify how the device handles any detected HPA and/or DCO."},
        {"groupDetails", ""},
        {"label", "Indicate the presence of any HPA or DCO, and then:"},
        {"radioLeaveInPlace", "Leave them in place"},
        {"radioTempBypassHpa", "Temporarily bypass HPA"},
        {"radioPermUnideHpa", "Permanently unhide HPA"},
        {"radioPermUnhideHpaDco", "Permanently unhide any HPA or DCO"},
        {"buttonSave", "Save to Device"},
    };
    expectTexts(page, texts);

    const Place places[] = {
        {"label", "0,0,1,2"},
        {"radioLeaveInPlace", "2,1,1,1"},
        {"radioTempBypassHpa", "3,1,1,1"},
        {"radioPermUnideHpa", "4,1,1,1"},
        {"radioPermUnhideHpaDco", "5,1,1,1"},
    };
    expectPlaces(page, "gridLayout", places);

    auto* frame = page.findChild<QFrame*>("frameHpaDco");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->frameShape(), QFrame::StyledPanel);
    EXPECT_EQ(frame->frameShadow(), QFrame::Raised);
    // saveStatus is expected disabled as built.
    EXPECT_FALSE(page.findChild<QLabel*>("saveStatus")->isEnabled());
    // The message is hidden while empty, also as the form builds it before the first refresh.
    EXPECT_TRUE(page.findChild<QLabel*>("message")->text().isEmpty());
    EXPECT_TRUE(page.findChild<QLabel*>("message")->isHidden());
    for (const char* wrapped : {"subtitle", "message"})
        EXPECT_TRUE(page.findChild<QLabel*>(wrapped)->wordWrap()) << wrapped;
    for (const char* layout : {"verticalLayout", "verticalLayout_2", "horizontalLayout_2", "verticalLayout_4"})
        EXPECT_TRUE(page.findChild<QLayout*>(layout)) << layout;
    EXPECT_TRUE(page.findChild<QWidget*>("productInfo"));

    // Tab order: the four radio buttons, then Save.
    const char* const chain[] = {"radioLeaveInPlace", "radioTempBypassHpa", "radioPermUnideHpa", "radioPermUnhideHpaDco",
                                 "buttonSave"};
    // Checks the four consecutive pairs of the five-name chain. nextInFocusChain follows the order
    // that setTabOrder sets, and each name is compared with the one after it.
    for (int i = 0; i + 1 < 5; ++i) {
        QWidget* from = page.findChild<QWidget*>(chain[i]);
        ASSERT_TRUE(from) << chain[i];
        EXPECT_EQ(from->nextInFocusChain()->objectName().toStdString(), chain[i + 1]) << chain[i];
    }
}

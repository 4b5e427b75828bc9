// The window as the program starts it: identity, pages, navigation, the first scan on an empty machine.
#include "app_test_util.h"

#include <DialogScript.h>

#include <QFrame>
#include <QIcon>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// The version, name and organisation fields are read straight from QCoreApplication, so they must
// already be set when the fixture gives control to the test; no window is built here.
TEST_F(WindowTest, ApplicationCarriesTheProgramsIdentityIconAndStyle)
{
    EXPECT_EQ(QCoreApplication::applicationVersion(), "3.0.0.4");
    EXPECT_EQ(QCoreApplication::applicationName(), "Drevik");
    EXPECT_EQ(QCoreApplication::organizationName(), "Quarn, Inc.");
    EXPECT_EQ(QCoreApplication::organizationDomain(), "www.quarn.example");

    // Each icon size is compared by width alone, so any of the listed widths passes at whatever
    // height the icon reports.
    QList<int> widths;
    for (const QSize& size : QApplication::windowIcon().availableSizes())
        widths << size.width();
    for (int width : {256, 48, 32, 24, 16})
        EXPECT_TRUE(widths.contains(width)) << width;

    // The check is a plain substring search, so a selector or colour that appears only inside
    // another rule or a comment still passes.
    const QString style = qApp->styleSheet();
    for (const char* selector : {"#message", "#title", "#frameInfo", "QFrame#frameTop", "QTreeWidget#treeWidgetNav",
                                 "QTreeWidget::item:focus", "QListView", "#0080C0", "#004080", "#006699"})
        EXPECT_TRUE(style.contains(QLatin1String(selector))) << selector;
    // A resource that is missing or cannot be decoded gives a null QImage, which fails here and
    // names the file.
    for (const char* image : {"drevik.ico", "drevik_banner_4.png", "reload-2x.png", "file.png", "check.png",
                              "stop.png", "caret-top.png", "caret-bottom.png", "caret-right.png"})
        EXPECT_FALSE(QImage(QStringLiteral(":/Drevik3/Resources/") + image).isNull()) << image;
}

TEST_F(WindowTest, StartsOnTheAboutPageAndFindsNothingOnAnEmptyMachine)
{
    // The window is built directly rather than through open(), so the checks that follow see it
    // while its first scan is still running.
    window = std::make_unique<Drevik3>();
    // Before the first scan is taken in.
    EXPECT_EQ(window->windowTitle(), "Drevik - 3.0.0.4");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(stack()->count(), 8);
    EXPECT_EQ(stack()->currentIndex(), TabAbout);
    EXPECT_EQ(qobject_cast<QLabel*>(stack()->widget(TabAdministration))->text(), "Administration");
    EXPECT_TRUE(child<QFrame>("frameInfo")->isHidden());
    // Before any scan finishes, the time slot in the sentence is empty, which leaves two spaces
    // after "at", and the elapsed count reads 0.
    EXPECT_EQ(timestamp(), "Information last retrieved at  (0 seconds ago).");
    EXPECT_EQ(deviceTexts(), QStringList{"No devices found."});
    // The "No devices found." entry carries -1 as its data, so code that reads the selected device
    // index gets no valid device.
    EXPECT_EQ(devices()->itemData(0).toInt(), -1);
    EXPECT_TRUE(child<QPushButton>("buttonSave")->isHidden());
    ProgressUpload* dialog = scanDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());

    // On an empty machine the finished scan leaves the placeholder entry, the About page and the
    // hidden save button exactly as they were before it.
    ASSERT_TRUE(waitForScan());
    EXPECT_EQ(deviceTexts(), QStringList{"No devices found."});
    EXPECT_EQ(devices()->itemData(0).toInt(), -1);
    EXPECT_EQ(stack()->currentIndex(), TabAbout);
    EXPECT_TRUE(child<QPushButton>("buttonSave")->isHidden());
    // The month and the AM/PM mark are the user's own language; under C they read as the English ones.
    const QDateTime lastScan = Drevik3Internals::manager(*window)->GetLastScan();
    // "seconds?" accepts both "1 second" and "N seconds", because the age can pass the one-second
    // mark between the scan and this read.
    const QRegularExpression stamped("^Information last retrieved at (.+) \\(\\d+ seconds? ago\\)\\.$");
    const QRegularExpressionMatch match = stamped.match(timestamp());
    ASSERT_TRUE(match.hasMatch()) << qPrintable(timestamp());
    // The captured time must match the manager's own last-scan time in this exact format, so any
    // change to the format text in the window breaks this line.
    EXPECT_EQ(match.captured(1), lastScan.toString(QStringLiteral("h:mm AP on MMMM d, yyyy")));
    if (QLocale::system().name() == QLatin1String("C"))
        EXPECT_TRUE(QRegularExpression("^\\d{1,2}:\\d{2} (AM|PM) on [A-Z][a-z]+ \\d{1,2}, \\d{4}$")
                        .match(match.captured(1))
                        .hasMatch())
            << qPrintable(match.captured(1));
}

TEST_F(WindowTest, NavigationTreeHoldsEveryPageWithItsIndex)
{
    open();
    QTreeWidget* nav = tree();
    // The invisible root carries -1, so a click that reaches the root maps to no page.
    EXPECT_EQ(nav->invisibleRootItem()->data(0, Qt::UserRole).toInt(), -1);
    struct Row {
        QString text;
        int tab;
        QStringList children;
    };
    // The tree position and the stack index differ from About onward: About is row 5 in the tree
    // but page 7 in the stack, because Settings and Log take stack pages 5 and 6 as children of
    // Administration.
    const Row rows[] = {{"Drive", 0, {}},       {"Product", 1, {}},
                        {"HPA/DCO Behavior", 2, {}}, {"Firmware", 3, {}},
                        {"Administration", 4, {"Settings", "Log"}}, {"About", 7, {}}};
    ASSERT_EQ(nav->topLevelItemCount(), 6);
    for (int i = 0; i < 6; ++i) {
        QTreeWidgetItem* item = nav->topLevelItem(i);
        EXPECT_EQ(item->text(0), rows[i].text);
        EXPECT_EQ(item->data(0, Qt::UserRole).toInt(), rows[i].tab) << qPrintable(rows[i].text);
        ASSERT_EQ(item->childCount(), rows[i].children.size()) << qPrintable(rows[i].text);
        for (int c = 0; c < item->childCount(); ++c) {
            EXPECT_EQ(item->child(c)->text(0), rows[i].children[c]);
            // Child c of Administration maps to TabSettings + c, so Settings and Log must stay
            // next to each other in the stack and in this order.
            EXPECT_EQ(item->child(c)->data(0, Qt::UserRole).toInt(), TabSettings + c);
        }
    }
    EXPECT_EQ(nav->currentItem()->text(0), "About");
}

TEST_F(WindowTest, SelectingAPageShowsItAndAdministrationKeepsThePageShowing)
{
    open();
    QTreeWidget* nav = tree();
    auto* info = child<QFrame>("frameInfo");
    struct Case {
        int item;  // top-level index, or 10 + child of Administration
        int page;
        bool infoBar;
    };
    // The cases run in this order on purpose. The last one leaves the HPA/DCO page up, and the
    // Administration check below relies on it. The info bar shows only for the four device pages.
    const Case cases[] = {{0, TabDrive, true},     {3, TabFirmware, true}, {10, TabSettings, false},
                          {1, TabProduct, true},   {11, TabLog, false},    {5, TabAbout, false},
                          {2, TabHpaDco, true}};
    for (const Case& c : cases) {
        // TabAdministration serves as both the stack index and the top-level tree row. This works
        // only because Administration is row 4 in both.
        QTreeWidgetItem* item = c.item >= 10 ? nav->topLevelItem(TabAdministration)->child(c.item - 10)
                                             : nav->topLevelItem(c.item);
        nav->setCurrentItem(item);
        EXPECT_EQ(stack()->currentIndex(), c.page) << qPrintable(item->text(0));
        EXPECT_EQ(info->isVisible(), c.infoBar) << qPrintable(item->text(0));
    }

    // Clicking "Administration" opens and closes it, hides the bar and leaves the HPA/DCO page up.
    QTreeWidgetItem* admin = nav->topLevelItem(TabAdministration);
    const bool expanded = admin->isExpanded();
    // The click signal is emitted by hand because the test has no real mouse. The next line then
    // makes Administration the current item.
    emit nav->itemClicked(admin, 0);
    nav->setCurrentItem(admin);
    EXPECT_EQ(admin->isExpanded(), !expanded);
    // Selecting Administration does not change the stack, so the HPA/DCO page from the last case
    // stays up while the info bar is hidden.
    EXPECT_EQ(stack()->currentIndex(), TabHpaDco);
    EXPECT_FALSE(info->isVisible());
    emit nav->itemClicked(admin, 0);
    EXPECT_EQ(admin->isExpanded(), expanded);
}

TEST_F(WindowTest, RescanAsksFirstWhenTheUserWantsToBeWarned)
{
    bool yes = true;
    // Setting the first warn flag before open() makes the scan that open() starts ask the question
    // first.
    setSettingsWarn(&yes, nullptr, nullptr, nullptr);
    DialogScript script;
    // The answer is queued before the box appears, because the box is modal and would otherwise
    // block the test.
    script.press(QMessageBox::Yes);
    open();
    ASSERT_EQ(script.boxes.size(), 1u);
    const SeenBox& box = script.boxes[0];
    EXPECT_EQ(box.title, "Please Read");
    EXPECT_EQ(box.text, "Scanning for Quarn products may temporarily dismount any attached hard drives. Please "
                        "ensure all data transfers have ended before continuing.\n\nWould you like to proceed?");
    EXPECT_EQ(box.icon, QMessageBox::Question);
    EXPECT_EQ(box.buttons, (QStringList{"&Yes", "&No"}));
    EXPECT_EQ(box.defaultButton, "&Yes");
    EXPECT_EQ(box.parent, window.get());
    const QString stamped = timestamp();
    // A changed timestamp shows that answering Yes let the scan run and finish.
    EXPECT_NE(stamped, "Information last retrieved at  (0 seconds ago).");

    // No: nothing starts.
    script.press(QMessageBox::No);
    // The slot is called by name, as a menu or button connection would call it, so this goes
    // through the same rescan path.
    QMetaObject::invokeMethod(window.get(), "rescan");
    EXPECT_EQ(script.boxes.size(), 2u);
    EXPECT_FALSE(scanDialog()->isVisible());
    // Every box the script saw was answered by a queued press, so none was left waiting.
    EXPECT_EQ(script.unanswered, 0);
}

TEST(ElapsedTimeText, CountsTheLargestWholeUnit)
{
    struct Case {
        qint64 seconds;
        const char* text;
    };
    // Only the largest whole unit is kept and the rest is dropped. For example, 119 s gives "1
    // minute" and 3599 s gives "59 minutes".
    const Case cases[] = {{0, "0 seconds"},   {1, "1 second"},     {59, "59 seconds"}, {60, "1 minute"},
                          {119, "1 minute"},  {3599, "59 minutes"}, {3600, "1 hour"},  {7200, "2 hours"},
                          {-5, "-5 seconds"}};
    for (const Case& c : cases) {
        // The function reads the clock itself: the start time sits at the near edge of its whole second
        // (999 ms inside it when in the future), and a call that took a second or more is tried again.
        QString text;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const QDateTime before = QDateTime::currentDateTime();
            // A past start is set exactly n·1000 ms back. A future start goes forward by n·1000 −
            // 999 ms: −5 gives 5999 ms ahead, which still counts as 5 whole seconds after the
            // clock moves on a little.
            const qint64 offset = c.seconds >= 0 ? -c.seconds * 1000 : -c.seconds * 1000 + 999;
            text = elapsedTimeText(before.addMSecs(offset));
            // If the call took 999 ms or more, a whole second may have passed during it, so the
            // attempt is repeated, up to five times.
            if (before.msecsTo(QDateTime::currentDateTime()) < 999)
                break;
        }
        EXPECT_EQ(text, c.text) << c.seconds;
    }
    // A null QDateTime is treated as no elapsed time rather than as an error.
    EXPECT_EQ(elapsedTimeText(QDateTime()), "0 seconds");
}

} // namespace

namespace {

TEST_F(WindowTest, PagesStandInTheStackAndTheProductPageLeadsToFirmware)
{
    open();
    const char* classes[] = {"WidgetDrive",    "WidgetProduct", "WidgetHpaDco", "WidgetFirmware",
                             "QLabel",         "WidgetSettings", "WidgetLog",   "WidgetAbout"};
    // Stack index 4 is a plain QLabel, which is why the Administration page shows only its own
    // title text.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(stack()->widget(i)->inherits(classes[i])) << i;

    // Asked for by signature, as the window connected it.
    QMetaObject::invokeMethod(stack()->widget(TabProduct), "checkFirmware");
    // The tree's current item follows the stack, so the Firmware row is selected too, not only its
    // page.
    EXPECT_EQ(stack()->currentIndex(), TabFirmware);
    EXPECT_EQ(tree()->currentItem()->text(0), "Firmware");
}

} // namespace

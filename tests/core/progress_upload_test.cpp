// The progress dialog, offscreen. No test waits on the dialog's own event loop.
#include "ProgressUpload.h"

#include "qt_print.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// findChild returns the first QProgressBar under the dialog, or null. Callers that dereference the
// result assert on it first, as BusyAndPercentModes does.
QProgressBar* barOf(const ProgressUpload& dialog)
{
    return dialog.findChild<QProgressBar*>();
}

// A missing label yields a text no status could equal, so the comparison fails with a readable
// value instead of dereferencing null.
QString labelOf(const ProgressUpload& dialog)
{
    const QLabel* label = dialog.findChild<QLabel*>();
    return label ? label->text() : QString("<no label>");
}

// The first constructor argument selects busy mode, as BusyAndPercentModes shows. Equal minimum
// and maximum sizes pin the dialog at 300×75. autoClose and autoReset being off matter to
// ReachingAHundredNeitherClosesNorResets, and the window flags leave a title bar without close,
// minimize or maximize buttons.
TEST(ProgressUpload, IsBuiltAsAFixedUncancellableModalDialog)
{
    ProgressUpload dialog(true, nullptr);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), "DO NOT UNPLUG DEVICE");
    EXPECT_EQ(dialog.size(), QSize(300, 75));
    EXPECT_EQ(dialog.minimumSize(), QSize(300, 75));
    EXPECT_EQ(dialog.maximumSize(), QSize(300, 75));
    EXPECT_EQ(dialog.findChild<QPushButton*>(), nullptr) << "no cancel button";
    EXPECT_FALSE(dialog.autoClose());
    EXPECT_FALSE(dialog.autoReset());
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(dialog.statusLog.isEmpty());
}

TEST(ProgressUpload, ConstructedAndNotShownItStaysHidden)
{
    ProgressUpload busy(true, nullptr);
    ProgressUpload percent(false, nullptr);
    // setValue on a QProgressDialog normally arms its delayed auto-show. The steps here exercise
    // that path on the percent dialog.
    percent.setProgress(0, "Waiting...");
    percent.setProgress(5, QString());
    // Any active child timer could still pop the dialog up later. This check catches that even
    // before the wait below.
    for (const ProgressUpload* dialog : {&busy, &percent})
        for (const QTimer* timer : dialog->findChildren<QTimer*>())
            EXPECT_FALSE(timer->isActive()) << "a timer that would show the dialog by itself";

    // QProgressDialog's own delay before it shows itself is four seconds.
    QTest::qWait(5000);
    EXPECT_FALSE(busy.isVisible());
    EXPECT_FALSE(percent.isVisible());
    // A shown modal dialog would become the active modal widget, so null here confirms neither
    // dialog appeared.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ProgressUpload, BusyAndPercentModes)
{
    ProgressUpload dialog(true, nullptr);
    QProgressBar* bar = barOf(dialog);
    ASSERT_NE(bar, nullptr);
    // A 0..0 range makes QProgressBar draw an indeterminate busy indicator, which has no
    // percentage text to show.
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(bar->isTextVisible());

    dialog.setBusy(false);
    EXPECT_EQ(bar->minimum(), 0);
    // Percent mode uses 0..100, so the bar's default "%p%" format prints the value itself:
    // setProgress(40) shows "40%".
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_TRUE(bar->isTextVisible());
    dialog.setProgress(40, "Working");
    EXPECT_EQ(bar->text(), "40%");

    // Switching back must restore both the 0..0 range and the hidden text.
    dialog.setBusy(true);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(bar->isTextVisible());

    ProgressUpload percent(false, nullptr);
    EXPECT_EQ(barOf(percent)->maximum(), 100);
    EXPECT_TRUE(barOf(percent)->isTextVisible());
}

// setProgress(value, status) always moves the bar. An empty status leaves the label as it was and
// is not logged. Every non-empty status replaces the label and is appended to statusLog, so
// repeats are appended too.
TEST(ProgressUpload, StepsSetTheLabelAndKeepEveryNonEmptyStatus)
{
    ProgressUpload dialog(false, nullptr);
    dialog.setLabelText("Starting");
    dialog.setProgress(10, "Unmounting drive...");
    dialog.setProgress(40, QString());
    EXPECT_EQ(barOf(dialog)->value(), 40);
    EXPECT_EQ(labelOf(dialog), "Unmounting drive...") << "an empty status keeps the label";
    dialog.setProgress(60, "Writing test file...");
    dialog.setProgress(60, "Writing test file...");
    EXPECT_EQ(labelOf(dialog), "Writing test file...");
    EXPECT_EQ(dialog.statusLog,
              QStringList({"Unmounting drive...", "Writing test file...", "Writing test file..."}));
}

TEST(ProgressUpload, ReachingAHundredNeitherClosesNorResets)
{
    ProgressUpload dialog(false, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // With autoClose and autoReset both off, reaching the maximum must neither hide the dialog nor
    // reset the value.
    dialog.setProgress(100, "Done");
    QApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(barOf(dialog)->value(), 100);
    dialog.close();
    EXPECT_FALSE(dialog.isVisible()) << "its owner closes it";
}

// A modal QProgressDialog that is showing calls processEvents inside its own setValue. This test
// detects any step that does the same.
TEST(ProgressUpload, AStepNeverRunsTheEventLoop)
{
    ProgressUpload dialog(false, nullptr);
    // Shown the way QProgressDialog shows itself: the state in which its own setValue spins the
    // event loop of a modal dialog.
    ASSERT_TRUE(QMetaObject::invokeMethod(&dialog, "forceShow"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    bool ran = false;
    // The queued lambda runs only when the event loop processes events. If `ran` becomes true
    // during setProgress, a step pumped the loop.
    QMetaObject::invokeMethod(&dialog, [&ran] { ran = true; }, Qt::QueuedConnection);
    dialog.setProgress(50, "Half way");
    dialog.setProgress(51, QString());
    EXPECT_FALSE(ran) << "a step must not process pending events";
    QApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST(ProgressUpload, ShownItIsTheModalWidget)
{
    ProgressUpload dialog(true, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // show() on a modal dialog makes it the application's active modal widget until it is closed.
    EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
    dialog.close();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ProgressUpload, EscapeAndACloseRequestLeaveItOpen)
{
    ProgressUpload dialog(true, nullptr);
    // The spy catches any cancel that Escape or a close request might trigger.
    QSignalSpy canceled(&dialog, &QProgressDialog::canceled);
    dialog.setProgress(0, "Scanning for devices...");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    // A QDialog normally answers Escape by rejecting, which would hide it.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible()) << "Escape";

    // What the title bar's close button does: a close request from the window system.
    ASSERT_NE(dialog.windowHandle(), nullptr);
    dialog.windowHandle()->close();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible()) << "close request";

    EXPECT_EQ(canceled.count(), 0);
    // Neither Escape nor the close request added anything to the log, so only the one status set
    // before showing remains.
    EXPECT_EQ(dialog.statusLog, QStringList({"Scanning for devices..."}));

    // A programmatic close() still hides the dialog, so only user-driven closing is blocked.
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
}

TEST(ProgressUpload, TheOwnerCanShowItAgainAfterClosingIt)
{
    ProgressUpload dialog(true, nullptr);
    // A second round checks that closing does not leave the dialog unable to show again.
    for (int round = 0; round < 2; ++round) {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << round;
        dialog.close();
        EXPECT_FALSE(dialog.isVisible()) << round;
    }
}

} // namespace

// The start-up check for a newer program: due by the user's frequency and the time of the last check.
#include "app_test_util.h"

#include <DialogScript.h>

namespace {

TEST_F(WindowTest, StartUpChecksForANewProgramOnlyWhenOneIsDue)
{
    struct Case {
        int frequency;
        double daysAgo;  // negative: a last check in the future
        bool checks;
    };
    const Case cases[] = {
        {0, 400, false}, {1, 0.5, false}, {1, 1.01, true}, {2, 6.9, false}, {2, 7.01, true},
        {3, 29.9, false}, {3, 30.01, true}, {2, -7.01, true}, {2, -6.9, false},
    };
    bool yes = true;
    setSettingsWarn(nullptr, nullptr, &yes, nullptr);
    for (const Case& c : cases) {
        setSettingAppCheckFrequency(c.frequency);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        setSettingLastAppCheck(quint64(now - qint64(c.daysAgo * 24 * 3600 * 1000)));
        DialogScript script;
        // Stopping at the check's own question keeps the test off the network.
        if (c.checks)
            script.press(QMessageBox::No);
        open();
        ASSERT_EQ(script.boxes.size(), c.checks ? 1u : 0u)
            << "frequency " << c.frequency << ", " << c.daysAgo << " days ago";
        if (c.checks) {
            EXPECT_EQ(script.boxes[0].title, "Check for updates?");
        }
        EXPECT_EQ(script.unanswered, 0);
        closeWindow();
    }

    // Never checked before (time 0): due for every frequency but "never".
    setSettingLastAppCheck(0);
    setSettingAppCheckFrequency(3);
    DialogScript script;
    script.press(QMessageBox::No);
    open();
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Check for updates?");
}

} // namespace

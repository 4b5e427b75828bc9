// The tests' wait on the event loop: a condition that never comes fails the test and says what was awaited.
#include "WaitUntil.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

TEST(WaitUntil, AConditionThatNeverComesFailsTheTestAndNamesIt)
{
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(waitUntil([] { return false; }, "a flag no one sets", 50)),
                            "for a flag no one sets, in vain");
    EXPECT_FATAL_FAILURE(ASSERT_TRUE(waitUntil([] { return false; }, "a flag no one sets", 50)),
                         "for a flag no one sets, in vain");
}

TEST(WaitUntil, PassesOnceTheEventLoopBringsTheCondition)
{
    bool fired = false;
    QTimer::singleShot(30, [&] { fired = true; });
    EXPECT_FALSE(fired);
    EXPECT_TRUE(waitUntil([&] { return fired; }, "the timer's flag"));

    // Released objects go through deleteLater, which a bare event loop spin may leave queued.
    QPointer<QObject> doomed(new QObject);
    doomed->deleteLater();
    EXPECT_TRUE(waitUntil([&] { return doomed.isNull(); }, "the object's deferred delete"));
}

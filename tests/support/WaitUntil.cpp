#include "WaitUntil.h"

#include <QElapsedTimer>
#include <QTest>

::testing::AssertionResult waitUntil(const std::function<bool()>& condition, const char* awaited, int limitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.hasExpired(limitMs))
            return ::testing::AssertionFailure() << "waited " << waited.elapsed() << " ms for " << awaited
                                                 << ", in vain";
        // qWait also delivers the deleteLater calls that releasing a page's thread relies on.
        QTest::qWait(5);
    }
    return ::testing::AssertionSuccess();
}

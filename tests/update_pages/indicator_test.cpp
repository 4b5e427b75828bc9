// The busy indicator as a widget: its timer, its states and what it draws.
#include "QProgressIndicator.h"

#include <WaitUntil.h>

#include <QImage>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

/// What the widget draws on a transparent image, without any background.
QImage drawn(QProgressIndicator& indicator)
{
    QImage image(indicator.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    indicator.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool allTransparent(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

} // namespace

TEST(BusyIndicator, StartsStoppedWithItsDefaults)
{
    QProgressIndicator indicator;
    EXPECT_FALSE(indicator.isAnimated());
    EXPECT_EQ(indicator.animationDelay(), 40);
    EXPECT_FALSE(indicator.isDisplayedWhenStopped());
    EXPECT_EQ(indicator.color(), QColor(Qt::black));
    EXPECT_EQ(indicator.sizeHint(), QSize(20, 20));
    EXPECT_EQ(indicator.heightForWidth(37), 37);
    EXPECT_EQ(indicator.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(indicator.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(indicator.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(indicator.property("delay").toInt(), 40);
    EXPECT_TRUE(indicator.setProperty("color", QColor("#00A0E2")));
    EXPECT_EQ(indicator.color(), QColor("#00A0E2"));
}

TEST(BusyIndicator, TurnsThirtyDegreesPerStepAndRestartsAtZero)
{
    QProgressIndicator indicator;
    indicator.setAnimationDelay(1);
    indicator.startAnimation();
    ASSERT_TRUE(indicator.isAnimated());
    ASSERT_TRUE(waitUntil([&] { return indicator.angle() == 90; }, "the indicator at its third step", 30000));
    EXPECT_EQ(indicator.angle() % 30, 0);

    indicator.startAnimation(); // keeps its one timer, starts again from 0
    EXPECT_EQ(indicator.angle(), 0);
    EXPECT_TRUE(indicator.isAnimated());

    indicator.stopAnimation();
    EXPECT_FALSE(indicator.isAnimated());
    // Stopping keeps the frame where it stopped.
    EXPECT_EQ(indicator.angle() % 30, 0);
}

TEST(BusyIndicator, ADelaySetWhileStoppedIsOnlyStored)
{
    QProgressIndicator indicator;
    indicator.setAnimationDelay(60);
    EXPECT_FALSE(indicator.isAnimated());
    EXPECT_EQ(indicator.animationDelay(), 60);
    indicator.startAnimation();
    indicator.setAnimationDelay(5);
    EXPECT_TRUE(indicator.isAnimated());
    EXPECT_EQ(indicator.animationDelay(), 5);
}

TEST(BusyIndicator, DrawsNothingWhileStoppedUnlessAskedTo)
{
    QProgressIndicator indicator;
    indicator.resize(20, 20);
    EXPECT_TRUE(allTransparent(drawn(indicator)));

    indicator.setDisplayedWhenStopped(true);
    const QImage image = drawn(indicator);
    // Capsule 0 stands upright above the centre (9, 9) and is opaque.
    EXPECT_EQ(qAlpha(image.pixel(8, 3)), 255);
    // Capsule 6 points down, half transparent.
    EXPECT_NEAR(qAlpha(image.pixel(8, 15)), 128, 2);
    // The centre stays free.
    EXPECT_EQ(qAlpha(image.pixel(9, 9)), 0);
}

TEST(BusyIndicator, AWideWidgetDrawsAroundItsCentreWithTheSmallerSide)
{
    QProgressIndicator indicator;
    indicator.resize(60, 20);
    indicator.setDisplayedWhenStopped(true);
    indicator.setColor(QColor(0, 160, 226));
    const QImage image = drawn(indicator);
    // Centre (29, 9): capsule 0 of a 20-pixel indicator lies above it.
    EXPECT_EQ(qAlpha(image.pixel(28, 3)), 255);
    EXPECT_EQ(QColor(image.pixel(28, 3)).blue(), 226);
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(qAlpha(image.pixel(5, y)), 0) << y;
}

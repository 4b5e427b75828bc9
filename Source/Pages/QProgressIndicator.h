// A small spinning busy indicator: twelve capsules in a circle, fading behind the lead one.
#pragma once

#include <QColor>
#include <QWidget>

class QProgressIndicator : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int delay READ animationDelay WRITE setAnimationDelay)
    Q_PROPERTY(bool displayedWhenStopped READ isDisplayedWhenStopped WRITE setDisplayedWhenStopped)
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    explicit QProgressIndicator(QWidget* parent = nullptr);

    /// Milliseconds between two animation steps.
    int animationDelay() const { return m_delay; }
    /// A timer turns the capsules.
    bool isAnimated() const { return m_timerId != -1; }
    /// The capsules are drawn while stopped too.
    bool isDisplayedWhenStopped() const { return m_displayedWhenStopped; }
    QColor color() const { return m_color; }
    /// Rotation of the lead capsule in degrees, 0..330.
    int angle() const { return m_angle; }

    /// One capsule before rotation, for a widget whose smaller side is `side` pixels.
    struct CapsuleGeometry {
        int outer;
        int inner;
        int width;
        int height;
        int radius;
        int x;
        int y;
    };
    static CapsuleGeometry capsuleGeometry(int side);

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

public slots:
    void startAnimation();
    void stopAnimation();
    void setAnimationDelay(int delay);
    void setDisplayedWhenStopped(bool state);
    void setColor(QColor color);

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_angle = 0;
    int m_timerId = -1;
    int m_delay = 40;
    bool m_displayedWhenStopped = false;
    QColor m_color = Qt::black;
};

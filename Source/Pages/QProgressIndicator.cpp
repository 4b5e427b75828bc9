/*
 * Draws a busy indicator as twelve rounded capsules around the widget's centre, each fainter than
 * the one before it. A coarse timer started by startAnimation() advances the lead capsule's angle
 * by 30 degrees per tick and repaints; stopAnimation() kills the timer and repaints once more. The
 * timer id doubles as the running flag, with -1 meaning stopped, and paintEvent draws nothing
 * while stopped unless displayedWhenStopped is set. Capsule size is derived from the widget's
 * smaller side on every paint.
 */
#include "QProgressIndicator.h"

#include <QPainter>

QProgressIndicator::QProgressIndicator(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

QProgressIndicator::CapsuleGeometry QProgressIndicator::capsuleGeometry(int side)
{
    CapsuleGeometry g;
    // For side 20: outer 9, inner 3, height 6, width 2 (0.35 of the height), radius 1, x -1 and y
    // -9, so the capsule runs from 9 to 3 pixels above the centre. Sides above 32 use the thinner
    // factor 0.23.
    g.outer = static_cast<int>((side - 1) * 0.5);
    g.inner = static_cast<int>((side - 1) * 0.5 * 0.38);
    g.height = g.outer - g.inner;
    g.width = static_cast<int>(g.height * (side > 32 ? 0.23 : 0.35));
    g.radius = g.width / 2;
    g.x = static_cast<int>(-(g.width * 0.5));
    g.y = -(g.inner + g.height);
    return g;
}

QSize QProgressIndicator::sizeHint() const
{
    return QSize(20, 20);
}

int QProgressIndicator::heightForWidth(int width) const
{
    return width;
}

void QProgressIndicator::startAnimation()
{
    m_angle = 0;
    // Restarting resets the angle but never starts a second timer.
    if (m_timerId == -1)
        m_timerId = startTimer(m_delay, Qt::CoarseTimer);
}

void QProgressIndicator::stopAnimation()
{
    if (m_timerId != -1)
        killTimer(m_timerId);
    m_timerId = -1;
    update();
}

void QProgressIndicator::setAnimationDelay(int delay)
{
    const bool running = m_timerId != -1;
    if (running)
        killTimer(m_timerId);
    m_delay = delay;
    // A running timer is restarted with the new delay; a stopped indicator only stores it.
    m_timerId = running ? startTimer(m_delay, Qt::CoarseTimer) : -1;
}

void QProgressIndicator::setDisplayedWhenStopped(bool state)
{
    m_displayedWhenStopped = state;
    update();
}

void QProgressIndicator::setColor(QColor color)
{
    m_color = color;
    update();
}

void QProgressIndicator::timerEvent(QTimerEvent* /*event*/)
{
    // Twelve steps of 30 degrees make one turn, keeping the angle in 0..330.
    m_angle = (m_angle + 30) % 360;
    update();
}

void QProgressIndicator::paintEvent(QPaintEvent* /*event*/)
{
    // Returns before any painting, so a stopped, hidden indicator leaves the widget blank.
    if (!isAnimated() && !m_displayedWhenStopped)
        return;

    const CapsuleGeometry g = capsuleGeometry(qMin(width(), height()));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        QColor color = m_color;
        // Capsule i sits 30*i degrees behind the lead one with opacity 1 - i/12: the lead capsule
        // is opaque, the last at one twelfth.
        color.setAlphaF(1.0f - i / 12.0f);
        p.setBrush(color);
        p.save();
        p.translate(rect().center());
        p.rotate(m_angle - 30 * i);
        p.drawRoundedRect(g.x, g.y, g.width, g.height, g.radius, g.radius, Qt::AbsoluteSize);
        p.restore();
    }
}

#include "design/ScanBeam.h"

#include "design/ScanBeamGeometry.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

namespace wexora {

namespace {
constexpr double kLineWidth = 1.5;

QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}
} // namespace

ScanBeam::ScanBeam(const Clock& clock, QWidget* parent) : DesignWidget(parent), m_clock(clock)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    connect(&m_clock, &ScanClock::phaseChanged, this, qOverload<>(&QWidget::update));
    m_clock.setReduceMotion(environment().reduceMotion);
}

void ScanBeam::paintFrame(QPainter& painter, const QSizeF& size, double phase, const QColor& primary)
{
    const ScanBeamGeometry g = ScanBeamGeometry::at(phase, size.width());
    if (g.fade <= 0)
        return;
    painter.save();
    painter.setOpacity(g.fade);
    painter.translate(g.offset, 0);
    QLinearGradient band(0, 0, g.bandWidth, 0);
    band.setColorAt(0, withAlpha(primary, 0));
    band.setColorAt(1, withAlpha(primary, 0.16));
    painter.fillRect(QRectF(0, 0, g.bandWidth, size.height()), band);
    painter.fillRect(QRectF(g.bandWidth, 0, kLineWidth, size.height()), withAlpha(primary, 0.55));
    painter.restore();
}

void ScanBeam::paintEvent(QPaintEvent*)
{
    const auto& env = environment();
    if (env.reduceMotion)
        return;
    QPainter painter(this);
    paintFrame(painter, size(), m_clock.phase(), env.palette.primary);
}

void ScanBeam::showEvent(QShowEvent* event)
{
    DesignWidget::showEvent(event);
    m_clock.setSurfaceVisible(true);
}

void ScanBeam::hideEvent(QHideEvent* event)
{
    m_clock.setSurfaceVisible(false);
    DesignWidget::hideEvent(event);
}

void ScanBeam::onEnvironmentChanged()
{
    m_clock.setReduceMotion(environment().reduceMotion);
    DesignWidget::onEnvironmentChanged();
}

} // namespace wexora

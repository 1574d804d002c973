#include "design/ScanClock.h"

#include "platform/Clock.h"

#include <cmath>

namespace wexora {

namespace {
// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 kReferenceDateMs = 978307200000;
} // namespace

ScanClock::ScanClock(const Clock& clock, QObject* parent) : QObject(parent), m_clock(clock)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(static_cast<int>((kFrameNanoseconds + 999'999) / 1'000'000));
    connect(&m_timer, &QTimer::timeout, this, &ScanClock::tick);
}

double ScanClock::phaseAt(const QDateTime& date, bool reduceMotion)
{
    if (reduceMotion)
        return 1.0;
    // Subtracted in whole milliseconds first, so large epoch values lose no precision.
    const double t = double(date.toMSecsSinceEpoch() - kReferenceDateMs) / 1000.0;
    // fmod truncates towards zero and keeps the sign of t.
    return std::fmod(t, 2.0) / 2.0;
}

void ScanClock::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    if (reduce) {
        m_phase = 1.0;
        emit phaseChanged(m_phase);
    }
    updateRunning();
}

void ScanClock::setSurfaceVisible(bool visible)
{
    m_visible = visible;
    updateRunning();
}

void ScanClock::updateRunning()
{
    const bool run = m_visible && !m_reduceMotion;
    if (run && !m_timer.isActive()) {
        m_lastFrame = -1;
        m_timer.start();
        tick();
    } else if (!run) {
        m_timer.stop();
    }
}

void ScanClock::tick()
{
    if (m_reduceMotion || !m_visible)
        return;
    const qint64 now = m_clock.monotonicNanoseconds();
    if (m_lastFrame >= 0 && now - m_lastFrame < kFrameNanoseconds)
        return;
    m_lastFrame = now;
    m_phase = phaseAt(m_clock.now(), false);
    emit phaseChanged(m_phase);
}

} // namespace wexora

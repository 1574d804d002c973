#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QTimer>

namespace wexora {

class Clock;

// The clock behind the scan animation: a phase in [0, 1) that completes a cycle every two seconds, taken from
// the injected clock, at most 30 frames a second. It runs only while its surface is visible and motion is not
// reduced; with reduced motion the phase is 1 and does not advance.
class ScanClock : public QObject {
    Q_OBJECT
public:
    explicit ScanClock(const Clock& clock, QObject* parent = nullptr);

    // At least 1/30 s between frames.
    static constexpr qint64 kFrameNanoseconds = 1'000'000'000 / 30 + 1;
    // The phase of a date: t seconds since 1 January 2001, r = t − 2 × trunc(t / 2), phase r / 2.
    static double phaseAt(const QDateTime& date, bool reduceMotion);

    double phase() const { return m_phase; }
    bool isRunning() const { return m_timer.isActive(); }
    void setReduceMotion(bool reduce);
    void setSurfaceVisible(bool visible);

    // One timeline update: takes the phase from the clock and announces it, unless the last frame was less
    // than a frame's time ago or the clock is not running.
    void tick();

signals:
    void phaseChanged(double phase);

private:
    void updateRunning();

    const Clock& m_clock;
    QTimer m_timer;
    double m_phase = 0;
    bool m_reduceMotion = false;
    bool m_visible = false;
    qint64 m_lastFrame = -1;
};

} // namespace wexora

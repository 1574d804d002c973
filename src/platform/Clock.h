#pragma once

#include <QDateTime>
#include <atomic>
#include <mutex>

namespace wexora {

// "Now" for everything that dates or expires data. Injected so tests can move time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    // The current wall-clock instant, in UTC.
    virtual QDateTime now() const = 0;
    // A monotonic reading in nanoseconds, for measuring durations only.
    virtual qint64 monotonicNanoseconds() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonicNanoseconds() const override;
    // Process-wide instance; never destroyed.
    static const SystemClock& shared();
};

// A clock that only moves when told to. Safe to read from several threads.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromString(QStringLiteral("2025-03-01T09:00:00Z"), Qt::ISODate));
    QDateTime now() const override;
    qint64 monotonicNanoseconds() const override;
    void set(const QDateTime& instant);
    void advance(qint64 milliseconds);
    void advanceSeconds(double seconds);

private:
    mutable std::mutex mutex_;
    QDateTime now_;
    qint64 monotonic_ = 0;
};

}  // namespace wexora

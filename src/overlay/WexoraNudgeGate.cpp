#include "overlay/WexoraNudgeGate.h"

namespace wexora {

bool WexoraNudgeGate::shouldSpeak(const QString& key, const QDateTime& now)
{
    const auto last = m_lastSpokenAt.constFind(key);
    // The quiet time counts from the last yes, so a refused ask does not extend it.
    if (last != m_lastSpokenAt.constEnd() && last->msecsTo(now) < kQuietSeconds * 1000)
        return false;
    m_lastSpokenAt.insert(key, now);
    return true;
}

} // namespace wexora

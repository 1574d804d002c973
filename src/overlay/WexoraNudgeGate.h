#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QString>

namespace wexora {

// Lets the pet speak at most once per topic key in 900 s. In memory only.
class WexoraNudgeGate {
public:
    static constexpr qint64 kQuietSeconds = 900;

    // False when the key spoke less than 900 s before `now`; otherwise records `now` for it and answers true.
    bool shouldSpeak(const QString& key, const QDateTime& now);

private:
    QHash<QString, QDateTime> m_lastSpokenAt;
};

} // namespace wexora

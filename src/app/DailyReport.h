#pragma once

#include "stores/SkinID.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace wexora {

class AppInfo;
class Preferences;
class ShieldStore;
class UserNotifications;

// The evening report: from 18:30 local time, once per calendar day, a notification with today's thorn count
// in the words of the user's skin. The day is recorded before anything is posted, so a report that fails
// to go out is not tried again that day; a day without a tick after 18:30 gets no report later.
class DailyReport {
public:
    static inline const QString kPostedDayKey = QStringLiteral("shield.dailyReportPostedDay");
    static constexpr int kThresholdMinutes = 18 * 60 + 30;

    struct Text {
        QString title;
        QString body;
    };
    // The skin's report title and its headline for a count (the light preset of the skin).
    using Copy = std::function<Text(SkinID skin, qint64 thorns)>;

    DailyReport(ShieldStore& store, Preferences& standard, UserNotifications& centre, const AppInfo& info, Copy copy);

    // One tick: posts the report when it is due at `now` and returns whether it did.
    bool post(const QDateTime& now);

private:
    ShieldStore& m_store;
    Preferences& m_standard;
    UserNotifications& m_centre;
    const AppInfo& m_info;
    Copy m_copy;
};

} // namespace wexora

#include "app/DailyReport.h"

#include "platform/AppInfo.h"
#include "platform/Preferences.h"
#include "platform/UserNotifications.h"
#include "stores/PosixDateFormatter.h"
#include "stores/ShieldStore.h"
#include "stores/StatsStore.h"

#include <QUuid>

namespace wexora {

DailyReport::DailyReport(ShieldStore& store, Preferences& standard, UserNotifications& centre, const AppInfo& info,
                         Copy copy)
    : m_store(store), m_standard(standard), m_centre(centre), m_info(info), m_copy(std::move(copy))
{}

bool DailyReport::post(const QDateTime& now)
{
    if (!m_copy)
        return false; // no texts to say it with
    const ShieldSettings& settings = m_store.settings();
    if (!settings.dailyReport || !settings.onboardingDone)
        return false;
    const QTime local = now.toLocalTime().time();
    if (local.hour() * 60 + local.minute() < kThresholdMinutes)
        return false;
    const QString today = posixDateFormatter(QStringLiteral("yyyy-MM-dd")).string(now);
    if (m_standard.value(kPostedDayKey).toString() == today)
        return false;
    m_standard.setValue(kPostedDayKey, today);

    const Text text = m_copy(settings.skin, m_store.stats().today().totalThorns());
    if (!m_info.bundleIdentifier())
        return false;
    m_centre.post({.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                   .title = text.title,
                   .body = text.body,
                   .silent = true});
    return true;
}

} // namespace wexora

#pragma once

#include "../../session/unit/ScriptedSession.h"

#include <QtCore/QDir>

namespace wexora {

// A shield session over real stores, a scripted web page and a manual clock, with the login-item rule and the
// account chosen by the test; what the settings panes are built over.
class SettingsPaneHarness {
public:
    explicit SettingsPaneHarness(bool loginItemAllowed = true, bool withAccount = true)
        : m_paths(m_dir.path()),
          m_logger(m_paths, m_systemLog, SystemClock::shared()),
          m_store(m_preferences, std::make_shared<InMemorySecretStore>(),
                  QSet<ChatSource>{ChatSource::wecom, ChatSource::dingtalk},
                  ShieldStore::Environment{.paths = &m_paths, .clock = &m_clock, .log = &m_logger}),
          m_notifications(m_recorded, m_info, &m_logger)
    {
        m_loginItem = std::make_shared<RecordingLoginItem>();
        m_session = std::make_unique<ShieldSession>(
            m_store, m_notifications, m_page, withAccount ? &m_account : nullptr,
            ShieldSessionEnvironment{.clock = &m_clock,
                                     .log = &m_logger,
                                     .applicationActive = [] { return false; },
                                     .hasBundleIdentifier = [] { return true; },
                                     .skinTexts = [](SkinID) { return testSkinTexts(); },
                                     .loginItem = m_loginItem,
                                     .loginItemAllowed = loginItemAllowed});
    }

    ShieldSession& session() { return *m_session; }

    TempDir m_dir;
    FixedAppPaths m_paths;
    CapturingSystemLog m_systemLog;
    EventLogger m_logger;
    ManualClock m_clock{QDateTime(QDate(2026, 12, 17), QTime(9, 30), Qt::UTC)};
    MemoryPreferences m_preferences{QStringLiteral("app.wexora.Wexora"), QStringLiteral("app.wexora.Wexora")};
    ShieldStore m_store;
    StaticAppInfo m_info{{{AppInfo::kBundleIdentifier, QStringLiteral("app.wexora.Wexora")},
                          {AppInfo::kShortVersion, QStringLiteral("0.1.0")}}};
    RecordedUserNotifications m_recorded;
    NotificationService m_notifications;
    FakeAccount m_account;
    ScriptedWebClient m_page;
    std::shared_ptr<RecordingLoginItem> m_loginItem;
    std::unique_ptr<ShieldSession> m_session;
};

// Where the renders go; the folder is made on first use.
inline QString settingsPaneRenderPath(const QString& name)
{
    const QString dir = QStringLiteral(WEXORA_WINDOWS_RENDER_DIR);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

} // namespace wexora

#pragma once

#include "FeishuFixtureSite.h"
#include "SessionFakes.h"
#include "doubles/ManualClock.h"
#include "support/QuietFolder.h"

#include "backend/LLMBackend.h"
#include "base/LogEvent.h"
#include "chatapps/FeishuWebTransport.h"
#include "doubles/MemoryPreferences.h"
#include "doubles/RecordedUserNotifications.h"
#include "engine/ShieldEngine.h"
#include "platform/AppInfo.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/LoginItemService.h"
#include "platform/SystemLog.h"
#include "platform/gui/WebDataStore.h"
#include "session/BrowserWebClient.h"
#include "session/SessionAccount.h"
#include "session/ShieldSession.h"
#include "shell/NotificationService.h"
#include "stores/EventLogger.h"
#include "stores/InMemorySecretStore.h"
#include "stores/ShieldStore.h"
#include "support/LoggedEvents.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimer>

#include <vector>

namespace wexora {

struct SessionHarnessOptions {
    bool withAccount = true;
    bool persistentWebData = false;
    std::optional<bool> loginItemAllowed = true;
    UserNotifications* centre = nullptr; // a recorded centre when null
    std::chrono::milliseconds scriptTimeout{5000};
};

// One session over real stores, a real transport (its page built only when the web path starts) and a
// manual clock; notifications go to `centre`.
class SessionHarness {
public:
    using Options = SessionHarnessOptions;

    explicit SessionHarness(Options options = {})
        : m_options(options),
          m_paths(m_dir.path()),
          m_logger(m_paths, m_systemLog, SystemClock::shared()),
          m_store(m_preferences, std::make_shared<InMemorySecretStore>(),
                  QSet<ChatSource>{ChatSource::feishu, ChatSource::wecom, ChatSource::dingtalk},
                  ShieldStore::Environment{.paths = &m_paths, .clock = &m_clock, .log = &m_logger}),
          m_notifications(options.centre ? *options.centre : m_recorded, m_info, &m_logger)
    {
        m_webData = options.persistentWebData ? std::make_unique<WebDataStore>(m_dir.filePath(QStringLiteral("web")))
                                              : WebDataStore::inMemory();
        m_transport = std::make_unique<FeishuWebTransport>(
            *m_webData, m_logger, QUrl(FeishuFixtureSite::kNextMessenger),
            FeishuWebTransportTiming{.hintsInterval = std::chrono::milliseconds(200),
                                     .scriptTimeout = options.scriptTimeout,
                                     .retryDelay = std::chrono::milliseconds(300)},
            &m_clock);
        m_loginItem = std::make_shared<RecordingLoginItem>();
    }

    ~SessionHarness()
    {
        m_session.reset();
        m_webClient.reset();
        m_transport.reset();
        m_webData.reset();
        waitForQuietFolder(m_dir.path());
    }

    ShieldSession& make()
    {
        m_session.reset();
        m_webClient = std::make_unique<BrowserWebClient>(*m_transport);
        m_session = std::make_unique<ShieldSession>(
            m_store, m_notifications, *m_webClient, m_options.withAccount ? &m_account : nullptr,
            ShieldSessionEnvironment{.clock = &m_clock,
                                     .log = &m_logger,
                                     .applicationActive = [] { return false; },
                                     .hasBundleIdentifier = [] { return true; },
                                     .skinTexts = [](SkinID) { return texts(); },
                                     .loginItem = m_loginItem,
                                     .loginItemAllowed = m_options.loginItemAllowed});
        return *m_session;
    }

    static SessionSkinTexts texts() { return testSkinTexts(); }

    void protect(const QString& title, ChatSource source = ChatSource::feishu,
                 ProtectedChat::Kind kind = ProtectedChat::Kind::group)
    {
        m_store.addChat(title, kind, source);
    }

    // The events of this run's log in one category, in order.
    std::vector<LogEvent> events(const QString& name, const QString& category = QStringLiteral("shield"))
    {
        return eventsNamed(m_logger, name, category);
    }

    // Lets the event loop run: queued session work runs.
    static void settle(int ms = 0) { settleEvents(ms); }

    Options m_options;
    TempDir m_dir;
    FixedAppPaths m_paths;
    CapturingSystemLog m_systemLog;
    EventLogger m_logger;
    ManualClock m_clock{QDateTime::currentDateTimeUtc()};
    MemoryPreferences m_preferences{QStringLiteral("app.wexora.Wexora"), QStringLiteral("app.wexora.Wexora")};
    ShieldStore m_store;
    StaticAppInfo m_info{{{AppInfo::kBundleIdentifier, QStringLiteral("app.wexora.Wexora")},
                          {AppInfo::kShortVersion, QStringLiteral("0.1.0")}}};
    RecordedUserNotifications m_recorded;
    NotificationService m_notifications;
    FakeAccount m_account;
    std::shared_ptr<RecordingLoginItem> m_loginItem;
    std::unique_ptr<WebDataStore> m_webData;
    std::unique_ptr<FeishuWebTransport> m_transport;
    std::unique_ptr<BrowserWebClient> m_webClient;
    std::unique_ptr<ShieldSession> m_session;
};

} // namespace wexora

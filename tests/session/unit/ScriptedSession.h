#pragma once

#include "../SessionFakes.h"

#include "base/LogEvent.h"
#include "doubles/ManualClock.h"
#include "doubles/MemoryPreferences.h"
#include "doubles/RecordedUserNotifications.h"
#include "platform/AppInfo.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/SystemLog.h"
#include "session/ShieldSession.h"
#include "session/WebClientTransport.h"
#include "shell/NotificationService.h"
#include "stores/EventLogger.h"
#include "stores/InMemorySecretStore.h"
#include "stores/ShieldStore.h"
#include "support/LoggedEvents.h"
#include "support/TempDir.h"

#include <QEventLoop>
#include <QTimer>

#include <vector>

namespace wexora {

// A page of the web client scripted by the test: it answers at once with what it was given and records what
// it was asked to do.
class ScriptedWebClient final : public WebClientTransport {
public:
    FeishuAuthState authState() const override { return m_authState; }
    void setAuthStateHandler(std::function<void(FeishuAuthState)> handler) override { m_handler = std::move(handler); }
    bool hasPage() const override { return m_hasPage; }
    void openPage() override
    {
        m_hasPage = true;
        calls.append(QStringLiteral("openPage"));
    }
    std::optional<QUrl> pageAddress() const override { return m_hasPage ? std::optional(address) : std::nullopt; }
    void loadMessenger() override { calls.append(QStringLiteral("loadMessenger")); }
    void reloadMessenger() override { calls.append(QStringLiteral("reloadMessenger")); }
    void clearWebsiteData(std::function<void()> completion) override
    {
        calls.append(QStringLiteral("clearWebsiteData"));
        m_authState = FeishuAuthState::unknown;
        clearCompletion = std::move(completion);
    }
    void probePage(const QString&, std::function<void(QMap<QString, QString>)> handler) override
    {
        handler({{QStringLiteral("ready"), QStringLiteral("complete")}});
    }
    void listConversations(std::function<void(FeishuScriptResult<QList<FeishuConversationItem>>)> done) override
    {
        done(conversations);
    }
    void currentConversationTitle(std::function<void(FeishuScriptResult<std::optional<QString>>)> done) override
    {
        done(title);
    }
    void extractMessages(std::function<void(FeishuScriptResult<QList<FeishuRawWebMessage>>)> done) override
    {
        ++extractions;
        done(rows);
    }
    void scrollFeedTop() override { calls.append(QStringLiteral("scrollFeedTop")); }
    void stepImageSweep(std::function<void(bool)> done) override { done(false); }
    void scrollMessagesToBottom(std::function<void(bool)> done) override { done(true); }

    // The page's sign-in state changes, as the transport reports it.
    void setAuthState(FeishuAuthState state)
    {
        m_authState = state;
        if (m_handler)
            m_handler(state);
    }

    QUrl address{QStringLiteral("https://www.feishu.cn/next/messenger/")};
    FeishuScriptResult<QList<FeishuConversationItem>> conversations = QList<FeishuConversationItem>{};
    FeishuScriptResult<std::optional<QString>> title = std::optional<QString>();
    FeishuScriptResult<QList<FeishuRawWebMessage>> rows = QList<FeishuRawWebMessage>{};
    QStringList calls;
    int extractions = 0;
    std::function<void()> clearCompletion;

private:
    FeishuAuthState m_authState = FeishuAuthState::unknown;
    std::function<void(FeishuAuthState)> m_handler;
    bool m_hasPage = false;
};

// What a scripted session's stores start from.
struct ScriptedHarnessOptions {
    // Stored values written before the stores read them.
    QVariantMap stored;
    QSet<ChatSource> sources{ChatSource::feishu, ChatSource::wecom, ChatSource::dingtalk};
    // The manual clock's first time; now when unset.
    QDateTime start;
};

// One session over real stores, the scripted page and a manual clock; nothing of the browser engine.
class ScriptedHarness {
public:
    explicit ScriptedHarness(const ScriptedHarnessOptions& options = {})
        : m_paths(m_dir.path()),
          m_logger(m_paths, m_systemLog, SystemClock::shared()),
          m_clock(options.start.isValid() ? options.start : QDateTime::currentDateTimeUtc()),
          m_store(seeded(m_preferences, options.stored), std::make_shared<InMemorySecretStore>(), options.sources,
                  ShieldStore::Environment{.paths = &m_paths, .clock = &m_clock, .log = &m_logger}),
          m_notifications(m_recorded, m_info, &m_logger)
    {}

    ShieldSession& make()
    {
        m_session = std::make_unique<ShieldSession>(
            m_store, m_notifications, m_page, m_withAccount ? &m_account : nullptr,
            ShieldSessionEnvironment{.clock = &m_clock,
                                     .log = &m_logger,
                                     .applicationActive = [] { return false; },
                                     .hasBundleIdentifier = [this] { return m_bundleIdentifier; },
                                     .skinTexts = [this](SkinID) { return m_texts; },
                                     .loginItem = m_loginItem,
                                     .loginItemAllowed = m_loginItemAllowed});
        return *m_session;
    }

    static SessionSkinTexts texts() { return testSkinTexts(); }

    std::vector<LogEvent> events(const QString& name, const QString& category = QStringLiteral("shield"))
    {
        return eventsNamed(m_logger, name, category);
    }

    // Lets queued work run.
    static void settle(int ms = 0) { settleEvents(ms); }

    static MemoryPreferences& seeded(MemoryPreferences& preferences, const QVariantMap& values)
    {
        for (auto it = values.begin(); it != values.end(); ++it)
            preferences.setValue(it.key(), it.value());
        return preferences;
    }

    TempDir m_dir;
    FixedAppPaths m_paths;
    CapturingSystemLog m_systemLog;
    EventLogger m_logger;
    ManualClock m_clock;
    MemoryPreferences m_preferences{QStringLiteral("app.wexora.Wexora"), QStringLiteral("app.wexora.Wexora")};
    ShieldStore m_store;
    StaticAppInfo m_info{{{AppInfo::kBundleIdentifier, QStringLiteral("app.wexora.Wexora")},
                          {AppInfo::kShortVersion, QStringLiteral("0.1.0")}}};
    RecordedUserNotifications m_recorded;
    NotificationService m_notifications;
    FakeAccount m_account;
    ScriptedWebClient m_page;
    bool m_bundleIdentifier = true;
    bool m_withAccount = true;
    std::shared_ptr<RecordingLoginItem> m_loginItem = std::make_shared<RecordingLoginItem>();
    bool m_loginItemAllowed = true;
    SessionSkinTexts m_texts = texts();
    std::unique_ptr<ShieldSession> m_session;
};

} // namespace wexora

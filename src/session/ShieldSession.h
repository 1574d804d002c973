#pragma once

#include "base/ChatSource.h"
#include "base/LogLevel.h"
#include "chatapps/ConversationMemory.h"
#include "chatapps/FeishuAuthState.h"
#include "chatapps/FeishuConversationItem.h"
#include "chatapps/FeishuRawWebMessage.h"
#include "chatapps/FeishuScriptEvaluation.h"
#include "engine/ShieldedMessage.h"
#include "engine/SoftenLevel.h"
#include "session/CounterSession.h"
#include "session/FeishuWebPath.h"
#include "session/PreviewWatcher.h"
#include "session/RantConversionTask.h"
#include "session/SessionAnnouncements.h"
#include "session/ShieldEngineHost.h"
#include "stores/ShieldSettings.h"

#include <QCoro/QCoroTask>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace wexora {

class Clock;
class EventLogger;
class LoginItemService;
class NotificationService;
class RewriteService;
class SessionAccount;
class ShieldEngine;
class ShieldStore;
class WebClientTransport;
struct ProtectedChat;

// What the session takes from its surroundings; every member has a working default.
struct ShieldSessionEnvironment {
    const Clock* clock = nullptr; // the system clock
    EventLogger* log = nullptr;   // the shared event log
    // Whether this application is in front; the Qt application state by default.
    std::function<bool()> applicationActive;
    // Whether the application has an identity the desktop knows it by (the desktop file name is set);
    // without one nothing is posted and no permission is asked.
    std::function<bool()> hasBundleIdentifier;
    std::function<SessionSkinTexts(SkinID)> skinTexts;
    // The XDG autostart entry of the running binary by default.
    std::shared_ptr<LoginItemService> loginItem;
    // By default: the running binary is an installed one.
    std::optional<bool> loginItemAllowed;
};

// The one hub of the shield for the whole run: it owns the shield engine (ShieldEngineHost: over the model
// relay or the local rules), follows the settings, the account and the notification permission, and offers the
// actions the overlay, the pet and the settings call. Once its web path (FeishuWebPath) is started it polls the
// Feishu web client, turns the open chat's rows into shown messages by the shield's decisions (judgeRow),
// announces new messages of protected chats and logs diagnostics without message text. Main thread only; after
// an ordinary launch the web path stays idle until start() is called.
class ShieldSession : public QObject {
    Q_OBJECT

public:
    using Outcome = ShieldedMessage::Outcome;
    using Environment = ShieldSessionEnvironment;

    static constexpr std::chrono::milliseconds kPollInterval = FeishuWebPath::kPollInterval;
    static constexpr std::chrono::milliseconds kFoldInterval{5000};
    static constexpr double kConnectingStallSeconds = FeishuWebPath::kConnectingStallSeconds;
    static constexpr double kListUnreadableSeconds = FeishuWebPath::kListUnreadableSeconds;
    static constexpr double kFeedResetSpacingSeconds = FeishuWebPath::kFeedResetSpacingSeconds;
    static constexpr double kRecoverySpacingSeconds = FeishuWebPath::kRecoverySpacingSeconds;
    static constexpr double kRetrySpacingSeconds = 5.0;
    static constexpr int kImageSweepSteps = FeishuWebPath::kImageSweepSteps;
    static constexpr int kImageScrollAttempts = FeishuWebPath::kImageScrollAttempts;
    static inline const QString kLoginItemFailedPrefix = QStringLiteral("开机启动设置失败：");
    static inline const QString kNothingToCounterText = QStringLiteral("这里还没有可以回击的消息");
    static inline const QString kDeletionFailedText = QStringLiteral("账号没有删除成功，请联网后再试");
    static inline const QString kDeletionSignedOutText =
        QStringLiteral("已清除本机数据；当前未登录，服务端账号没有删除");

    // `account` may be null: then the local rules judge every message and no account is followed. Everything
    // given must outlive the session.
    // Over a web client the session owns (the browser engine's, or one that builds it on first use).
    ShieldSession(ShieldStore& store, NotificationService& notifications, std::unique_ptr<WebClientTransport> webClient,
                  SessionAccount* account, Environment environment = {}, QObject* parent = nullptr);
    // Over a web client the caller keeps (a scripted page in tests).
    ShieldSession(ShieldStore& store, NotificationService& notifications, WebClientTransport& webClient,
                  SessionAccount* account, Environment environment = {}, QObject* parent = nullptr);
    ~ShieldSession() override;

    // "relay|<user id>" when the model service should judge, else "local".
    static QString serviceKey(const ShieldStore& store, const SessionAccount* account);
    std::shared_ptr<ShieldEngine> makeEngine(bool simulateFailure) const;
    void rebuildEngine();

    // Published state.
    ShieldStore& store() const { return m_store; }
    WebClientTransport& webClient() const { return m_webClient; }
    SessionAccount* account() const { return m_account; }
    ShieldEngine& engine() const { return m_engineHost.engine(); }
    // The model work of every client's decisions goes through the one host, one task per outcome key.
    ShieldEngineHost& engineHost() { return m_engineHost; }
    const QString& activeServiceKey() const { return m_engineHost.activeServiceKey(); }
    FeishuAuthState authState() const { return m_web.authState(); }
    const QList<FeishuConversationItem>& conversations() const { return m_web.conversations(); }
    const std::optional<QString>& currentTitle() const { return m_web.currentTitle(); }
    const QList<ShieldedMessage>& messages() const { return m_messages; }
    const QHash<QString, QDateTime>& peeked() const { return m_peeked; }
    void peek(const QString& id);
    bool forceOriginalWeb() const { return m_forceOriginalWeb; }
    void setForceOriginalWeb(bool value);
    bool feishuUnreadable() const { return m_web.feishuUnreadable(); }
    bool serviceDown() const { return m_serviceDown; }
    const std::optional<QString>& banner() const { return m_banner; }
    bool loginLost() const { return m_web.loginLost(); }
    bool isConnecting() const { return m_web.isConnecting(); }
    bool connectingStalled() const { return m_web.connectingStalled(); }
    bool notificationsBlocked() const { return m_notificationsBlocked; }
    bool sawLoginWall() const { return m_web.sawLoginWall(); }
    bool simulateServiceDown() const { return m_simulateServiceDown; }
    void setSimulateServiceDown(bool value);
    bool loginItemAllowed() const { return m_loginItemAllowed; }
    const PreviewWatcher& watcher() const { return m_web.watcher(); }
    const QList<FeishuRawWebMessage>& lastRaw() const { return m_web.lastRaw(); }
    int analysesInFlight() const { return m_engineHost.inFlight(); }
    bool isTicking() const { return m_web.isTicking(); }
    bool isRunning() const { return m_web.isRunning(); }
    bool startRequested() const { return m_startRequested; }
    bool isSweeping() const { return m_web.isSweeping(); }
    const std::optional<QString>& sweptChat() const { return m_web.sweptChat(); }
    // The web client's counter-reply and the lines read per protected chat that give it context.
    CounterSession& counter() const { return *m_counter; }
    const ConversationMemory& memory() const { return m_memory; }

    // User actions.
    SoftenLevel effectiveLevel(const std::optional<QString>& title, ChatSource source) const;
    bool shieldsOpenChat() const;
    void pause(double hours);
    void resume();
    int pendingCount() const;
    void probeService(const QString& text, const QStringList& names, SoftenLevel level,
                      std::function<void()> completion = {});
    void probeOpenChat(const QString& text, const QStringList& names, std::function<void()> completion = {});
    void probeLastIncoming();
    void setLaunchAtLogin(bool on);
    // At start: writes or removes the login item so it matches the stored `launchAtLogin`, while this binary
    // may be one. A failure keeps the setting and shows the banner.
    void reconcileLoginItem();
    QCoro::Task<void> deleteAccount();

    // Counter-reply in the web client. The message to answer: the quoted one unless it is the user's own, else
    // the newest message from others with text.
    static std::optional<ShieldedMessage> counterTarget(const QList<ShieldedMessage>& messages,
                                                        const std::optional<ShieldedMessage>& quote);
    std::optional<ShieldedMessage> counterTarget() const;
    bool canStartCounter() const;
    // The rendered lines before the target: from the chat's memory when it holds the target, else from the
    // shown messages before it (at most 14).
    QStringList counterEarlierLines(const ShieldedMessage& target) const;
    // Starts drafting an answer to the target; with a chat open and nothing to answer it says so in the banner.
    void startCounter();

    // A rant conversion with a time-out, put together by its callers: they start the conversion, start
    // cancelAfter (8 s) with it, have their own cancellation call cancelConversion, and await the
    // conversion's result(). Nothing here logs or touches the session's state. `service` is held until
    // it answers, also after a cancellation.
    static RantConversionTask convertRantOnMain(QString text, std::shared_ptr<RewriteService> service,
                                                std::optional<QStringList> namesToMask);
    // Sleeps, then cancels the conversion; cancelling `sleep` ends the sleep early and cancels it too.
    static QCoro::Task<void> cancelAfter(double seconds, RantConversionTask conversion, CancellationToken sleep = {});
    static void cancelConversion(const RantConversionTask& conversion);

    // The web path.
    void start();
    void stop();
    void authStateChanged(FeishuAuthState state) { m_web.authStateChanged(state); }
    void pollWebClient() { m_web.poll(); }
    void checkConnecting(const QDateTime& now) { m_web.checkConnecting(now); }
    void returnToMessengerIfNeeded(const QDateTime& now) { m_web.returnToMessengerIfNeeded(now); }
    void foldTick();
    void reloadAfterWebsiteDataCleared();
    QStringList namesInView() const { return m_web.namesInView(); }
    // The page facts that annotate the connection events; it decides nothing.
    static QString pageProbeScript() { return FeishuWebPath::pageProbeScript(); }

    // The poll cycle's steps.
    void applyConversationList(const FeishuScriptResult<QList<FeishuConversationItem>>& result)
    {
        m_web.applyConversationList(result);
    }
    void applyConversationTitle(const std::optional<QString>& title) { m_web.applyConversationTitle(title); }
    void applyExtraction(const std::optional<QString>& titleAtRequest,
                         const FeishuScriptResult<QList<FeishuRawWebMessage>>& result)
    {
        m_web.applyExtraction(titleAtRequest, result);
    }
    void rebuildMessages();
    void handleNewMessage(const PreviewWatcher::Event& event);

    // The protected Feishu chats' titles, trimmed: the web path never looks at chats of another source.
    QSet<QString> protectedFeishuTitles() const { return m_web.protectedFeishuTitles(); }

signals:
    // Any published value changed.
    void changed();
    void messagesChanged();
    void conversationsChanged();

private:
    ShieldSession(ShieldStore& store, NotificationService& notifications, std::unique_ptr<WebClientTransport> owned,
                  WebClientTransport* webClient, SessionAccount* account, Environment environment, QObject* parent);

    QDateTime now() const;
    void log(const QString& category, const QString& name, LogLevel level, QMap<QString, QString> fields = {});
    void logShield(const QString& name, LogLevel level, QMap<QString, QString> fields = {});
    SessionSkinTexts skinTexts() const;
    bool hasBundleIdentifier() const;
    bool applicationActive() const;
    template <typename T>
    void publish(T& field, T value);

    FeishuWebPath::Hooks webHooks();
    void observeSettings();
    void observeAccount();
    void updateNotificationsBlocked();
    void queueOnMain(std::function<void(ShieldSession&)> work);
    void logNotificationPermission();

    void rowsRead(bool changed);
    void chatLeft(bool opened);
    void clearMessages();
    void requestAnalyses(const QStringList& texts, const QString& chat, SoftenLevel level, bool maskNames,
                         const QStringList& names);
    void finishAnalysis(const std::shared_ptr<ShieldEngine>& engine, const QString& text, const QString& chat,
                        const Outcome& outcome);
    QCoro::Task<void> notifySoftened(PreviewWatcher::Event event, SoftenLevel level, bool maskNames,
                                     SessionSkinTexts copy, quint64 generation);
    void postMessageNotification(const PreviewWatcher::Event& event, const QString& text, qsizetype thorns);
    void announce(const SessionAnnouncement& announcement);
    void rememberOpenChat();
    void logDomStats(const QList<FeishuRawWebMessage>& rows, const QList<ShieldedMessage>& messages,
                     const std::optional<ProtectedChat>& chat);

    ShieldStore& m_store;
    NotificationService& m_notifications;
    SessionAccount* m_account;
    Environment m_environment;
    const Clock& m_clock;
    EventLogger& m_log;
    std::unique_ptr<WebClientTransport> m_ownedWebClient;
    WebClientTransport& m_webClient;
    ShieldEngineHost m_engineHost;
    FeishuWebPath m_web;

    QList<ShieldedMessage> m_messages;
    QHash<QString, QDateTime> m_peeked;
    bool m_forceOriginalWeb = false;
    bool m_serviceDown = false;
    std::optional<QString> m_banner;
    bool m_notificationsBlocked = false;
    bool m_simulateServiceDown = false;

    QTimer m_foldTimer;
    QDateTime m_lastRetry;
    bool m_startRequested = false;
    // An account deletion waits for the website data to be gone before the web path starts again.
    bool m_restartAfterClear = false;
    QMap<QString, QString> m_lastDomStats;
    ConversationMemory m_memory;
    std::unique_ptr<CounterSession> m_counter;
    std::shared_ptr<LoginItemService> m_loginItem;
    bool m_loginItemAllowed = false;

    // What the observers saw last: equal consecutive values are dropped.
    ShieldSettings m_observedSettings;
    std::optional<QString> m_observedUserId;
    std::optional<QString> m_observedRequiredVersion;
};

} // namespace wexora

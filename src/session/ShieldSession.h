#pragma once

#include "base/ChatSource.h"
#include "base/LogLevel.h"
#include "chatapps/FeishuAuthState.h"
#include "chatapps/FeishuConversationItem.h"
#include "chatapps/FeishuRawWebMessage.h"
#include "chatapps/FeishuScriptEvaluation.h"
#include "engine/ShieldedMessage.h"
#include "engine/SoftenLevel.h"
#include "session/PreviewWatcher.h"
#include "session/RantConversionTask.h"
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
class FeishuWebTransport;
class LoginItemService;
class NotificationService;
class RewriteService;
class SessionAccount;
class ShieldEngine;
class ShieldStore;

// The texts of the user's skin that the session's notifications speak with (always its light preset).
struct SessionSkinTexts {
    QString loginExpiredTitle;
    QString loginExpiredBody;
    QString mascot;     // written before "挡下 " in a notification's subtitle
    QString unit;       // after the thorn count
    QString softening;  // shown while the service cannot soften a message
    QString unsafeText; // shown when no rewrite could be trusted
};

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

// The one hub of the shield for the whole run: it owns the shield engine (over the model relay or the
// local rules), follows the settings, the account and the notification permission, and offers the actions
// the overlay, the pet and the settings call. Once its web path is started it polls the Feishu web client
// in the transport's offscreen page, rebuilds and judges the open chat's messages, announces new messages
// of protected chats and logs diagnostics without message text. Main thread only; after an ordinary launch
// the web path stays idle until start() is called.
class ShieldSession : public QObject {
    Q_OBJECT

public:
    using Outcome = ShieldedMessage::Outcome;
    using Environment = ShieldSessionEnvironment;

    static constexpr std::chrono::milliseconds kPollInterval{500};
    static constexpr std::chrono::milliseconds kFoldInterval{5000};
    static constexpr double kConnectingStallSeconds = 150.0;
    static constexpr double kListUnreadableSeconds = 20.0;
    static constexpr double kFeedResetSpacingSeconds = 15.0;
    static constexpr double kRecoverySpacingSeconds = 30.0;
    static constexpr double kRetrySpacingSeconds = 5.0;
    static constexpr int kImageSweepSteps = 15;
    static constexpr int kImageScrollAttempts = 8;
    static inline const QString kLoginItemFailedPrefix = QStringLiteral("开机启动设置失败：");
    static inline const QString kNothingToCounterText = QStringLiteral("这里还没有可以回击的消息");
    static inline const QString kDeletionFailedText = QStringLiteral("账号没有删除成功，请联网后再试");
    static inline const QString kLoginItemNotInstalledText = QStringLiteral("只有安装好的应用才能开机启动");

    // `account` may be null: then the local rules judge every message and no account is followed. Everything
    // given must outlive the session.
    ShieldSession(ShieldStore& store, NotificationService& notifications, FeishuWebTransport& transport,
                  SessionAccount* account, Environment environment = {}, QObject* parent = nullptr);
    ~ShieldSession() override;

    // "relay|<user id>" when the model service should judge, else "local".
    static QString serviceKey(const ShieldStore& store, const SessionAccount* account);
    std::shared_ptr<ShieldEngine> makeEngine(bool simulateFailure) const;
    void rebuildEngine();

    // Published state.
    ShieldStore& store() const { return m_store; }
    FeishuWebTransport& transport() const { return m_transport; }
    SessionAccount* account() const { return m_account; }
    ShieldEngine& engine() const { return *m_engine; }
    const QString& activeServiceKey() const { return m_activeServiceKey; }
    FeishuAuthState authState() const { return m_authState; }
    const QList<FeishuConversationItem>& conversations() const { return m_conversations; }
    const std::optional<QString>& currentTitle() const { return m_currentTitle; }
    const QList<ShieldedMessage>& messages() const { return m_messages; }
    const QHash<QString, QDateTime>& peeked() const { return m_peeked; }
    void peek(const QString& id);
    bool forceOriginalWeb() const { return m_forceOriginalWeb; }
    void setForceOriginalWeb(bool value);
    bool feishuUnreadable() const { return m_feishuUnreadable; }
    bool serviceDown() const { return m_serviceDown; }
    const std::optional<QString>& banner() const { return m_banner; }
    bool loginLost() const { return m_loginLost; }
    bool isConnecting() const { return m_isConnecting; }
    bool connectingStalled() const { return m_connectingStalled; }
    bool notificationsBlocked() const { return m_notificationsBlocked; }
    bool sawLoginWall() const { return m_sawLoginWall; }
    bool simulateServiceDown() const { return m_simulateServiceDown; }
    void setSimulateServiceDown(bool value);
    bool loginItemAllowed() const { return m_loginItemAllowed; }
    const PreviewWatcher& watcher() const { return m_watcher; }
    const QList<FeishuRawWebMessage>& lastRaw() const { return m_lastRaw; }
    int analysesInFlight() const { return static_cast<int>(m_inFlight.size()); }
    bool isTicking() const { return m_ticking; }
    bool isRunning() const { return m_poll.isActive(); }
    bool startRequested() const { return m_startRequested; }
    bool isSweeping() const { return m_sweeping; }
    const std::optional<QString>& sweptChat() const { return m_sweptChat; }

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
    QCoro::Task<void> deleteAccount();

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
    void authStateChanged(FeishuAuthState state);
    void pollWebClient();
    void checkConnecting(const QDateTime& now);
    void returnToMessengerIfNeeded(const QDateTime& now);
    void foldTick();
    void reloadAfterWebsiteDataCleared();
    QStringList namesInView() const;
    // The page facts that annotate the connection events; it decides nothing.
    static QString pageProbeScript();

    // The poll cycle's steps.
    void applyConversationList(const FeishuScriptResult<QList<FeishuConversationItem>>& result);
    void applyConversationTitle(const std::optional<QString>& title);
    void applyExtraction(const std::optional<QString>& titleAtRequest,
                         const FeishuScriptResult<QList<FeishuRawWebMessage>>& result);
    void rebuildMessages();
    void handleNewMessage(const PreviewWatcher::Event& event);

    // The protected Feishu chats' titles, trimmed: the web path never looks at chats of another source.
    QSet<QString> protectedFeishuTitles() const;

signals:
    // Any published value changed.
    void changed();
    void messagesChanged();
    void conversationsChanged();

private:
    QDateTime now() const;
    void log(const QString& category, const QString& name, LogLevel level, QMap<QString, QString> fields = {});
    void logShield(const QString& name, LogLevel level, QMap<QString, QString> fields = {});
    SessionSkinTexts skinTexts() const;
    bool hasBundleIdentifier() const;
    bool applicationActive() const;
    template <typename T>
    void publish(T& field, T value);

    void observeSettings();
    void observeAccount();
    void updateNotificationsBlocked();
    void queueOnMain(std::function<void(ShieldSession&)> work);

    void conversationsListed(const FeishuScriptResult<QList<FeishuConversationItem>>& list);
    void finishPollCycle(const FeishuScriptResult<QList<FeishuConversationItem>>& list,
                         const FeishuScriptResult<std::optional<QString>>& title);
    void logPreviewChanges(const QList<FeishuConversationItem>& items, const QSet<QString>& protectedTitles);
    void logNotificationPermission();
    void logFeishuConnected(const QMap<QString, QString>& probe);
    void logConnectingStalled(const QMap<QString, QString>& probe, QMap<QString, QString> fields);
    void emptyChatState();

    QCoro::Task<void> analyze(std::shared_ptr<ShieldEngine> engine, QString text, SoftenLevel level, bool maskNames,
                              QStringList names, QString key, QString chat, quint64 generation);
    void finishAnalysis(const std::shared_ptr<ShieldEngine>& engine, const QString& text, const QString& key,
                        const QString& chat, quint64 generation, const Outcome& outcome);
    QCoro::Task<void> runProbe(std::shared_ptr<ShieldEngine> engine, QString text, SoftenLevel level, bool maskNames,
                               QStringList names, std::function<void()> completion);
    QCoro::Task<void> notifySoftened(PreviewWatcher::Event event, SoftenLevel level, bool maskNames,
                                     SessionSkinTexts copy, quint64 generation);
    void postMessageNotification(const PreviewWatcher::Event& event, const QString& text, qsizetype thorns);
    void rememberOpenChat();
    void logDomStats(const QList<FeishuRawWebMessage>& rows, const QList<ShieldedMessage>& messages);
    void sweepImagesIfNeeded(const QList<FeishuRawWebMessage>& rows);
    void sweepStep(QString chat, int steps);
    void sweepScroll(int steps, int tries);
    void finishSweep(int steps, bool atBottom);
    void evaluateBool(const QString& script, std::function<void(bool)> done);

    ShieldStore& m_store;
    NotificationService& m_notifications;
    FeishuWebTransport& m_transport;
    SessionAccount* m_account;
    Environment m_environment;
    const Clock& m_clock;
    EventLogger& m_log;

    std::shared_ptr<ShieldEngine> m_engine;
    QString m_activeServiceKey;

    FeishuAuthState m_authState = FeishuAuthState::unknown;
    QList<FeishuConversationItem> m_conversations;
    std::optional<QString> m_currentTitle;
    QList<ShieldedMessage> m_messages;
    std::optional<QDateTime> m_conversationOpenedAt;
    QHash<QString, QDateTime> m_peeked;
    bool m_forceOriginalWeb = false;
    bool m_feishuUnreadable = false;
    bool m_serviceDown = false;
    std::optional<QString> m_banner;
    bool m_loginLost = false;
    bool m_isConnecting = false;
    bool m_connectingStalled = false;
    bool m_notificationsBlocked = false;
    bool m_sawLoginWall = false;
    bool m_simulateServiceDown = false;

    QTimer m_poll;
    QTimer m_foldTimer;
    bool m_ticking = false;
    std::optional<QDateTime> m_listEmptySince;
    QList<FeishuRawWebMessage> m_lastRaw;
    PreviewWatcher m_watcher;
    QSet<QString> m_inFlight;
    // Raised when the account's data are erased: analyses and notifications started before drop their results.
    quint64 m_generation = 0;
    bool m_wasAuthenticated = false;
    QDateTime m_lastRetry;
    QDateTime m_lastProbe;
    bool m_startRequested = false;
    // An account deletion waits for the website data to be gone before the web path starts again.
    bool m_restartAfterClear = false;
    std::optional<QDateTime> m_connectingSince;
    std::optional<QString> m_lastListError;
    std::optional<QDateTime> m_leftMessengerSince;
    QDateTime m_lastRecovery;
    int m_reloadsBeforeLogin = 0;
    QDateTime m_lastFeedReset;
    QMap<QString, QString> m_lastDomStats;
    std::optional<QString> m_sweptChat;
    bool m_sweeping = false;
    std::shared_ptr<LoginItemService> m_loginItem;
    bool m_loginItemAllowed = false;

    // What the observers saw last: equal consecutive values are dropped.
    ShieldSettings m_observedSettings;
    std::optional<QString> m_observedUserId;
    std::optional<QString> m_observedRequiredVersion;
};

} // namespace wexora

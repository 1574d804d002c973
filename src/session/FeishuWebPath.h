#pragma once

#include "base/LogLevel.h"
#include "chatapps/FeishuAuthState.h"
#include "chatapps/FeishuConversationItem.h"
#include "chatapps/FeishuRawWebMessage.h"
#include "chatapps/FeishuScriptEvaluation.h"
#include "session/PreviewWatcher.h"

#include <QtCore/QDateTime>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace wexora {

class Clock;
class EventLogger;
class ShieldStore;
class WebClientTransport;

// What the web path asks of the session that owns it, and tells it.
struct FeishuWebPathHooks {
    // Whether the open chat is shielded now; nothing of it is read otherwise.
    std::function<bool()> shieldsOpenChat;
    std::function<bool()> applicationActive;
    // A new message of a protected chat, seen in the chat list.
    std::function<void(const PreviewWatcher::Event&)> newMessage;
    // The open chat's rows were read: changed since the last reading, or the same again.
    std::function<void(bool changed)> rowsRead;
    // Another chat is open, or none is (the rows are gone): what was shown of the last one goes.
    std::function<void(bool opened)> chatLeft;
    // The page asks for a sign-in again after it had been signed in.
    std::function<void()> signInLost;
};

// The Feishu web client as the session reads it: the poll of the chat list, the open chat's title and rows,
// the sign-in state and its wall, the recovery of a page that stalls or leaves the messenger, and the sweep
// that loads a chat's pictures. It decides nothing about messages: it hands rows and new-message events to
// the session through its hooks. Main thread only.
class FeishuWebPath : public QObject {
    Q_OBJECT

public:
    using Hooks = FeishuWebPathHooks;

    static constexpr std::chrono::milliseconds kPollInterval{500};
    static constexpr double kConnectingStallSeconds = 150.0;
    static constexpr double kListUnreadableSeconds = 20.0;
    static constexpr double kFeedResetSpacingSeconds = 15.0;
    static constexpr double kRecoverySpacingSeconds = 30.0;
    static constexpr int kImageSweepSteps = 15;
    static constexpr int kImageScrollAttempts = 8;

    // Everything given must outlive the path.
    FeishuWebPath(WebClientTransport& transport, ShieldStore& store, EventLogger& log, const Clock& clock, Hooks hooks,
                  QObject* parent = nullptr);
    ~FeishuWebPath() override;

    WebClientTransport& transport() const { return m_transport; }
    FeishuAuthState authState() const { return m_authState; }
    const QList<FeishuConversationItem>& conversations() const { return m_conversations; }
    const std::optional<QString>& currentTitle() const { return m_currentTitle; }
    const QList<FeishuRawWebMessage>& lastRaw() const { return m_lastRaw; }
    const PreviewWatcher& watcher() const { return m_watcher; }
    bool feishuUnreadable() const { return m_feishuUnreadable; }
    bool loginLost() const { return m_loginLost; }
    bool isConnecting() const { return m_isConnecting; }
    bool connectingStalled() const { return m_connectingStalled; }
    bool sawLoginWall() const { return m_sawLoginWall; }
    bool isTicking() const { return m_ticking; }
    bool isRunning() const { return m_poll.isActive(); }
    bool isSweeping() const { return m_sweeping; }
    const std::optional<QString>& sweptChat() const { return m_sweptChat; }

    // Opens the messenger and starts the poll; true when the poll was not running yet.
    bool start();
    void stop();
    // After the website data were cleared: forgets the chat and the sign-in and loads the messenger again.
    void reload();

    void authStateChanged(FeishuAuthState state);
    void poll();
    void checkConnecting(const QDateTime& now);
    void returnToMessengerIfNeeded(const QDateTime& now);
    void applyConversationList(const FeishuScriptResult<QList<FeishuConversationItem>>& result);
    void applyConversationTitle(const std::optional<QString>& title);
    void applyExtraction(const std::optional<QString>& titleAtRequest,
                         const FeishuScriptResult<QList<FeishuRawWebMessage>>& result);
    // Starts the sweep once per chat when a shown row has a picture not loaded yet.
    void sweepImagesIfNeeded(const QList<FeishuRawWebMessage>& rows);

    // The open chat's title, then the senders in view, sorted.
    QStringList namesInView() const;
    // The protected Feishu chats' titles, trimmed: the web path never looks at chats of another source.
    QSet<QString> protectedFeishuTitles() const;
    // The page facts that annotate the connection events; it decides nothing.
    static QString pageProbeScript();

signals:
    void changed();
    void conversationsChanged();

private:
    template <typename T>
    void publish(T& field, T value);
    void logShield(const QString& name, LogLevel level, QMap<QString, QString> fields = {});
    void queueOnMain(std::function<void(FeishuWebPath&)> work);
    void emptyChatState();
    void logConnected();
    void conversationsListed(const FeishuScriptResult<QList<FeishuConversationItem>>& list);
    void finishPollCycle(const FeishuScriptResult<QList<FeishuConversationItem>>& list,
                         const FeishuScriptResult<std::optional<QString>>& title);
    void storeConversations(const QList<FeishuConversationItem>& items);
    void logPreviewChanges(const QList<FeishuConversationItem>& items, const QSet<QString>& protectedTitles);
    void sweepStep(QString chat, int steps);
    void sweepScroll(int steps, int tries);
    void finishSweep(int steps, bool atBottom);

    WebClientTransport& m_transport;
    ShieldStore& m_store;
    EventLogger& m_log;
    const Clock& m_clock;
    Hooks m_hooks;

    FeishuAuthState m_authState = FeishuAuthState::unknown;
    QList<FeishuConversationItem> m_conversations;
    std::optional<QString> m_currentTitle;
    QList<FeishuRawWebMessage> m_lastRaw;
    PreviewWatcher m_watcher;
    bool m_feishuUnreadable = false;
    bool m_loginLost = false;
    bool m_isConnecting = false;
    bool m_connectingStalled = false;
    bool m_sawLoginWall = false;

    QTimer m_poll;
    bool m_ticking = false;
    bool m_wasAuthenticated = false;
    std::optional<QDateTime> m_listEmptySince;
    std::optional<QString> m_lastListError;
    std::optional<QDateTime> m_connectingSince;
    std::optional<QDateTime> m_leftMessengerSince;
    QDateTime m_lastRecovery;
    int m_reloadsBeforeLogin = 0;
    QDateTime m_lastFeedReset;
    std::optional<QString> m_sweptChat;
    bool m_sweeping = false;
};

} // namespace wexora

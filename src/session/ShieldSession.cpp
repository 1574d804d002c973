#include "session/ShieldSession.h"

#include "engine/MessageFingerprint.h"
#include "engine/RantConversion.h"
#include "engine/ShieldEngine.h"
#include "platform/Clock.h"
#include "platform/UserNotifications.h"
#include "platform/XdgAutostartLoginItem.h"
#include "session/LoginItemReconciliation.h"
#include "session/SessionAccount.h"
#include "session/ShieldDecisions.h"
#include "session/WebChatRows.h"
#include "shell/NotificationService.h"
#include "stores/EventLogger.h"
#include "stores/ShieldStore.h"
#include "stores/StatsStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtGui/QGuiApplication>

#include <algorithm>

namespace wexora {

namespace {

const QString kShield = QStringLiteral("shield");

double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

} // namespace

ShieldSession::ShieldSession(ShieldStore& store, NotificationService& notifications,
                             std::unique_ptr<WebClientTransport> webClient, SessionAccount* account,
                             Environment environment, QObject* parent)
    : ShieldSession(store, notifications, std::move(webClient), nullptr, account, std::move(environment), parent)
{}

ShieldSession::ShieldSession(ShieldStore& store, NotificationService& notifications, WebClientTransport& webClient,
                             SessionAccount* account, Environment environment, QObject* parent)
    : ShieldSession(store, notifications, nullptr, &webClient, account, std::move(environment), parent)
{}

ShieldSession::ShieldSession(ShieldStore& store, NotificationService& notifications,
                             std::unique_ptr<WebClientTransport> owned, WebClientTransport* webClient,
                             SessionAccount* account, Environment environment, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_notifications(notifications),
      m_account(account),
      m_environment(std::move(environment)),
      m_clock(m_environment.clock ? *m_environment.clock : static_cast<const Clock&>(SystemClock::shared())),
      m_log(m_environment.log ? *m_environment.log : EventLogger::shared()),
      m_ownedWebClient(std::move(owned)),
      m_webClient(webClient ? *webClient : *m_ownedWebClient),
      // The engine for the service the store and the account call for.
      m_engineHost(store, account, m_log, m_clock),
      m_web(m_webClient, store, m_log, m_clock, webHooks()),
      m_lastRetry(QDateTime::fromSecsSinceEpoch(0, Qt::UTC))
{
    // The login item and whether this binary may become one.
    m_loginItem = m_environment.loginItem;
    if (!m_loginItem) {
        const QString id = QGuiApplication::desktopFileName().isEmpty() ? QStringLiteral("app.wexora.Wexora")
                                                                        : QGuiApplication::desktopFileName();
        m_loginItem = std::make_shared<XdgAutostartLoginItem>(id, QCoreApplication::applicationFilePath(),
                                                              QStringLiteral("Wexora"));
    }
    m_loginItemAllowed = m_environment.loginItemAllowed.value_or(
        XdgAutostartLoginItem::isInstalledBinary(QCoreApplication::applicationFilePath(), QDir::homePath()));
    m_counter = std::make_unique<CounterSession>(m_engineHost.engine().service(), store.settings().lastCounterStyle);
    connect(&m_web, &FeishuWebPath::changed, this, &ShieldSession::changed);
    connect(&m_web, &FeishuWebPath::conversationsChanged, this, &ShieldSession::conversationsChanged);
    // The timers only call their steps; start() runs them.
    m_foldTimer.setInterval(kFoldInterval);
    connect(&m_foldTimer, &QTimer::timeout, this, &ShieldSession::foldTick);
    // The observers; nothing is started.
    observeSettings();
    observeAccount();
    updateNotificationsBlocked();
}

ShieldSession::~ShieldSession() = default;

FeishuWebPath::Hooks ShieldSession::webHooks()
{
    return {.shieldsOpenChat = [this] { return shieldsOpenChat(); },
            .applicationActive = [this] { return applicationActive(); },
            .newMessage = [this](const PreviewWatcher::Event& event) { handleNewMessage(event); },
            .rowsRead = [this](bool changed) { rowsRead(changed); },
            .chatLeft = [this](bool opened) { chatLeft(opened); },
            .signInLost = [this] { announce(LoginExpiredAnnouncement{}); }};
}

// ---- the engine ----

QString ShieldSession::serviceKey(const ShieldStore& store, const SessionAccount* account)
{
    return ShieldEngineHost::serviceKey(store, account);
}

std::shared_ptr<ShieldEngine> ShieldSession::makeEngine(bool simulateFailure) const
{
    return m_engineHost.makeEngine(simulateFailure);
}

void ShieldSession::rebuildEngine()
{
    m_engineHost.rebuild(m_simulateServiceDown);
    m_counter->setService(m_engineHost.engine().service());
    rebuildMessages();
    // The engine is published state: the settings read which kind of service it runs.
    emit changed();
}

void ShieldSession::setSimulateServiceDown(bool value)
{
    publish(m_simulateServiceDown, value);
    rebuildEngine();
}

void ShieldSession::queueOnMain(std::function<void(ShieldSession&)> work)
{
    QMetaObject::invokeMethod(
        this, [this, work = std::move(work)] { work(*this); }, Qt::QueuedConnection);
}

void ShieldSession::observeSettings()
{
    m_observedSettings = m_store.settings();
    connect(&m_store, &ShieldStore::settingsChanged, this, [this] {
        updateNotificationsBlocked();
        if (m_store.settings() == m_observedSettings)
            return;
        m_observedSettings = m_store.settings();
        queueOnMain([](ShieldSession& self) {
            if (self.m_engineHost.serviceKeyChanged())
                self.rebuildEngine();
            else
                self.rebuildMessages();
        });
    });
    connect(&m_notifications, &NotificationService::authorizedChanged, this,
            &ShieldSession::updateNotificationsBlocked);
}

void ShieldSession::observeAccount()
{
    if (!m_account)
        return;
    m_observedUserId = m_account->userId();
    m_observedRequiredVersion = m_account->requiredVersion();
    connect(m_account, &SessionAccount::userIdChanged, this, [this] {
        const std::optional<QString> userId = m_account->userId();
        if (userId == m_observedUserId)
            return;
        m_observedUserId = userId;
        queueOnMain([](ShieldSession& self) {
            if (self.m_engineHost.serviceKeyChanged())
                self.rebuildEngine();
        });
    });
    connect(m_account, &SessionAccount::requiredVersionChanged, this, [this] {
        const std::optional<QString> required = m_account->requiredVersion();
        if (required == m_observedRequiredVersion)
            return;
        m_observedRequiredVersion = required;
        queueOnMain([required](ShieldSession& self) {
            if (self.m_engineHost.serviceKeyChanged())
                self.rebuildEngine();
            if (required)
                self.stop();
            else if (self.m_startRequested)
                self.start();
        });
    });
}

void ShieldSession::updateNotificationsBlocked()
{
    const std::optional<bool> authorized = m_notifications.authorized();
    const bool blocked = authorized.has_value() && !*authorized && m_store.settings().notifyNewMessages;
    publish(m_notificationsBlocked, blocked);
}

template <typename T>
void ShieldSession::publish(T& field, T value)
{
    if (field == value)
        return;
    field = std::move(value);
    emit changed();
}

QDateTime ShieldSession::now() const
{
    return m_clock.now();
}

void ShieldSession::log(const QString& category, const QString& name, LogLevel level, QMap<QString, QString> fields)
{
    const std::optional<ChatSource> platform =
        category == kShield ? std::optional<ChatSource>(ChatSource::feishu) : std::nullopt;
    m_log.log(category, name, {.level = level, .platform = platform, .fields = std::move(fields)});
}

void ShieldSession::logShield(const QString& name, LogLevel level, QMap<QString, QString> fields)
{
    log(kShield, name, level, std::move(fields));
}

SessionSkinTexts ShieldSession::skinTexts() const
{
    return m_environment.skinTexts ? m_environment.skinTexts(m_store.settings().skin) : SessionSkinTexts{};
}

bool ShieldSession::hasBundleIdentifier() const
{
    return m_environment.hasBundleIdentifier ? m_environment.hasBundleIdentifier()
                                             : !QGuiApplication::desktopFileName().isEmpty();
}

bool ShieldSession::applicationActive() const
{
    if (m_environment.applicationActive)
        return m_environment.applicationActive();
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void ShieldSession::peek(const QString& id)
{
    m_peeked.insert(id, now());
    emit changed();
}

void ShieldSession::setForceOriginalWeb(bool value)
{
    publish(m_forceOriginalWeb, value);
}

void ShieldSession::reloadAfterWebsiteDataCleared()
{
    queueOnMain([](ShieldSession& session) {
        session.m_web.reload();
        // An account deletion restarts the web path only now, so the old sign-in cannot outlive the wipe.
        if (session.m_restartAfterClear) {
            session.m_restartAfterClear = false;
            session.start();
        }
    });
}

// ---- user actions ----

SoftenLevel ShieldSession::effectiveLevel(const std::optional<QString>& title, ChatSource source) const
{
    if (title)
        return wexora::effectiveLevel(m_store.protectedChat(*title, source), m_store.settings());
    return m_store.settings().level;
}

bool ShieldSession::shieldsOpenChat() const
{
    const std::optional<QString>& title = m_web.currentTitle();
    if (!title || m_forceOriginalWeb)
        return false;
    const std::optional<ProtectedChat> chat = m_store.protectedChat(*title, ChatSource::feishu);
    if (!chat)
        return false;
    const auto& until = m_store.settings().pausedUntil;
    if (until && *until > now())
        return false;
    if (m_web.feishuUnreadable())
        return false;
    return !chat->pauseWhilePresenting;
}

void ShieldSession::pause(double hours)
{
    const QDateTime until = now().addMSecs(static_cast<qint64>(hours * 3600.0 * 1000.0));
    m_store.updateSettings([&](ShieldSettings& settings) { settings.pausedUntil = until; });
}

void ShieldSession::resume()
{
    m_store.updateSettings([](ShieldSettings& settings) { settings.pausedUntil.reset(); });
}

int ShieldSession::pendingCount() const
{
    return static_cast<int>(std::ranges::count_if(
        m_messages, [](const ShieldedMessage& message) { return message.outcome.kind() == Outcome::Kind::pending; }));
}

void ShieldSession::probeService(const QString& text, const QStringList& names, SoftenLevel level,
                                 std::function<void()> completion)
{
    m_engineHost.probe(text, names, level, m_store.settings().maskNames,
                       [this, completion = std::move(completion)](bool) {
                           rebuildMessages();
                           if (completion)
                               completion();
                       });
}

void ShieldSession::probeOpenChat(const QString& text, const QStringList& names, std::function<void()> completion)
{
    probeService(text, names, effectiveLevel(m_web.currentTitle(), ChatSource::feishu), std::move(completion));
}

void ShieldSession::probeLastIncoming()
{
    for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it) {
        if (it->direction == MessageDirection::outgoing || it->original.isEmpty() ||
            ShieldEngine::isTrivial(it->original))
            continue;
        probeOpenChat(it->original, namesInView());
        return;
    }
}

void ShieldSession::setLaunchAtLogin(bool on)
{
    // The caller has stored the choice; it stays as the user set it. A build that may not register a login item
    // only records it, and a failure says why in the banner: the next start tries again (reconcileLoginItem).
    if (!m_loginItemAllowed) {
        log(QStringLiteral("app"), QStringLiteral("loginItemSkipped"), LogLevel::info,
            {{QStringLiteral("on"), logFlag(on)}, {QStringLiteral("debug"), logFlag(false)}});
        return;
    }
    const std::expected<void, QString> result = on ? m_loginItem->registerItem() : m_loginItem->unregisterItem();
    if (!result)
        publish(m_banner, std::optional<QString>(kLoginItemFailedPrefix + result.error()));
}

void ShieldSession::reconcileLoginItem()
{
    const auto reconciled =
        wexora::reconcileLoginItem(m_store.settings().launchAtLogin, m_loginItemAllowed, *m_loginItem);
    if (!reconciled)
        publish(m_banner, std::optional<QString>(kLoginItemFailedPrefix + reconciled.error()));
}

QCoro::Task<void> ShieldSession::deleteAccount()
{
    QPointer<ShieldSession> self(this);
    // Without an account service there is no account to speak of: local data only, and no word about it.
    AccountDeletion answer = AccountDeletion::deleted;
    if (m_account) {
        auto deleting = m_account->deleteAccount();
        answer = co_await deleting;
        if (!self)
            co_return;
    }
    if (answer == AccountDeletion::failed) {
        const std::optional<QString> message = m_account->errorMessage();
        publish(m_banner, std::optional<QString>(message.value_or(kDeletionFailedText)));
        co_return;
    }
    stop();
    // Analyses and notifications still under way belong to the erased account: their results are dropped,
    // and the engine they hold (with its judgment store) is replaced before anything is erased.
    m_engineHost.dropWork();
    rebuildEngine();
    auto erasing = m_store.eraseAll();
    co_await erasing;
    if (!self)
        co_return;
    // The local data are gone, but the account at the backend is not: say so rather than report success.
    if (answer == AccountDeletion::notSignedIn)
        publish(m_banner, std::optional<QString>(kDeletionSignedOutText));
    m_restartAfterClear = true;
    m_webClient.clearWebsiteData([self] {
        if (self)
            self->reloadAfterWebsiteDataCleared();
    });
}
// ---- rant conversion with a time-out ----

namespace {

// Holds the service for as long as the conversion runs, which may be after every caller has let go of it.
QCoro::Task<RantConversionTask::Result> convertHolding(QString text, std::shared_ptr<RewriteService> service,
                                                       std::optional<QStringList> namesToMask)
{
    auto converting = convertRantViaService(std::move(text), RantTone::firm, *service, std::move(namesToMask));
    RantConversionTask::Result result = co_await converting;
    co_return result;
}

} // namespace

RantConversionTask ShieldSession::convertRantOnMain(QString text, std::shared_ptr<RewriteService> service,
                                                    std::optional<QStringList> namesToMask)
{
    return RantConversionTask::start(convertHolding(std::move(text), std::move(service), std::move(namesToMask)));
}

QCoro::Task<void> ShieldSession::cancelAfter(double seconds, RantConversionTask conversion, CancellationToken sleep)
{
    // Whether the time ran out or the sleep was cancelled, the conversion is cancelled; one that has already
    // answered keeps its result.
    const auto duration =
        std::chrono::round<std::chrono::milliseconds>(std::chrono::duration<double>(seconds > 0 ? seconds : 0.0));
    auto sleeping = cancellableSleep(duration, std::move(sleep));
    co_await sleeping;
    conversion.cancel();
}

void ShieldSession::cancelConversion(const RantConversionTask& conversion)
{
    conversion.cancel();
}

// ---- the web path ----

void ShieldSession::start()
{
    m_startRequested = true;
    if (m_account && m_account->requiredVersion())
        return;
    if (!m_web.start())
        return;
    m_foldTimer.start();
    logShield(QStringLiteral("sessionStarted"), LogLevel::info);
    m_notifications.refreshAuthorization();
    const ShieldSettings& settings = m_store.settings();
    if (settings.onboardingDone && settings.notifyNewMessages && hasBundleIdentifier())
        m_notifications.requestAuthorization();
    QTimer::singleShot(1000, this, &ShieldSession::logNotificationPermission);
}

void ShieldSession::stop()
{
    m_web.stop();
    m_foldTimer.stop();
}

void ShieldSession::logNotificationPermission()
{
    const std::optional<bool> authorized = m_notifications.authorized();
    logShield(QStringLiteral("notificationPermission"), LogLevel::info,
              {{QStringLiteral("authorized"), authorized ? logFlag(*authorized) : QStringLiteral("unknown")},
               {QStringLiteral("protectedChats"), QString::number(m_store.shieldedChats().size())}});
}

void ShieldSession::foldTick()
{
    m_notifications.refreshAuthorization();
    const QDateTime current = now();
    const qint64 limit = m_store.settings().autoFoldMinutes * 60;
    for (auto it = m_peeked.begin(); it != m_peeked.end();) {
        if (it.value().secsTo(current) >= limit) {
            it = m_peeked.erase(it);
            emit changed();
        } else {
            ++it;
        }
    }
    const auto& until = m_store.settings().pausedUntil;
    if (until && *until <= current)
        m_store.updateSettings([](ShieldSettings& settings) { settings.pausedUntil.reset(); });
}

void ShieldSession::clearMessages()
{
    if (m_messages.isEmpty())
        return;
    m_messages.clear();
    emit messagesChanged();
}

void ShieldSession::chatLeft(bool opened)
{
    clearMessages();
    if (!opened) {
        // Signed out, or the site's data cleared: what was read belongs to an account that is gone.
        m_memory = ConversationMemory();
        return;
    }
    if (m_counter->phase() != CounterSession::Phase::idle)
        m_counter->reset();
    if (!m_peeked.isEmpty()) {
        m_peeked.clear();
        emit changed();
    }
    const std::optional<QString>& title = m_web.currentTitle();
    if (title && m_store.isProtected(*title, ChatSource::feishu))
        publish(m_forceOriginalWeb, false);
}

void ShieldSession::rowsRead(bool changed)
{
    if (changed) {
        rebuildMessages();
        return;
    }
    if (m_engineHost.serviceFailing()) {
        probeLastIncoming();
        return;
    }
    const QDateTime current = now();
    if (m_serviceDown && secondsBetween(m_lastRetry, current) > kRetrySpacingSeconds) {
        m_lastRetry = current;
        rebuildMessages();
    }
}

// ---- the rebuild ----

void ShieldSession::rebuildMessages()
{
    if (!m_web.currentTitle())
        return;
    const QString title = *m_web.currentTitle();
    const std::optional<ProtectedChat> chat = m_store.protectedChat(title, ChatSource::feishu);
    const SoftenLevel level = wexora::effectiveLevel(chat, m_store.settings());
    const bool maskNames = m_store.settings().maskNames;
    const QList<FeishuRawWebMessage> rows = webrows::shownRows(m_web.lastRaw());

    QSet<QString> seen;
    QList<ShieldedMessage> built;
    built.reserve(rows.size());
    QStringList pending;
    bool sawUnavailable = false;
    for (const FeishuRawWebMessage& row : rows) {
        std::optional<QString> id = webrows::messageId(row, seen);
        if (!id)
            continue;
        RowJudgment judgment = judgeRow(m_engineHost.engine(), webrows::shieldRow(row), chat, level, maskNames);
        if (judgment.source == RowJudgment::Source::cache && !judgment.analysis.thorns.isEmpty())
            m_store.stats().recordThorn(title, judgment.analysis.thorns.size(), messageFingerprint(row.text));
        if (judgment.source == RowJudgment::Source::model)
            pending.append(row.text);
        sawUnavailable = sawUnavailable || judgment.outcome.kind() == Outcome::Kind::serviceUnavailable;
        built.append(webrows::shieldedMessage(row, std::move(*id), std::move(judgment)));
    }
    requestAnalyses(pending, title, level, maskNames, m_web.namesInView());

    publish(m_serviceDown, sawUnavailable || m_engineHost.serviceFailing());
    if (built != m_messages) {
        m_messages = built;
        emit messagesChanged();
    }
    rememberOpenChat();
    logDomStats(rows, built, chat);
    m_web.sweepImagesIfNeeded(rows);
}

void ShieldSession::requestAnalyses(const QStringList& texts, const QString& chat, SoftenLevel level, bool maskNames,
                                    const QStringList& names)
{
    // The newest first: the message just received is the one the user waits for.
    for (auto it = texts.crbegin(); it != texts.crend(); ++it) {
        m_engineHost.requestOutcome(
            *it, level, maskNames, names,
            [this, text = *it, chat](const std::shared_ptr<ShieldEngine>& engine, const Outcome& outcome) {
                finishAnalysis(engine, text, chat, outcome);
            });
    }
}

void ShieldSession::finishAnalysis(const std::shared_ptr<ShieldEngine>& engine, const QString& text,
                                   const QString& chat, const Outcome& outcome)
{
    if (outcome.kind() == Outcome::Kind::serviceUnavailable) {
        publish(m_serviceDown, true);
        bool changedAny = false;
        for (ShieldedMessage& message : m_messages) {
            if (message.original == text && message.outcome != outcome) {
                message.outcome = outcome;
                changedAny = true;
            }
        }
        if (changedAny)
            emit messagesChanged();
        if (!engine->service()->judgesAllMessages() || !engine->lastServiceError())
            return;
    }
    if (m_web.currentTitle() == chat)
        rebuildMessages();
}

void ShieldSession::rememberOpenChat()
{
    // Lines of chats that are not (or no longer) protected are never kept.
    const QList<QString> chats = m_memory.chats().keys();
    for (const QString& chat : chats) {
        if (!m_store.protectedChat(chat, ChatSource::feishu))
            m_memory.remove(chat);
    }
    const std::optional<QString>& title = m_web.currentTitle();
    if (!title || !m_store.isProtected(*title, ChatSource::feishu))
        return;
    QList<ContextLine> lines;
    lines.reserve(m_messages.size());
    for (const ShieldedMessage& message : m_messages) {
        if (!message.original.isEmpty())
            lines.append(webrows::contextLine(message));
    }
    m_memory.record(lines, *title);
}

void ShieldSession::logDomStats(const QList<FeishuRawWebMessage>& rows, const QList<ShieldedMessage>& messages,
                                const std::optional<ProtectedChat>& chat)
{
    const QString chatKind = chat ? toString(chat->kind) : QStringLiteral("none");
    QMap<QString, QString> summary = webrows::domStats(m_web.conversations(), rows, messages, chatKind);
    if (summary == m_lastDomStats)
        return;
    m_lastDomStats = summary;
    logShield(QStringLiteral("domStats"), LogLevel::info, std::move(summary));
}

// ---- new messages ----

void ShieldSession::handleNewMessage(const PreviewWatcher::Event& event)
{
    const ShieldSettings& settings = m_store.settings();
    if (!settings.notifyNewMessages)
        return;
    if (settings.pausedUntil && *settings.pausedUntil > now())
        return;
    // Only protected Feishu chats are announced: a chat of the same title under another source, or one that is
    // not protected, is neither shown nor sent to the model.
    const std::optional<ProtectedChat> chat = m_store.protectedChat(event.title, ChatSource::feishu);
    if (!chat)
        return;
    logShield(QStringLiteral("newMessage"), LogLevel::info,
              {{QStringLiteral("unread"), QString::number(event.unread)},
               {QStringLiteral("usesModel"), logFlag(m_engineHost.judgesAllMessages())}});
    const ThornAnalysis analysis = m_engineHost.engine().analyze(event.body);
    if (!chat->shieldsSender(event.sender)) {
        postMessageNotification(event, event.preview, 0);
        return;
    }
    if (!m_engineHost.judgesAllMessages() && analysis.thorns.isEmpty()) {
        postMessageNotification(event, event.preview, 0);
        return;
    }
    SoftenLevel level = wexora::effectiveLevel(chat, settings);
    if (level == SoftenLevel::points)
        level = SoftenLevel::mid;
    notifySoftened(event, level, settings.maskNames, skinTexts(), m_engineHost.generation());
}

QCoro::Task<void> ShieldSession::notifySoftened(PreviewWatcher::Event event, SoftenLevel level, bool maskNames,
                                                SessionSkinTexts copy, quint64 generation)
{
    QPointer<ShieldSession> self(this);
    std::shared_ptr<ShieldEngine> engine = m_engineHost.sharedEngine();
    QStringList names{event.title};
    if (event.sender)
        names.append(*event.sender);
    auto resolving = engine->resolveOutcome(event.body, level, maskNames, names);
    const Outcome outcome = co_await resolving;
    if (!self || generation != m_engineHost.generation())
        co_return;
    const std::optional<QString> text = announcements::softenedText(outcome, event.sender, copy);
    if (!text) {
        postMessageNotification(event, event.preview, 0);
        co_return;
    }
    const ThornAnalysis analysis = engine->analyze(event.body);
    m_store.stats().recordThorn(event.title, analysis.thorns.size(), messageFingerprint(event.body));
    postMessageNotification(event, *text, analysis.thorns.size());
}

void ShieldSession::postMessageNotification(const PreviewWatcher::Event& event, const QString& text, qsizetype thorns)
{
    announce(NewMessageAnnouncement{.chat = event.title, .text = text, .thorns = thorns});
}

void ShieldSession::announce(const SessionAnnouncement& announcement)
{
    if (!hasBundleIdentifier())
        return;
    const WordedAnnouncement worded = announcements::word(announcement, skinTexts());
    QVariantMap userInfo;
    if (worded.chat)
        userInfo.insert(NotificationService::kChatKey, *worded.chat);
    m_notifications.centre().post(NotificationRequest{.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                      .title = worded.title,
                                                      .body = worded.body,
                                                      .silent = true,
                                                      .userInfo = userInfo});
}

} // namespace wexora

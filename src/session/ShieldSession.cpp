#include "session/ShieldSession.h"

#include "backend/LLMRewriteService.h"
#include "base/EnumNames.h"
#include "base/TextUnits.h"
#include "chatapps/FeishuJSBridgeError.h"
#include "chatapps/FeishuWebAddressRules.h"
#include "chatapps/FeishuWebRowRules.h"
#include "chatapps/FeishuWebTransport.h"
#include "engine/MessageFingerprint.h"
#include "engine/MockRewriteService.h"
#include "engine/RantConversion.h"
#include "engine/ShieldEngine.h"
#include "platform/Clock.h"
#include "platform/UserNotifications.h"
#include "platform/XdgAutostartLoginItem.h"
#include "platform/gui/WebPage.h"
#include "session/MessageDay.h"
#include "session/SessionAccount.h"
#include "shell/NotificationService.h"
#include "stores/EventLogger.h"
#include "stores/JudgmentStore.h"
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
const QString kLLM = QStringLiteral("llm");

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<QUrl> pageAddress(const FeishuWebTransport& transport)
{
    if (WebPage* page = transport.webView())
        return page->url();
    return std::nullopt;
}

double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

QString outcomeName(const ShieldedMessage::Outcome& outcome)
{
    using Kind = ShieldedMessage::Outcome::Kind;
    switch (outcome.kind()) {
    case Kind::softened:
        return QStringLiteral("softened");
    case Kind::unsafe:
        return QStringLiteral("unsafe_") + toString(outcome.asUnsafe()->failure);
    case Kind::nonText:
        return QStringLiteral("nonText");
    case Kind::clean:
        return QStringLiteral("clean");
    case Kind::pending:
        return QStringLiteral("pending");
    case Kind::serviceUnavailable:
        return QStringLiteral("down");
    }
    return {};
}

MessageDirection directionOf(const QString& text)
{
    if (text == QLatin1String("self"))
        return MessageDirection::outgoing;
    if (text == QLatin1String("other"))
        return MessageDirection::incoming;
    return MessageDirection::unknown;
}

const QDateTime& distantPast()
{
    static const QDateTime past = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return past;
}

} // namespace

ShieldSession::ShieldSession(ShieldStore& store, NotificationService& notifications, FeishuWebTransport& transport,
                             SessionAccount* account, Environment environment, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_notifications(notifications),
      m_transport(transport),
      m_account(account),
      m_environment(std::move(environment)),
      m_clock(m_environment.clock ? *m_environment.clock : static_cast<const Clock&>(SystemClock::shared())),
      m_log(m_environment.log ? *m_environment.log : EventLogger::shared()),
      m_lastRetry(distantPast()),
      m_lastProbe(distantPast()),
      m_lastRecovery(distantPast()),
      m_lastFeedReset(distantPast())
{
    // 1.-2. The login item and whether this binary may become one.
    m_loginItem = m_environment.loginItem;
    if (!m_loginItem) {
        const QString id = QGuiApplication::desktopFileName().isEmpty() ? QStringLiteral("app.wexora.Wexora")
                                                                        : QGuiApplication::desktopFileName();
        m_loginItem = std::make_shared<XdgAutostartLoginItem>(id, QCoreApplication::applicationFilePath(),
                                                              QStringLiteral("Wexora"));
    }
    m_loginItemAllowed = m_environment.loginItemAllowed.value_or(
        XdgAutostartLoginItem::isInstalledBinary(QCoreApplication::applicationFilePath(), QDir::homePath()));
    // 4.-6. The engine for the service the store and the account call for.
    m_engine = makeEngine(false);
    m_activeServiceKey = serviceKey(m_store, m_account);
    // The timers only call their steps; start() runs them.
    m_poll.setInterval(kPollInterval);
    m_foldTimer.setInterval(kFoldInterval);
    connect(&m_poll, &QTimer::timeout, this, &ShieldSession::pollWebClient);
    connect(&m_foldTimer, &QTimer::timeout, this, &ShieldSession::foldTick);
    // 7. The observers; nothing is started.
    observeSettings();
    observeAccount();
    updateNotificationsBlocked();
}

ShieldSession::~ShieldSession() = default;

// ---- construction and the engine ----

QString ShieldSession::serviceKey(const ShieldStore& store, const SessionAccount* account)
{
    if (store.llmActive() && account && !account->requiredVersion() && account->userId())
        return QStringLiteral("relay|") + *account->userId();
    return QStringLiteral("local");
}

std::shared_ptr<ShieldEngine> ShieldSession::makeEngine(bool simulateFailure) const
{
    if (!simulateFailure && serviceKey(m_store, m_account) != QLatin1String("local")) {
        std::shared_ptr<LLMBackend> relay = m_account->relayBackend();
        const std::optional<QString> secret = m_account->userSecret();
        if (relay && secret) {
            auto service = std::make_shared<LLMRewriteService>(std::move(relay), &m_log);
            return std::make_shared<ShieldEngine>(std::move(service),
                                                  m_store.makeJudgmentStore(*m_account->userId(), *secret));
        }
    }
    return std::make_shared<ShieldEngine>(std::make_shared<MockRewriteService>(simulateFailure));
}

void ShieldSession::rebuildEngine()
{
    m_activeServiceKey = serviceKey(m_store, m_account);
    m_engine = makeEngine(m_simulateServiceDown);
    log(kLLM, QStringLiteral("serviceChanged"), LogLevel::info,
        {{QStringLiteral("usesModel"), flag(m_engine->service()->judgesAllMessages())}});
    rebuildMessages();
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
            if (serviceKey(self.m_store, self.m_account) != self.m_activeServiceKey)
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
            if (serviceKey(self.m_store, self.m_account) != self.m_activeServiceKey)
                self.rebuildEngine();
        });
    });
    connect(m_account, &SessionAccount::requiredVersionChanged, this, [this] {
        const std::optional<QString> required = m_account->requiredVersion();
        if (required == m_observedRequiredVersion)
            return;
        m_observedRequiredVersion = required;
        queueOnMain([required](ShieldSession& self) {
            if (serviceKey(self.m_store, self.m_account) != self.m_activeServiceKey)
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
    QPointer<ShieldSession> self(this);
    queueOnMain([](ShieldSession& session) {
        session.publish(session.m_currentTitle, std::optional<QString>());
        if (!session.m_conversations.isEmpty()) {
            session.m_conversations.clear();
            emit session.conversationsChanged();
        }
        if (!session.m_messages.isEmpty()) {
            session.m_messages.clear();
            emit session.messagesChanged();
        }
        session.m_lastRaw.clear();
        session.m_wasAuthenticated = false;
        session.m_transport.ensureWebView();
        session.m_transport.load(session.m_transport.messengerAddress());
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
    if (title) {
        if (const auto chat = m_store.protectedChat(*title, source); chat && chat->level)
            return *chat->level;
    }
    return m_store.settings().level;
}

bool ShieldSession::shieldsOpenChat() const
{
    if (!m_currentTitle || !m_store.isProtected(*m_currentTitle, ChatSource::feishu) || m_forceOriginalWeb)
        return false;
    const auto& until = m_store.settings().pausedUntil;
    if (until && *until > now())
        return false;
    if (m_feishuUnreadable)
        return false;
    const auto chat = m_store.protectedChat(*m_currentTitle, ChatSource::feishu);
    return !chat || !chat->pauseWhilePresenting;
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
    if (!m_engine->service()->judgesAllMessages())
        return;
    const std::optional<RewriteServiceError> error = m_engine->lastServiceError();
    if (!error)
        return;
    const double interval = *error == RewriteServiceError::unauthorized ? 300.0 : 30.0;
    const QDateTime current = now();
    if (secondsBetween(m_lastProbe, current) < interval)
        return;
    m_lastProbe = current;
    runProbe(m_engine, text, level, m_store.settings().maskNames, names, std::move(completion));
}

void ShieldSession::probeOpenChat(const QString& text, const QStringList& names, std::function<void()> completion)
{
    probeService(text, names, effectiveLevel(m_currentTitle, ChatSource::feishu), std::move(completion));
}

QCoro::Task<void> ShieldSession::runProbe(std::shared_ptr<ShieldEngine> engine, QString text, SoftenLevel level,
                                          bool maskNames, QStringList names, std::function<void()> completion)
{
    QPointer<ShieldSession> self(this);
    engine->clearLastServiceError();
    auto resolving = engine->resolveOutcome(text, level, maskNames, names);
    co_await resolving;
    if (!self)
        co_return;
    const bool recovered = !engine->service()->judgesAllMessages() || !engine->lastServiceError();
    log(kLLM, QStringLiteral("serviceProbe"), LogLevel::info, {{QStringLiteral("recovered"), flag(recovered)}});
    rebuildMessages();
    if (completion)
        completion();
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
    // The setting is stored by the caller first; when the desktop does not follow, it goes back, so it never
    // claims what is not so.
    auto rollBack = [this, on](const QString& reason) {
        m_store.updateSettings([on](ShieldSettings& settings) { settings.launchAtLogin = !on; });
        publish(m_banner, std::optional<QString>(kLoginItemFailedPrefix + reason));
    };
    if (!m_loginItemAllowed) {
        log(QStringLiteral("app"), QStringLiteral("loginItemSkipped"), LogLevel::info,
            {{QStringLiteral("on"), flag(on)}, {QStringLiteral("debug"), flag(false)}});
        // Nothing was registered: "off" is already true, "on" is not.
        if (on)
            rollBack(kLoginItemNotInstalledText);
        return;
    }
    const std::expected<void, QString> result = on ? m_loginItem->registerItem() : m_loginItem->unregisterItem();
    if (!result)
        rollBack(result.error());
}

QCoro::Task<void> ShieldSession::deleteAccount()
{
    QPointer<ShieldSession> self(this);
    bool deleted = true;
    if (m_account) {
        auto deleting = m_account->deleteAccount();
        deleted = co_await deleting;
        if (!self)
            co_return;
    }
    if (!deleted) {
        const std::optional<QString> message = m_account ? m_account->errorMessage() : std::nullopt;
        publish(m_banner, std::optional<QString>(message.value_or(kDeletionFailedText)));
        co_return;
    }
    stop();
    // Analyses and notifications still under way belong to the erased account: their results are dropped,
    // and the engine they hold (with its judgment store) is replaced before anything is erased.
    ++m_generation;
    m_inFlight.clear();
    rebuildEngine();
    auto erasing = m_store.eraseAll();
    co_await erasing;
    if (!self)
        co_return;
    m_restartAfterClear = true;
    m_transport.clearWebsiteData([self] {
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
    QPointer<ShieldSession> self(this);
    m_transport.onAuthStateChanged = [self](FeishuAuthState state) {
        if (!self)
            return;
        self->queueOnMain([state](ShieldSession& session) { session.authStateChanged(state); });
    };
    publish(m_authState, m_transport.authState());
    m_transport.ensureWebView();
    m_transport.loadMessenger(m_transport.messengerAddress());
    if (m_poll.isActive())
        return;
    m_poll.start();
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
    m_poll.stop();
    m_foldTimer.stop();
}

void ShieldSession::emptyChatState()
{
    m_wasAuthenticated = false;
    if (!m_conversations.isEmpty()) {
        m_conversations.clear();
        emit conversationsChanged();
    }
    publish(m_currentTitle, std::optional<QString>());
    if (!m_messages.isEmpty()) {
        m_messages.clear();
        emit messagesChanged();
    }
    m_lastRaw.clear();
}

void ShieldSession::authStateChanged(FeishuAuthState state)
{
    publish(m_authState, state);
    if (state == FeishuAuthState::needsLogin)
        publish(m_sawLoginWall, true);
    checkConnecting(now());
    if (state == FeishuAuthState::needsLogin || isReady(state))
        m_reloadsBeforeLogin = 0;
    if (isReady(state)) {
        if (!m_wasAuthenticated) {
            QPointer<ShieldSession> self(this);
            if (m_transport.webView()) {
                m_transport.probePage(pageProbeScript(), [self](QMap<QString, QString> probe) {
                    if (self)
                        self->logFeishuConnected(probe);
                });
            } else {
                logFeishuConnected({});
            }
        }
        m_wasAuthenticated = true;
        publish(m_loginLost, false);
    }
    if (state == FeishuAuthState::needsLogin) {
        if (m_wasAuthenticated && m_store.settings().onboardingDone) {
            publish(m_loginLost, true);
            if (hasBundleIdentifier()) {
                const SessionSkinTexts texts = skinTexts();
                m_notifications.centre().post(
                    NotificationRequest{.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                        .title = texts.loginExpiredTitle,
                                        .body = texts.loginExpiredBody,
                                        .silent = true});
            }
        }
        emptyChatState();
    }
    if (isReady(state))
        pollWebClient();
}

QString ShieldSession::pageProbeScript()
{
    return QStringLiteral(
        "JSON.stringify({ready: document.readyState, visibility: document.visibilityState,\n"
        "  width: innerWidth, height: innerHeight, textLength: (document.body && document.body.innerText || "
        "'').length,\n"
        "  nodes: document.getElementsByTagName('*').length, frames: document.getElementsByTagName('iframe').length,\n"
        "  injected: !!window.__feishuTransport, cards: document.querySelectorAll('.a11y_feed_card_main').length})");
}

void ShieldSession::logFeishuConnected(const QMap<QString, QString>& probe)
{
    logShield(QStringLiteral("feishuConnected"), LogLevel::info, probe);
}

void ShieldSession::logConnectingStalled(const QMap<QString, QString>& probe, QMap<QString, QString> fields)
{
    fields.insert(probe);
    logShield(QStringLiteral("connectingStalled"), LogLevel::warn, std::move(fields));
}

void ShieldSession::logNotificationPermission()
{
    const std::optional<bool> authorized = m_notifications.authorized();
    logShield(QStringLiteral("notificationPermission"), LogLevel::info,
              {{QStringLiteral("authorized"), authorized ? flag(*authorized) : QStringLiteral("unknown")},
               {QStringLiteral("protectedChats"), QString::number(m_store.shieldedChats().size())}});
}

void ShieldSession::checkConnecting(const QDateTime& current)
{
    const std::optional<QUrl> address = pageAddress(m_transport);
    const bool connecting = isConnectingPage(m_transport.authState(), address);
    bool still = false;
    bool stalled = false;
    if (connecting) {
        if (!m_connectingSince)
            m_connectingSince = current;
        const double elapsed = secondsBetween(*m_connectingSince, current);
        still = elapsed < kConnectingStallSeconds;
        stalled = !still;
    } else {
        m_connectingSince.reset();
    }
    const bool wasStalled = m_connectingStalled;
    publish(m_isConnecting, still);
    publish(m_connectingStalled, stalled);
    if (!stalled || wasStalled)
        return;
    const QStringList components = address ? address->path().split(QLatin1Char('/')) : QStringList();
    QMap<QString, QString> fields{{QStringLiteral("host"), address ? address->host() : QString()},
                                  {QStringLiteral("path"), components.size() > 1 ? components.at(1) : QString()},
                                  {QStringLiteral("reloads"), QString::number(m_reloadsBeforeLogin)}};
    if (m_transport.webView()) {
        QPointer<ShieldSession> self(this);
        m_transport.probePage(pageProbeScript(), [self, fields](QMap<QString, QString> probe) {
            if (self)
                self->logConnectingStalled(probe, fields);
        });
    } else {
        logConnectingStalled({}, fields);
    }
}

void ShieldSession::returnToMessengerIfNeeded(const QDateTime& current)
{
    const std::optional<QUrl> address = pageAddress(m_transport);
    const std::optional<double> grace = leftMessengerGrace(m_transport.authState(), address);
    if (!grace) {
        m_leftMessengerSince.reset();
        return;
    }
    double wait = *grace;
    if (!m_wasAuthenticated) {
        if (m_reloadsBeforeLogin > 1) {
            m_leftMessengerSince.reset();
            return;
        }
        wait = *grace == 30.0 ? 180.0 : 30.0;
    }
    if (!m_leftMessengerSince)
        m_leftMessengerSince = current;
    if (secondsBetween(*m_leftMessengerSince, current) < wait ||
        secondsBetween(m_lastRecovery, current) < kRecoverySpacingSeconds)
        return;
    m_lastRecovery = current;
    m_leftMessengerSince.reset();
    const QStringList components = address ? address->path().split(QLatin1Char('/')) : QStringList();
    logShield(QStringLiteral("returnToMessenger"), LogLevel::warn,
              {{QStringLiteral("path"), components.size() > 1 ? components.at(1) : QString()},
               {QStringLiteral("connectedBefore"), flag(m_wasAuthenticated)}});
    if (!m_wasAuthenticated)
        ++m_reloadsBeforeLogin;
    m_connectingSince.reset();
    m_transport.load(m_transport.messengerAddress());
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

QStringList ShieldSession::namesInView() const
{
    QStringList names;
    if (m_currentTitle)
        names.append(*m_currentTitle);
    QSet<QString> senders;
    for (const FeishuRawWebMessage& row : m_lastRaw) {
        if (row.sender && !row.sender->isEmpty())
            senders.insert(*row.sender);
    }
    QStringList sorted(senders.cbegin(), senders.cend());
    sorted.sort();
    names.append(sorted);
    return names;
}

// ---- the poll cycle ----

void ShieldSession::pollWebClient()
{
    checkConnecting(now());
    returnToMessengerIfNeeded(now());
    if (!isReady(m_transport.authState()) || m_ticking)
        return;
    m_ticking = true;
    QPointer<ShieldSession> self(this);
    auto listed = [self](FeishuScriptResult<QList<FeishuConversationItem>> result) {
        if (self)
            self->conversationsListed(result);
    };
    if (WebPage* page = m_transport.webView())
        evaluateJSON<QList<FeishuConversationItem>>(javaScriptRunner(page), feishuscript::kListConversations, this,
                                                    std::move(listed));
    else
        listed(std::unexpected(FeishuJSBridgeError::transportMissing));
}

void ShieldSession::conversationsListed(const FeishuScriptResult<QList<FeishuConversationItem>>& list)
{
    QPointer<ShieldSession> self(this);
    m_transport.currentConversationTitle([self, list](FeishuScriptResult<std::optional<QString>> title) {
        if (!self)
            return;
        self->queueOnMain([list, title](ShieldSession& session) { session.finishPollCycle(list, title); });
    });
}

void ShieldSession::finishPollCycle(const FeishuScriptResult<QList<FeishuConversationItem>>& list,
                                    const FeishuScriptResult<std::optional<QString>>& title)
{
    applyConversationList(list);
    if (title)
        applyConversationTitle(*title);
    if (!shieldsOpenChat()) {
        m_ticking = false;
        return;
    }
    const std::optional<QString> chat = m_currentTitle;
    QPointer<ShieldSession> self(this);
    m_transport.extractMessages([self, chat](FeishuScriptResult<QList<FeishuRawWebMessage>> result) {
        if (!self)
            return;
        self->queueOnMain([chat, result](ShieldSession& session) { session.applyExtraction(chat, result); });
    });
}

QSet<QString> ShieldSession::protectedFeishuTitles() const
{
    QSet<QString> titles;
    for (const ProtectedChat& chat : m_store.shieldedChats()) {
        if (chat.source == ChatSource::feishu)
            titles.insert(text::trimmedWhitespaceAndNewlines(chat.title));
    }
    return titles;
}

void ShieldSession::applyConversationList(const FeishuScriptResult<QList<FeishuConversationItem>>& result)
{
    const QDateTime current = now();
    auto countEmpty = [&] {
        if (!m_listEmptySince)
            m_listEmptySince = current;
        publish(m_feishuUnreadable, secondsBetween(*m_listEmptySince, current) > kListUnreadableSeconds);
    };
    if (!result) {
        const QString text = description(result.error());
        if (m_lastListError != text) {
            m_lastListError = text;
            logShield(QStringLiteral("listFailed"), LogLevel::warn, {{QStringLiteral("error"), text}});
        }
        countEmpty();
        return;
    }
    const QList<FeishuConversationItem>& items = *result;
    if (items != m_conversations) {
        m_conversations = items;
        emit conversationsChanged();
        int withPreview = 0;
        int withUnread = 0;
        int protectedVisible = 0;
        for (const FeishuConversationItem& item : items) {
            withPreview += item.preview && !item.preview->isEmpty() ? 1 : 0;
            withUnread += item.unread && *item.unread > 0 ? 1 : 0;
            protectedVisible += m_store.protectedChat(item.title, ChatSource::feishu) ? 1 : 0;
        }
        logShield(QStringLiteral("listStats"), LogLevel::info,
                  {{QStringLiteral("convs"), QString::number(items.size())},
                   {QStringLiteral("withPreview"), QString::number(withPreview)},
                   {QStringLiteral("withUnread"), QString::number(withUnread)},
                   {QStringLiteral("protectedVisible"), QString::number(protectedVisible)}});
    }
    if (items.isEmpty()) {
        countEmpty();
    } else {
        m_listEmptySince.reset();
        publish(m_feishuUnreadable, false);
    }
    const QSet<QString> protectedTitles = protectedFeishuTitles();
    QSet<QString> listed;
    for (const FeishuConversationItem& item : items)
        listed.insert(text::trimmedWhitespaceAndNewlines(item.title));
    const bool missing = std::ranges::any_of(protectedTitles, [&](const QString& t) { return !listed.contains(t); });
    if (shieldsOpenChat() && missing && secondsBetween(m_lastFeedReset, current) > kFeedResetSpacingSeconds) {
        m_lastFeedReset = current;
        if (m_transport.webView())
            m_transport.scrollFeedTop();
    }
    logPreviewChanges(items, protectedTitles);
    const std::optional<QString> activeTitle = applicationActive() ? m_currentTitle : std::nullopt;
    const QList<PreviewWatcher::Event> events = m_watcher.ingest(items, protectedTitles, activeTitle, current);
    for (const PreviewWatcher::Event& event : events)
        handleNewMessage(event);
    m_lastListError.reset();
}

void ShieldSession::logPreviewChanges(const QList<FeishuConversationItem>& items, const QSet<QString>& protectedTitles)
{
    const QHash<QString, QString>& last = m_watcher.last();
    if (last.isEmpty())
        return;
    for (const FeishuConversationItem& item : items) {
        const QString title = text::trimmedWhitespaceAndNewlines(item.title);
        const QString preview = text::trimmedWhitespaceAndNewlines(item.preview.value_or(QString()));
        const auto found = last.constFind(title);
        if (preview.isEmpty() || found == last.constEnd() || *found == preview)
            continue;
        logShield(QStringLiteral("previewChanged"), LogLevel::info,
                  {{QStringLiteral("protected"), flag(protectedTitles.contains(title))},
                   {QStringLiteral("unread"), QString::number(item.unread.value_or(0))},
                   {QStringLiteral("open"), flag(m_currentTitle == title)},
                   {QStringLiteral("appActive"), flag(applicationActive())}});
    }
}

void ShieldSession::applyConversationTitle(const std::optional<QString>& title)
{
    if (!title)
        return;
    const QString trimmed = text::trimmedWhitespaceAndNewlines(*title);
    if (trimmed.isEmpty() || m_currentTitle == trimmed)
        return;
    publish(m_currentTitle, std::optional<QString>(trimmed));
    m_conversationOpenedAt = now();
    if (!m_messages.isEmpty()) {
        m_messages.clear();
        emit messagesChanged();
    }
    m_lastRaw.clear();
    if (!m_peeked.isEmpty()) {
        m_peeked.clear();
        emit changed();
    }
    if (m_store.isProtected(trimmed, ChatSource::feishu))
        publish(m_forceOriginalWeb, false);
}

void ShieldSession::applyExtraction(const std::optional<QString>& titleAtRequest,
                                    const FeishuScriptResult<QList<FeishuRawWebMessage>>& result)
{
    m_ticking = false;
    if (m_currentTitle != titleAtRequest || !result)
        return;
    if (*result != m_lastRaw) {
        m_lastRaw = *result;
        rebuildMessages();
        return;
    }
    if (m_engine->service()->judgesAllMessages() && m_engine->lastServiceError()) {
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
    if (!m_currentTitle)
        return;
    const QString title = *m_currentTitle;
    const std::optional<ProtectedChat> chat = m_store.protectedChat(title, ChatSource::feishu);
    const SoftenLevel level = effectiveLevel(title, ChatSource::feishu);
    const bool maskNames = m_store.settings().maskNames;
    const QStringList names = namesInView();

    QList<FeishuRawWebMessage> rows;
    rows.reserve(m_lastRaw.size());
    for (const FeishuRawWebMessage& row : m_lastRaw) {
        if (row.text.isEmpty() && row.kind.value_or(QStringLiteral("text")) == QLatin1String("text"))
            continue;
        if (isNonMessageRowClass(row.className))
            continue;
        rows.append(row);
    }
    std::ranges::stable_sort(rows, {}, &FeishuRawWebMessage::y);

    QSet<QString> seen;
    QList<ShieldedMessage> built;
    built.reserve(rows.size());
    QStringList pending;
    bool sawUnavailable = false;
    for (const FeishuRawWebMessage& row : rows) {
        QString id;
        if (!row.key.isEmpty()) {
            if (seen.contains(row.key))
                continue;
            id = row.key;
        } else {
            const QString base = QStringLiteral("fp:") +
                                 messageFingerprint(row.direction + QLatin1Char('|') + row.sender.value_or(QString()) +
                                                    QLatin1Char('|') + row.text);
            id = base;
            for (int counter = 1; seen.contains(id); ++counter)
                id = base + QLatin1Char('#') + QString::number(counter);
        }
        seen.insert(id);
        ShieldedMessage message{.id = id,
                                .original = row.text,
                                .sender = row.sender && !row.sender->isEmpty() ? row.sender : std::nullopt,
                                .direction = directionOf(row.direction),
                                .analysis = {},
                                .outcome = Outcome::clean(),
                                .edited = row.edited.value_or(false),
                                .day = normalizedDay(row.day),
                                .rich = row.rich};
        const bool nonText = row.kind && *row.kind != QLatin1String("text") && row.text.isEmpty();
        if (nonText) {
            message.outcome = Outcome::nonText(*row.kind);
        } else if (row.direction == QLatin1String("self")) {
            // Own messages are never judged.
        } else if (chat && !chat->shieldsSender(message.sender)) {
            // A group whose member list leaves this sender out.
        } else {
            message.analysis = m_engine->analyze(row.text);
            if (auto cached = m_engine->cachedOutcome(row.text, level, maskNames)) {
                message.outcome = *cached;
                if (!message.analysis.thorns.isEmpty())
                    m_store.stats().recordThorn(title, message.analysis.thorns.size(), messageFingerprint(row.text));
            } else if (auto immediate = m_engine->immediateOutcome(row.text)) {
                message.outcome = *immediate;
            } else {
                message.outcome = Outcome::pending();
                pending.append(row.text);
            }
            sawUnavailable = sawUnavailable || message.outcome.kind() == Outcome::Kind::serviceUnavailable;
        }
        built.append(std::move(message));
    }

    for (auto it = pending.crbegin(); it != pending.crend(); ++it) {
        const QString key =
            messageFingerprint(*it) + QLatin1Char('|') + toString(level) + QLatin1Char('|') + flag(maskNames);
        if (m_inFlight.contains(key))
            continue;
        m_inFlight.insert(key);
        analyze(m_engine, *it, level, maskNames, names, key, title, m_generation);
    }

    publish(m_serviceDown,
            sawUnavailable || (m_engine->service()->judgesAllMessages() && m_engine->lastServiceError().has_value()));
    if (built != m_messages) {
        m_messages = built;
        emit messagesChanged();
    }
    rememberOpenChat();
    logDomStats(rows, built);
    sweepImagesIfNeeded(rows);
}

QCoro::Task<void> ShieldSession::analyze(std::shared_ptr<ShieldEngine> engine, QString text, SoftenLevel level,
                                         bool maskNames, QStringList names, QString key, QString chat,
                                         quint64 generation)
{
    QPointer<ShieldSession> self(this);
    auto resolving = engine->resolveOutcome(text, level, maskNames, names);
    const Outcome outcome = co_await resolving;
    if (!self)
        co_return;
    // The local rules answer at once, inside the rebuild that started the task: the result is taken up on a
    // later turn of the event loop, never in the middle of that rebuild.
    queueOnMain([engine, text, key, chat, generation, outcome](ShieldSession& session) {
        session.finishAnalysis(engine, text, key, chat, generation, outcome);
    });
}

void ShieldSession::finishAnalysis(const std::shared_ptr<ShieldEngine>& engine, const QString& text, const QString& key,
                                   const QString& chat, quint64 generation, const Outcome& outcome)
{
    // Work started for an account whose data were erased since ends here.
    if (generation != m_generation)
        return;
    m_inFlight.remove(key);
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
    if (m_currentTitle == chat)
        rebuildMessages();
}

void ShieldSession::rememberOpenChat()
{
    // The chat memory the counter-reply reads comes with the counter-reply panel.
}

void ShieldSession::logDomStats(const QList<FeishuRawWebMessage>& rows, const QList<ShieldedMessage>& messages)
{
    int withPreview = 0;
    int withUnread = 0;
    for (const FeishuConversationItem& item : m_conversations) {
        withPreview += item.preview && !item.preview->isEmpty() ? 1 : 0;
        withUnread += item.unread && *item.unread > 0 ? 1 : 0;
    }
    int incoming = 0;
    int outgoing = 0;
    int unknown = 0;
    int withSender = 0;
    int nonText = 0;
    int edited = 0;
    for (const FeishuRawWebMessage& row : rows) {
        if (row.direction == QLatin1String("other"))
            ++incoming;
        else if (row.direction == QLatin1String("self"))
            ++outgoing;
        else
            ++unknown;
        withSender += row.sender && !row.sender->isEmpty() ? 1 : 0;
        nonText += row.kind.value_or(QStringLiteral("text")) != QLatin1String("text") ? 1 : 0;
        edited += row.edited.value_or(false) ? 1 : 0;
    }
    QMap<QString, int> counts;
    for (const ShieldedMessage& message : messages)
        ++counts[outcomeName(message.outcome)];
    QStringList outcomes;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        outcomes.append(it.key() + QLatin1Char(':') + QString::number(it.value()));
    QString chatKind = QStringLiteral("none");
    if (m_currentTitle) {
        if (const auto chat = m_store.protectedChat(*m_currentTitle, ChatSource::feishu))
            chatKind = toString(chat->kind);
    }
    const QMap<QString, QString> summary{{QStringLiteral("convs"), QString::number(m_conversations.size())},
                                         {QStringLiteral("convsWithPreview"), QString::number(withPreview)},
                                         {QStringLiteral("convsWithUnread"), QString::number(withUnread)},
                                         {QStringLiteral("rows"), QString::number(rows.size())},
                                         {QStringLiteral("incoming"), QString::number(incoming)},
                                         {QStringLiteral("outgoing"), QString::number(outgoing)},
                                         {QStringLiteral("unknownDir"), QString::number(unknown)},
                                         {QStringLiteral("withSender"), QString::number(withSender)},
                                         {QStringLiteral("nonText"), QString::number(nonText)},
                                         {QStringLiteral("edited"), QString::number(edited)},
                                         {QStringLiteral("outcomes"), outcomes.join(QLatin1Char(','))},
                                         {QStringLiteral("chatKind"), chatKind}};
    if (summary == m_lastDomStats)
        return;
    m_lastDomStats = summary;
    logShield(QStringLiteral("domStats"), LogLevel::info, summary);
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
               {QStringLiteral("usesModel"), flag(m_engine->service()->judgesAllMessages())}});
    const ThornAnalysis analysis = m_engine->analyze(event.body);
    if (!chat->shieldsSender(event.sender)) {
        postMessageNotification(event, event.preview, 0);
        return;
    }
    if (!m_engine->service()->judgesAllMessages() && analysis.thorns.isEmpty()) {
        postMessageNotification(event, event.preview, 0);
        return;
    }
    SoftenLevel level = effectiveLevel(event.title, ChatSource::feishu);
    if (level == SoftenLevel::points)
        level = SoftenLevel::mid;
    notifySoftened(event, level, settings.maskNames, skinTexts(), m_generation);
}

QCoro::Task<void> ShieldSession::notifySoftened(PreviewWatcher::Event event, SoftenLevel level, bool maskNames,
                                                SessionSkinTexts copy, quint64 generation)
{
    QPointer<ShieldSession> self(this);
    std::shared_ptr<ShieldEngine> engine = m_engine;
    QStringList names{event.title};
    if (event.sender)
        names.append(*event.sender);
    auto resolving = engine->resolveOutcome(event.body, level, maskNames, names);
    const Outcome outcome = co_await resolving;
    if (!self || generation != m_generation)
        co_return;
    QString text;
    switch (outcome.kind()) {
    case Outcome::Kind::clean:
        postMessageNotification(event, event.preview, 0);
        co_return;
    case Outcome::Kind::softened: {
        const Outcome::Softened* softened = outcome.asSoftened();
        text = softened->text.value_or(softened->points.join(QStringLiteral("；")));
        break;
    }
    case Outcome::Kind::serviceUnavailable:
        text = copy.softening;
        break;
    case Outcome::Kind::unsafe:
    case Outcome::Kind::nonText:
    case Outcome::Kind::pending:
        text = copy.unsafeText;
        break;
    }
    const ThornAnalysis analysis = engine->analyze(event.body);
    if (event.sender)
        text = *event.sender + QStringLiteral("：") + text;
    m_store.stats().recordThorn(event.title, analysis.thorns.size(), messageFingerprint(event.body));
    postMessageNotification(event, text, analysis.thorns.size());
}

void ShieldSession::postMessageNotification(const PreviewWatcher::Event& event, const QString& text, qsizetype thorns)
{
    if (!hasBundleIdentifier())
        return;
    const SessionSkinTexts copy = skinTexts();
    // Desktop notifications have a title and a body only: the subtitle leads the body on its own line.
    QString body = text;
    if (thorns >= 1)
        body = copy.mascot + QStringLiteral("挡下 ") + QString::number(thorns) + QLatin1Char(' ') + copy.unit +
               QLatin1Char('\n') + text;
    m_notifications.centre().post(NotificationRequest{.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                      .title = event.title,
                                                      .body = body,
                                                      .silent = true,
                                                      .userInfo = {{NotificationService::kChatKey, event.title}}});
}

// ---- the image sweep ----

void ShieldSession::evaluateBool(const QString& script, std::function<void(bool)> done)
{
    WebPage* page = m_transport.webView();
    if (!page) {
        done(false);
        return;
    }
    evaluateJSON<bool>(javaScriptRunner(page), script, this,
                       [done = std::move(done)](FeishuScriptResult<bool> result) { done(result.value_or(false)); });
}

void ShieldSession::sweepImagesIfNeeded(const QList<FeishuRawWebMessage>& rows)
{
    if (!m_currentTitle || m_sweptChat == m_currentTitle || m_sweeping || !shieldsOpenChat())
        return;
    for (const FeishuRawWebMessage& row : rows) {
        if (!row.rich)
            continue;
        for (const FeishuRichBlock& block : imageBlocks(*row.rich)) {
            if (block.src)
                continue;
            m_sweptChat = m_currentTitle;
            m_sweeping = true;
            const QString chat = *m_currentTitle;
            queueOnMain([chat](ShieldSession& session) { session.sweepStep(chat, 0); });
            return;
        }
    }
}

void ShieldSession::sweepStep(QString chat, int steps)
{
    if (m_currentTitle != chat || !shieldsOpenChat() || !m_transport.webView()) {
        sweepScroll(steps, 0);
        return;
    }
    QPointer<ShieldSession> self(this);
    evaluateBool(feishuscript::kImageSweepStep, [self, chat, steps](bool stepped) {
        if (!self)
            return;
        if (!stepped) {
            self->sweepScroll(steps, 0);
            return;
        }
        const int taken = steps + 1;
        QTimer::singleShot(500, self, [self, chat, taken] {
            if (!self)
                return;
            if (taken == kImageSweepSteps)
                self->sweepScroll(taken, 0);
            else
                self->sweepStep(chat, taken);
        });
    });
}

void ShieldSession::sweepScroll(int steps, int tries)
{
    QPointer<ShieldSession> self(this);
    auto afterAttempt = [self, steps, tries](bool atBottom) {
        QTimer::singleShot(300, self, [self, steps, tries, atBottom] {
            if (!self)
                return;
            if (!atBottom) {
                if (tries == kImageScrollAttempts - 1)
                    self->finishSweep(steps, false);
                else
                    self->sweepScroll(steps, tries + 1);
                return;
            }
            // Confirmed at once: a list that was still moving may report its end too early.
            if (!self->m_transport.webView()) {
                self->finishSweep(steps, true);
                return;
            }
            self->evaluateBool(feishuscript::kScrollMessagesToBottom, [self, steps, tries](bool confirmed) {
                if (!self)
                    return;
                if (confirmed || tries == kImageScrollAttempts - 1)
                    self->finishSweep(steps, true);
                else
                    self->sweepScroll(steps, tries + 1);
            });
        });
    };
    if (!m_transport.webView())
        afterAttempt(true);
    else
        evaluateBool(feishuscript::kScrollMessagesToBottom, std::move(afterAttempt));
}

void ShieldSession::finishSweep(int steps, bool atBottom)
{
    m_sweeping = false;
    logShield(QStringLiteral("imageSweep"), atBottom ? LogLevel::info : LogLevel::warn,
              {{QStringLiteral("steps"), QString::number(steps)}, {QStringLiteral("atBottom"), flag(atBottom)}});
}

} // namespace wexora

#include "session/FeishuWebPath.h"

#include "base/ChatSource.h"
#include "base/TextUnits.h"
#include "chatapps/FeishuJSBridgeError.h"
#include "chatapps/FeishuWebAddressRules.h"
#include "chatapps/FeishuWebRowRules.h"
#include "platform/Clock.h"
#include "session/WebClientTransport.h"
#include "stores/EventLogger.h"
#include "stores/ShieldStore.h"

#include <QtCore/QPointer>

#include <algorithm>

namespace wexora {

namespace {

double elapsedSeconds(const QDateTime& from, const QDateTime& to)
{
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

const QDateTime& distantPast()
{
    static const QDateTime past = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return past;
}

// The first component of the address's path, which names the page without saying whose it is.
QString firstPathComponent(const std::optional<QUrl>& address)
{
    const QStringList components = address ? address->path().split(QLatin1Char('/')) : QStringList();
    return components.size() > 1 ? components.at(1) : QString();
}

} // namespace

FeishuWebPath::FeishuWebPath(WebClientTransport& transport, ShieldStore& store, EventLogger& log, const Clock& clock,
                             Hooks hooks, QObject* parent)
    : QObject(parent),
      m_transport(transport),
      m_store(store),
      m_log(log),
      m_clock(clock),
      m_hooks(std::move(hooks)),
      m_lastRecovery(distantPast()),
      m_lastFeedReset(distantPast())
{
    m_poll.setInterval(kPollInterval);
    connect(&m_poll, &QTimer::timeout, this, &FeishuWebPath::poll);
}

FeishuWebPath::~FeishuWebPath() = default;

template <typename T>
void FeishuWebPath::publish(T& field, T value)
{
    if (field == value)
        return;
    field = std::move(value);
    emit changed();
}

void FeishuWebPath::logShield(const QString& name, LogLevel level, QMap<QString, QString> fields)
{
    m_log.log(QStringLiteral("shield"), name,
              {.level = level, .platform = ChatSource::feishu, .fields = std::move(fields)});
}

void FeishuWebPath::queueOnMain(std::function<void(FeishuWebPath&)> work)
{
    QMetaObject::invokeMethod(
        this, [this, work = std::move(work)] { work(*this); }, Qt::QueuedConnection);
}

// ---- start, stop, reload ----

bool FeishuWebPath::start()
{
    QPointer<FeishuWebPath> self(this);
    m_transport.setAuthStateHandler([self](FeishuAuthState state) {
        if (self)
            self->queueOnMain([state](FeishuWebPath& path) { path.authStateChanged(state); });
    });
    publish(m_authState, m_transport.authState());
    m_transport.openPage();
    m_transport.loadMessenger();
    if (m_poll.isActive())
        return false;
    m_poll.start();
    return true;
}

void FeishuWebPath::stop()
{
    m_poll.stop();
}

void FeishuWebPath::reload()
{
    publish(m_currentTitle, std::optional<QString>());
    if (!m_conversations.isEmpty()) {
        m_conversations.clear();
        emit conversationsChanged();
    }
    m_hooks.chatLeft(false);
    m_lastRaw.clear();
    m_wasAuthenticated = false;
    m_transport.openPage();
    m_transport.reloadMessenger();
}

void FeishuWebPath::emptyChatState()
{
    m_wasAuthenticated = false;
    if (!m_conversations.isEmpty()) {
        m_conversations.clear();
        emit conversationsChanged();
    }
    publish(m_currentTitle, std::optional<QString>());
    m_hooks.chatLeft(false);
    m_lastRaw.clear();
}

// ---- sign-in and connection ----

void FeishuWebPath::authStateChanged(FeishuAuthState state)
{
    publish(m_authState, state);
    if (state == FeishuAuthState::needsLogin)
        publish(m_sawLoginWall, true);
    checkConnecting(m_clock.now());
    if (state == FeishuAuthState::needsLogin || isReady(state))
        m_reloadsBeforeLogin = 0;
    if (isReady(state)) {
        if (!m_wasAuthenticated)
            logConnected();
        m_wasAuthenticated = true;
        publish(m_loginLost, false);
    }
    if (state == FeishuAuthState::needsLogin) {
        if (m_wasAuthenticated && m_store.settings().onboardingDone) {
            publish(m_loginLost, true);
            m_hooks.signInLost();
        }
        emptyChatState();
    }
    if (isReady(state))
        poll();
}

void FeishuWebPath::logConnected()
{
    if (!m_transport.hasPage()) {
        logShield(QStringLiteral("feishuConnected"), LogLevel::info);
        return;
    }
    QPointer<FeishuWebPath> self(this);
    m_transport.probePage(pageProbeScript(), [self](QMap<QString, QString> probe) {
        if (self)
            self->logShield(QStringLiteral("feishuConnected"), LogLevel::info, probe);
    });
}

QString FeishuWebPath::pageProbeScript()
{
    return QStringLiteral(
        "JSON.stringify({ready: document.readyState, visibility: document.visibilityState,\n"
        "  width: innerWidth, height: innerHeight, textLength: (document.body && document.body.innerText || "
        "'').length,\n"
        "  nodes: document.getElementsByTagName('*').length, frames: document.getElementsByTagName('iframe').length,\n"
        "  injected: !!window.__feishuTransport, cards: document.querySelectorAll('.a11y_feed_card_main').length})");
}

void FeishuWebPath::checkConnecting(const QDateTime& now)
{
    const std::optional<QUrl> address = m_transport.pageAddress();
    const bool connecting = isConnectingPage(m_transport.authState(), address);
    bool still = false;
    bool stalled = false;
    if (connecting) {
        if (!m_connectingSince)
            m_connectingSince = now;
        still = elapsedSeconds(*m_connectingSince, now) < kConnectingStallSeconds;
        stalled = !still;
    } else {
        m_connectingSince.reset();
    }
    const bool wasStalled = m_connectingStalled;
    publish(m_isConnecting, still);
    publish(m_connectingStalled, stalled);
    if (!stalled || wasStalled)
        return;
    const QMap<QString, QString> fields{{QStringLiteral("host"), address ? address->host() : QString()},
                                        {QStringLiteral("path"), firstPathComponent(address)},
                                        {QStringLiteral("reloads"), QString::number(m_reloadsBeforeLogin)}};
    if (!m_transport.hasPage()) {
        logShield(QStringLiteral("connectingStalled"), LogLevel::warn, fields);
        return;
    }
    QPointer<FeishuWebPath> self(this);
    m_transport.probePage(pageProbeScript(), [self, fields](QMap<QString, QString> probe) {
        if (!self)
            return;
        QMap<QString, QString> all = fields;
        all.insert(probe);
        self->logShield(QStringLiteral("connectingStalled"), LogLevel::warn, all);
    });
}

void FeishuWebPath::returnToMessengerIfNeeded(const QDateTime& now)
{
    const std::optional<QUrl> address = m_transport.pageAddress();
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
        m_leftMessengerSince = now;
    if (elapsedSeconds(*m_leftMessengerSince, now) < wait ||
        elapsedSeconds(m_lastRecovery, now) < kRecoverySpacingSeconds)
        return;
    m_lastRecovery = now;
    m_leftMessengerSince.reset();
    logShield(QStringLiteral("returnToMessenger"), LogLevel::warn,
              {{QStringLiteral("path"), firstPathComponent(address)},
               {QStringLiteral("connectedBefore"), logFlag(m_wasAuthenticated)}});
    if (!m_wasAuthenticated)
        ++m_reloadsBeforeLogin;
    m_connectingSince.reset();
    m_transport.reloadMessenger();
}

// ---- the poll cycle ----

void FeishuWebPath::poll()
{
    checkConnecting(m_clock.now());
    returnToMessengerIfNeeded(m_clock.now());
    if (!isReady(m_transport.authState()) || m_ticking)
        return;
    m_ticking = true;
    QPointer<FeishuWebPath> self(this);
    m_transport.listConversations([self](FeishuScriptResult<QList<FeishuConversationItem>> result) {
        if (self)
            self->conversationsListed(result);
    });
}

void FeishuWebPath::conversationsListed(const FeishuScriptResult<QList<FeishuConversationItem>>& list)
{
    QPointer<FeishuWebPath> self(this);
    m_transport.currentConversationTitle([self, list](FeishuScriptResult<std::optional<QString>> title) {
        if (self)
            self->queueOnMain([list, title](FeishuWebPath& path) { path.finishPollCycle(list, title); });
    });
}

void FeishuWebPath::finishPollCycle(const FeishuScriptResult<QList<FeishuConversationItem>>& list,
                                    const FeishuScriptResult<std::optional<QString>>& title)
{
    applyConversationList(list);
    if (title)
        applyConversationTitle(*title);
    if (!m_hooks.shieldsOpenChat()) {
        m_ticking = false;
        return;
    }
    const std::optional<QString> chat = m_currentTitle;
    QPointer<FeishuWebPath> self(this);
    m_transport.extractMessages([self, chat](FeishuScriptResult<QList<FeishuRawWebMessage>> result) {
        if (self)
            self->queueOnMain([chat, result](FeishuWebPath& path) { path.applyExtraction(chat, result); });
    });
}

QSet<QString> FeishuWebPath::protectedFeishuTitles() const
{
    QSet<QString> titles;
    for (const ProtectedChat& chat : m_store.shieldedChats()) {
        if (chat.source == ChatSource::feishu)
            titles.insert(text::trimmedWhitespaceAndNewlines(chat.title));
    }
    return titles;
}

void FeishuWebPath::applyConversationList(const FeishuScriptResult<QList<FeishuConversationItem>>& result)
{
    const QDateTime now = m_clock.now();
    auto countEmpty = [&] {
        if (!m_listEmptySince)
            m_listEmptySince = now;
        publish(m_feishuUnreadable, elapsedSeconds(*m_listEmptySince, now) > kListUnreadableSeconds);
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
    storeConversations(items);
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
    if (m_hooks.shieldsOpenChat() && missing && elapsedSeconds(m_lastFeedReset, now) > kFeedResetSpacingSeconds) {
        m_lastFeedReset = now;
        if (m_transport.hasPage())
            m_transport.scrollFeedTop();
    }
    logPreviewChanges(items, protectedTitles);
    const std::optional<QString> activeTitle = m_hooks.applicationActive() ? m_currentTitle : std::nullopt;
    const QList<PreviewWatcher::Event> events = m_watcher.ingest(items, protectedTitles, activeTitle, now);
    for (const PreviewWatcher::Event& event : events)
        m_hooks.newMessage(event);
    m_lastListError.reset();
}

void FeishuWebPath::storeConversations(const QList<FeishuConversationItem>& items)
{
    if (items == m_conversations)
        return;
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

void FeishuWebPath::logPreviewChanges(const QList<FeishuConversationItem>& items, const QSet<QString>& protectedTitles)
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
                  {{QStringLiteral("protected"), logFlag(protectedTitles.contains(title))},
                   {QStringLiteral("unread"), QString::number(item.unread.value_or(0))},
                   {QStringLiteral("open"), logFlag(m_currentTitle == title)},
                   {QStringLiteral("appActive"), logFlag(m_hooks.applicationActive())}});
    }
}

void FeishuWebPath::applyConversationTitle(const std::optional<QString>& title)
{
    if (!title)
        return;
    const QString trimmed = text::trimmedWhitespaceAndNewlines(*title);
    if (trimmed.isEmpty() || m_currentTitle == trimmed)
        return;
    publish(m_currentTitle, std::optional<QString>(trimmed));
    m_lastRaw.clear();
    m_hooks.chatLeft(true);
}

void FeishuWebPath::applyExtraction(const std::optional<QString>& titleAtRequest,
                                    const FeishuScriptResult<QList<FeishuRawWebMessage>>& result)
{
    m_ticking = false;
    if (m_currentTitle != titleAtRequest || !result)
        return;
    const bool changedRows = *result != m_lastRaw;
    if (changedRows)
        m_lastRaw = *result;
    m_hooks.rowsRead(changedRows);
}

QStringList FeishuWebPath::namesInView() const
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

// ---- the image sweep ----

void FeishuWebPath::sweepImagesIfNeeded(const QList<FeishuRawWebMessage>& rows)
{
    if (!m_currentTitle || m_sweptChat == m_currentTitle || m_sweeping || !m_hooks.shieldsOpenChat())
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
            queueOnMain([chat](FeishuWebPath& path) { path.sweepStep(chat, 0); });
            return;
        }
    }
}

void FeishuWebPath::sweepStep(QString chat, int steps)
{
    if (m_currentTitle != chat || !m_hooks.shieldsOpenChat() || !m_transport.hasPage()) {
        sweepScroll(steps, 0);
        return;
    }
    QPointer<FeishuWebPath> self(this);
    m_transport.stepImageSweep([self, chat, steps](bool stepped) {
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

void FeishuWebPath::sweepScroll(int steps, int tries)
{
    QPointer<FeishuWebPath> self(this);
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
            if (!self->m_transport.hasPage()) {
                self->finishSweep(steps, true);
                return;
            }
            self->m_transport.scrollMessagesToBottom([self, steps, tries](bool confirmed) {
                if (!self)
                    return;
                if (confirmed || tries == kImageScrollAttempts - 1)
                    self->finishSweep(steps, true);
                else
                    self->sweepScroll(steps, tries + 1);
            });
        });
    };
    if (!m_transport.hasPage())
        afterAttempt(true);
    else
        m_transport.scrollMessagesToBottom(std::move(afterAttempt));
}

void FeishuWebPath::finishSweep(int steps, bool atBottom)
{
    m_sweeping = false;
    logShield(QStringLiteral("imageSweep"), atBottom ? LogLevel::info : LogLevel::warn,
              {{QStringLiteral("steps"), QString::number(steps)}, {QStringLiteral("atBottom"), logFlag(atBottom)}});
}

} // namespace wexora

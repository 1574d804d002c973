#include "chatapps/FeishuWebTransport.h"

#include "base/ChatSource.h"
#include "base/EventLog.h"
#include "base/TextUnits.h"
#include "chatapps/FeishuTransportScript.h"
#include "chatapps/FeishuWebAddressRules.h"
#include "platform/BrowserApplicationName.h"
#include "platform/Clock.h"
#include "platform/gui/OffscreenWebView.h"
#include "platform/gui/WebDataStore.h"
#include "platform/gui/WebPage.h"
#include "stores/Stopwatch.h"

#include <QtCore/QJsonObject>
#include <QtCore/QMetaEnum>
#include <QtCore/QPointer>

#include <QtWebEngineCore/QWebEngineLoadingInfo>
#include <QtWebEngineCore/QWebEngineNewWindowRequest>
#include <QtWebEngineCore/QWebEngineProfile>
#include <utility>

namespace wexora {

namespace {

const QString kCategory = QStringLiteral("feishuWeb");
const QRect kOffscreenFrame(-20000, -20000, 1280, 2400);
// The engine's code for a load that was cancelled (by our own policy, or a newer load).
constexpr int kAbortedLoad = -3;
// The engine's code for a request that timed out, used for a load stopped by our own time-out.
constexpr int kTimedOutLoad = -7;

bool isHandOffScheme(const QString& scheme)
{
    static const QStringList schemes{QStringLiteral("http"),   QStringLiteral("https"),  QStringLiteral("lark"),
                                     QStringLiteral("feishu"), QStringLiteral("mailto"), QStringLiteral("tel")};
    return schemes.contains(scheme);
}

QString firstPathSegment(const QUrl& address)
{
    const QStringList segments = address.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.first();
}

QString errorDomainName(QWebEngineLoadingInfo::ErrorDomain domain)
{
    const char* name = QMetaEnum::fromType<QWebEngineLoadingInfo::ErrorDomain>().valueToKey(domain);
    return name ? QString::fromLatin1(name) : QString::number(domain);
}

QString probeFieldText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QStringLiteral("null");
    }
}

} // namespace

QUrl FeishuWebTransport::defaultMessengerAddress()
{
    return QUrl(QStringLiteral("https://www.feishu.cn/messenger/"));
}

FeishuWebTransport::FeishuWebTransport(WebDataStore& dataStore, EventLog& log, QUrl messengerAddress, Timing timing,
                                       const Clock* clock, QObject* parent)
    : QObject(parent),
      m_dataStore(&dataStore),
      m_log(&log),
      m_clock(clock ? clock : &SystemClock::shared()),
      m_messengerAddress(std::move(messengerAddress)),
      m_timing(timing)
{
    m_hintsTimer.setInterval(m_timing.hintsInterval);
    connect(&m_hintsTimer, &QTimer::timeout, this, &FeishuWebTransport::readPageHints);
    m_loadTimer.setSingleShot(true);
    connect(&m_loadTimer, &QTimer::timeout, this, &FeishuWebTransport::loadTimedOut);
    connect(m_dataStore, &WebDataStore::profileReplaced, this, &FeishuWebTransport::replacePage);
}

FeishuWebTransport::~FeishuWebTransport()
{
    m_window.reset();
    m_page.reset();
}

std::unique_ptr<WebPage> FeishuWebTransport::makePage(QWebEngineProfile* profile)
{
    auto page = std::make_unique<WebPage>(profile);
    page->addDocumentEndScript(QStringLiteral("FeishuTransport"), feishuTransportScript());
    page->setNavigationPolicy([this](const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
        return decideNavigation(url, type, isMainFrame);
    });
    connect(page.get(), &QWebEnginePage::newWindowRequested, this, &FeishuWebTransport::onNewWindow);
    connect(page.get(), &QWebEnginePage::loadingChanged, this, &FeishuWebTransport::onLoadingChanged);
    // A new document was committed: read its hints at once.
    connect(page.get(), &QWebEnginePage::urlChanged, this, &FeishuWebTransport::readPageHints);
    connect(page.get(), &QWebEnginePage::renderProcessTerminated, this, &FeishuWebTransport::onContentTerminated);
    return page;
}

WebPage* FeishuWebTransport::ensureWebView()
{
    if (m_page)
        return m_page.get();
    m_dataStore->setUserAgentSuffix(browserApplicationName());
    m_page = makePage(m_dataStore->profile());
    if (!m_window) {
        m_window = std::make_unique<OffscreenWebView>(QStringLiteral("FeishuWebTransport (offscreen)"),
                                                      QStringLiteral("FeishuWebTransport.offscreen"), kOffscreenFrame);
    }
    m_window->setPage(m_page.get());
    m_hintsTimer.start();
    log(QStringLiteral("webViewCreated"), LogLevel::info,
        {{QStringLiteral("persistent"),
          m_dataStore->isPersistent() ? QStringLiteral("true") : QStringLiteral("false")}});
    return m_page.get();
}

void FeishuWebTransport::replacePage(QWebEngineProfile* previous, QWebEngineProfile* current)
{
    if (!m_page || m_page->profile() != previous)
        return;
    // The old profile goes away right after this returns: its page must be gone by then.
    auto old = std::move(m_page);
    m_loadTimer.stop(); // the timed load went with the old page
    m_page = makePage(current);
    if (m_window)
        m_window->setPage(m_page.get());
    m_showingFailedLoad = false;
}

void FeishuWebTransport::load(const QUrl& address)
{
    ensureWebView();
    m_page->load(address);
    m_loadTimer.start(m_timing.loadTimeout);
}

void FeishuWebTransport::loadMessenger(const QUrl& address)
{
    ensureWebView();
    if (isFeishuHost(m_page->url().host()))
        return;
    log(QStringLiteral("loadMessenger"), LogLevel::info, {{QStringLiteral("host"), address.host()}});
    load(address);
}

void FeishuWebTransport::clearWebsiteData(std::function<void()> completion)
{
    if (m_page)
        load(QUrl(QStringLiteral("about:blank")));
    m_debouncer.reset();
    setAuthState(FeishuAuthState::unknown);
    QPointer<FeishuWebTransport> self(this);
    m_dataStore->removeAllData([self, completion = std::move(completion)] {
        if (self)
            self->log(QStringLiteral("websiteDataCleared"), LogLevel::info);
        if (completion)
            completion();
    });
}

void FeishuWebTransport::probePage(const QString& script, std::function<void(QMap<QString, QString>)> handler)
{
    if (!m_page) {
        if (handler)
            handler({});
        return;
    }
    m_page->evaluate(script, [handler = std::move(handler)](const QVariant& value) {
        QMap<QString, QString> fields;
        if (value.typeId() == QMetaType::QString) {
            const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8());
            if (document.isObject()) {
                const QJsonObject object = document.object();
                for (auto it = object.begin(); it != object.end(); ++it)
                    fields.insert(it.key(), probeFieldText(it.value()));
            }
        }
        if (handler)
            handler(fields);
    });
}

JavaScriptRunner FeishuWebTransport::runner() const
{
    return javaScriptRunner(m_page.get());
}

void FeishuWebTransport::extractMessages(std::function<void(FeishuScriptResult<QList<FeishuRawWebMessage>>)> completion)
{
    if (!m_page) {
        if (completion)
            completion(std::unexpected(FeishuJSBridgeError::transportMissing));
        return;
    }
    auto stopwatch = std::make_shared<Stopwatch>(*m_clock);
    QPointer<FeishuWebTransport> self(this);
    evaluateJSON<QList<FeishuRawWebMessage>>(
        runner(), feishuscript::kExtractMessages, this,
        [self, stopwatch, completion = std::move(completion)](FeishuScriptResult<QList<FeishuRawWebMessage>> result) {
            if (self && result) {
                const auto count = static_cast<int>(result->size());
                if (count != self->m_lastExtractCount) {
                    int visible = 0;
                    qsizetype totalLen = 0;
                    for (const auto& row : *result) {
                        visible += row.visible ? 1 : 0;
                        totalLen += text::characterCount(row.text);
                    }
                    self->log(QStringLiteral("extract"), LogLevel::debug,
                              {{QStringLiteral("count"), QString::number(count)},
                               {QStringLiteral("visible"), QString::number(visible)},
                               {QStringLiteral("totalLen"), QString::number(totalLen)}},
                              stopwatch->elapsedMs());
                }
                self->m_lastExtractCount = count;
            }
            if (completion)
                completion(std::move(result));
        },
        m_timing.scriptTimeout);
}

void FeishuWebTransport::currentConversationTitle(
    std::function<void(FeishuScriptResult<std::optional<QString>>)> completion)
{
    if (!m_page) {
        if (completion)
            completion(std::unexpected(FeishuJSBridgeError::transportMissing));
        return;
    }
    evaluateJSON<QString>(
        runner(), feishuscript::kCurrentConversationTitle, this,
        [completion = std::move(completion)](FeishuScriptResult<QString> result) {
            if (!completion)
                return;
            if (!result) {
                completion(std::unexpected(result.error()));
                return;
            }
            const QString title = text::trimmedWhitespaceAndNewlines(*result);
            completion(title.isEmpty() ? std::nullopt : std::optional(title));
        },
        m_timing.scriptTimeout);
}

void FeishuWebTransport::scrollFeedTop(std::function<void(FeishuScriptResult<bool>)> completion)
{
    if (!m_page)
        return;
    evaluateJSON<bool>(
        runner(), feishuscript::kScrollFeedTop, this,
        [completion = std::move(completion)](FeishuScriptResult<bool> result) {
            if (completion)
                completion(std::move(result));
        },
        m_timing.scriptTimeout);
}

void FeishuWebTransport::readPageHints()
{
    if (!m_page)
        return;
    QPointer<FeishuWebTransport> self(this);
    QPointer<WebPage> page(m_page.get());
    evaluateJSON<FeishuPageHints>(
        runner(), feishuscript::kPageHints, this,
        [self, page](FeishuScriptResult<FeishuPageHints> result) {
            if (!self)
                return;
            const QUrl current = page ? page->url() : QUrl();
            const std::optional<QUrl> currentAddress = current.isEmpty() ? std::nullopt : std::optional(current);
            if (result) {
                const QUrl href(result->href);
                const std::optional<QUrl> address =
                    href.isValid() && !href.isEmpty() ? std::optional(href) : currentAddress;
                self->applyReading(authStateForPage(address, result->hasMessageList, result->hasFeed));
            } else {
                self->applyReading(authStateForPage(currentAddress, false, false));
            }
        },
        m_timing.scriptTimeout);
}

void FeishuWebTransport::applyReading(FeishuAuthState reading)
{
    setAuthState(m_debouncer.step(reading));
}

void FeishuWebTransport::setAuthState(FeishuAuthState state)
{
    if (state == m_authState)
        return;
    const FeishuAuthState from = m_authState;
    m_authState = state;
    const QUrl address = m_page ? m_page->url() : QUrl();
    log(QStringLiteral("authState"), LogLevel::info,
        {{QStringLiteral("from"), toString(from)},
         {QStringLiteral("to"), toString(state)},
         {QStringLiteral("host"), address.host()},
         {QStringLiteral("path"), firstPathSegment(address)}});
    if (onAuthStateChanged)
        onAuthStateChanged(state);
}

bool FeishuWebTransport::decideNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame)
{
    if (url.isEmpty())
        return true;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("about") || scheme == QLatin1String("blob") || scheme == QLatin1String("data"))
        return true;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (type != QWebEnginePage::NavigationTypeLinkClicked || !isMainFrame || !isReady(m_authState) ||
            isMessengerURL(url))
            return true;
        handOff(url);
        return false;
    }
    if (isHandOffScheme(scheme))
        handOff(url);
    return false;
}

void FeishuWebTransport::handOff(const QUrl& address)
{
    // Never opened: the page is offscreen, so the request cannot come from the user.
    log(QStringLiteral("openExternally"), LogLevel::info,
        {{QStringLiteral("scheme"), address.scheme().toLower()}, {QStringLiteral("blocked"), QStringLiteral("true")}});
}

void FeishuWebTransport::onNewWindow(QWebEngineNewWindowRequest& request)
{
    // The request is refused by not opening it anywhere; only a hand-off is worth a line in the log.
    const QUrl address = request.requestedUrl();
    if (isHandOffScheme(address.scheme().toLower()))
        handOff(address);
}

void FeishuWebTransport::loadTimedOut()
{
    if (!m_page)
        return;
    // The engine starts a load on its own time; a busy machine may not have started it yet. The load has not
    // ended either (that stops this timer), so its time runs on from here.
    if (!m_page->isLoading()) {
        m_loadTimer.start(m_timing.loadTimeout);
        return;
    }
    // Stopping reads as a cancelled load; this one failed, and is retried like any other failure.
    m_loadStoppedForTime = true;
    m_page->triggerAction(QWebEnginePage::Stop);
}

void FeishuWebTransport::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_loadTimer.stop();
        m_loadStoppedForTime = false;
        m_showingFailedLoad = false;
        readPageHints();
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus: {
        m_loadTimer.stop();
        if (std::exchange(m_loadStoppedForTime, false)) {
            loadFailed(QStringLiteral("ConnectionErrorDomain:%1").arg(kTimedOutLoad));
            break;
        }
        if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus)
            break;
        const QString error =
            errorDomainName(info.errorDomain()) + QLatin1Char(':') + QString::number(info.errorCode());
        // An HTTP status is a page the server did send; every other failure left no page of its own.
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain || info.errorCode() == kAbortedLoad) {
            log(QStringLiteral("navigationFailed"), LogLevel::warn, {{QStringLiteral("error"), error}});
            break;
        }
        loadFailed(error);
        break;
    }
    default:
        break;
    }
}

void FeishuWebTransport::loadFailed(const QString& error)
{
    log(QStringLiteral("navigationFailed"), LogLevel::warn, {{QStringLiteral("error"), error}});
    m_showingFailedLoad = true;
    if (!m_retryScheduled) {
        m_retryScheduled = true;
        QTimer::singleShot(m_timing.retryDelay, this, &FeishuWebTransport::retry);
    }
}

void FeishuWebTransport::retry()
{
    m_retryScheduled = false;
    if (m_page) {
        const QUrl current = m_page->url();
        if (!current.isEmpty() && current != QUrl(QStringLiteral("about:blank")) && !m_showingFailedLoad)
            return;
    }
    load(m_messengerAddress);
}

void FeishuWebTransport::onContentTerminated()
{
    log(QStringLiteral("webContentTerminated"), LogLevel::warn);
    // Not from inside the engine's own notification: load once it has returned.
    QTimer::singleShot(0, this, [this] { load(m_messengerAddress); });
}

void FeishuWebTransport::log(const QString& name, LogLevel level, QMap<QString, QString> fields,
                             std::optional<double> durationMs)
{
    m_log->log(kCategory, name,
               {.level = level, .platform = ChatSource::feishu, .durationMs = durationMs, .fields = std::move(fields)});
}

} // namespace wexora

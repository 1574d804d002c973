#include "app/LazyBrowser.h"

#include "base/EventLog.h"
#include "chatapps/FeishuJSBridgeError.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>

namespace wexora {

BrowserPartsLoader::BrowserPartsLoader(BrowserPartsSource source, EventLog& log)
    : m_source(std::move(source)), m_log(log)
{}

BrowserParts* BrowserPartsLoader::parts()
{
    if (m_asked)
        return m_parts;
    m_asked = true;
    QString error;
    m_parts = m_source ? m_source(error) : nullptr;
    if (!m_parts)
        m_log.log(QStringLiteral("browser"), QStringLiteral("unavailable"),
                  {.level = LogLevel::error,
                   .fields = {{QStringLiteral("reason"), error.isEmpty() ? QStringLiteral("none") : error}}});
    return m_parts;
}

LazyWebClient::LazyWebClient(BrowserPartsLoader& loader, QString webDataRoot, EventLog& log, const Clock& clock,
                             QObject* parent)
    : QObject(parent), m_loader(loader), m_log(log), m_clock(clock), m_folders(std::move(webDataRoot))
{}

LazyWebClient::~LazyWebClient() = default;

WebClientTransport* LazyWebClient::client()
{
    if (m_client)
        return m_client.get();
    BrowserParts* parts = m_loader.parts();
    if (!parts)
        return nullptr;
    m_client = parts->makeFeishuWebClient(m_folders.root(), m_log, m_clock);
    if (m_authStateHandler)
        m_client->setAuthStateHandler(m_authStateHandler);
    return m_client.get();
}

FeishuAuthState LazyWebClient::authState() const
{
    return m_client ? m_client->authState() : FeishuAuthState::unknown;
}

void LazyWebClient::setAuthStateHandler(std::function<void(FeishuAuthState)> handler)
{
    m_authStateHandler = handler;
    if (m_client)
        m_client->setAuthStateHandler(std::move(handler));
}

bool LazyWebClient::hasPage() const
{
    return m_client && m_client->hasPage();
}

void LazyWebClient::openPage()
{
    if (WebClientTransport* real = client())
        real->openPage();
}

std::optional<QUrl> LazyWebClient::pageAddress() const
{
    return m_client ? m_client->pageAddress() : std::nullopt;
}

void LazyWebClient::loadMessenger()
{
    if (WebClientTransport* real = client())
        real->loadMessenger();
}

void LazyWebClient::reloadMessenger()
{
    if (WebClientTransport* real = client())
        real->reloadMessenger();
}

void LazyWebClient::clearWebsiteData(std::function<void()> completion)
{
    if (WebClientTransport* real = client()) {
        real->clearWebsiteData(std::move(completion));
        return;
    }
    // No engine in this process, so nothing holds the folder open: it goes at once, the new one recorded
    // first as the engine's store does.
    const QString previous = m_folders.profileFolder();
    m_folders.startNewFolder();
    QDir(previous).removeRecursively();
    QTimer::singleShot(0, this, [completion = std::move(completion)] {
        if (completion)
            completion();
    });
}

void LazyWebClient::probePage(const QString& script, std::function<void(QMap<QString, QString>)> handler)
{
    if (m_client)
        m_client->probePage(script, std::move(handler));
    else if (handler)
        handler({});
}

void LazyWebClient::listConversations(std::function<void(FeishuScriptResult<QList<FeishuConversationItem>>)> done)
{
    if (m_client)
        m_client->listConversations(std::move(done));
    else if (done)
        done(std::unexpected(FeishuJSBridgeError::transportMissing));
}

void LazyWebClient::currentConversationTitle(std::function<void(FeishuScriptResult<std::optional<QString>>)> done)
{
    if (m_client)
        m_client->currentConversationTitle(std::move(done));
    else if (done)
        done(std::unexpected(FeishuJSBridgeError::transportMissing));
}

void LazyWebClient::extractMessages(std::function<void(FeishuScriptResult<QList<FeishuRawWebMessage>>)> done)
{
    if (m_client)
        m_client->extractMessages(std::move(done));
    else if (done)
        done(std::unexpected(FeishuJSBridgeError::transportMissing));
}

void LazyWebClient::scrollFeedTop()
{
    if (m_client)
        m_client->scrollFeedTop();
}

void LazyWebClient::stepImageSweep(std::function<void(bool)> done)
{
    if (m_client)
        m_client->stepImageSweep(std::move(done));
    else if (done)
        done(false);
}

void LazyWebClient::scrollMessagesToBottom(std::function<void(bool)> done)
{
    if (m_client)
        m_client->scrollMessagesToBottom(std::move(done));
    else if (done)
        done(false);
}

LazyWebAuthenticator::LazyWebAuthenticator(BrowserPartsLoader& loader, const Clock& clock)
    : m_loader(loader), m_clock(clock)
{}

WebAuthenticator* LazyWebAuthenticator::authenticator()
{
    if (!m_authenticator) {
        if (BrowserParts* parts = m_loader.parts())
            m_authenticator = parts->makeAuthenticator(m_clock);
    }
    return m_authenticator.get();
}

QCoro::Task<WebAuthenticator::Result> LazyWebAuthenticator::authenticate(QUrl url, QString callbackScheme)
{
    // Held for the call: the authenticator outlives any later change here.
    std::shared_ptr<WebAuthenticator> real = authenticator() ? m_authenticator : nullptr;
    if (!real)
        co_return std::unexpected(AccountError::network);
    co_return co_await real->authenticate(std::move(url), std::move(callbackScheme));
}

void LazyWebAuthenticator::prepare(const QUrl& url, const QString& callbackScheme)
{
    if (WebAuthenticator* real = authenticator())
        real->prepare(url, callbackScheme);
}

void LazyWebAuthenticator::discardPrepared()
{
    // Nothing was prepared before the window existed.
    if (m_authenticator)
        m_authenticator->discardPrepared();
}

void LazyWebAuthenticator::cancelAuthentication()
{
    if (m_authenticator)
        m_authenticator->cancelAuthentication();
}

} // namespace wexora

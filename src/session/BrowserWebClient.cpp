#include "session/BrowserWebClient.h"

#include "chatapps/FeishuJSBridgeError.h"
#include "chatapps/FeishuWebTransport.h"
#include "platform/gui/WebDataStore.h"
#include "platform/gui/WebPage.h"

namespace wexora {

BrowserWebClient::BrowserWebClient(FeishuWebTransport& transport, QObject* parent)
    : QObject(parent), m_transport(transport)
{}

BrowserWebClient::BrowserWebClient(std::unique_ptr<WebDataStore> data, std::unique_ptr<FeishuWebTransport> transport,
                                   QObject* parent)
    : QObject(parent),
      m_ownedData(std::move(data)),
      m_ownedTransport(std::move(transport)),
      m_transport(*m_ownedTransport)
{}

BrowserWebClient::~BrowserWebClient() = default;

FeishuAuthState BrowserWebClient::authState() const
{
    return m_transport.authState();
}

void BrowserWebClient::setAuthStateHandler(std::function<void(FeishuAuthState)> handler)
{
    m_transport.onAuthStateChanged = std::move(handler);
}

bool BrowserWebClient::hasPage() const
{
    return m_transport.webView() != nullptr;
}

void BrowserWebClient::openPage()
{
    m_transport.ensureWebView();
}

std::optional<QUrl> BrowserWebClient::pageAddress() const
{
    if (WebPage* page = m_transport.webView())
        return page->url();
    return std::nullopt;
}

void BrowserWebClient::loadMessenger()
{
    m_transport.loadMessenger(m_transport.messengerAddress());
}

void BrowserWebClient::reloadMessenger()
{
    m_transport.load(m_transport.messengerAddress());
}

void BrowserWebClient::clearWebsiteData(std::function<void()> completion)
{
    m_transport.clearWebsiteData(std::move(completion));
}

void BrowserWebClient::probePage(const QString& script, std::function<void(QMap<QString, QString>)> handler)
{
    m_transport.probePage(script, std::move(handler));
}

void BrowserWebClient::listConversations(std::function<void(FeishuScriptResult<QList<FeishuConversationItem>>)> done)
{
    if (WebPage* page = m_transport.webView())
        evaluateJSON<QList<FeishuConversationItem>>(javaScriptRunner(page), feishuscript::kListConversations, this,
                                                    std::move(done));
    else
        done(std::unexpected(FeishuJSBridgeError::transportMissing));
}

void BrowserWebClient::currentConversationTitle(std::function<void(FeishuScriptResult<std::optional<QString>>)> done)
{
    m_transport.currentConversationTitle(std::move(done));
}

void BrowserWebClient::extractMessages(std::function<void(FeishuScriptResult<QList<FeishuRawWebMessage>>)> done)
{
    m_transport.extractMessages(std::move(done));
}

void BrowserWebClient::scrollFeedTop()
{
    m_transport.scrollFeedTop();
}

void BrowserWebClient::stepImageSweep(std::function<void(bool)> done)
{
    evaluateBool(feishuscript::kImageSweepStep, std::move(done));
}

void BrowserWebClient::scrollMessagesToBottom(std::function<void(bool)> done)
{
    evaluateBool(feishuscript::kScrollMessagesToBottom, std::move(done));
}

void BrowserWebClient::evaluateBool(const QString& script, std::function<void(bool)> done)
{
    WebPage* page = m_transport.webView();
    if (!page) {
        done(false);
        return;
    }
    evaluateJSON<bool>(javaScriptRunner(page), script, this,
                       [done = std::move(done)](FeishuScriptResult<bool> result) { done(result.value_or(false)); });
}

} // namespace wexora

#pragma once

#include "session/WebClientTransport.h"

#include <QtCore/QObject>

#include <memory>

namespace wexora {

class FeishuWebTransport;
class WebDataStore;

// The web path's transport over the browser engine's offscreen page.
class BrowserWebClient final : public QObject, public WebClientTransport {
    Q_OBJECT

public:
    // `transport` must outlive this.
    explicit BrowserWebClient(FeishuWebTransport& transport, QObject* parent = nullptr);
    // Owns the transport and the website data store under it.
    BrowserWebClient(std::unique_ptr<WebDataStore> data, std::unique_ptr<FeishuWebTransport> transport,
                     QObject* parent = nullptr);
    ~BrowserWebClient() override;

    FeishuWebTransport& transport() const { return m_transport; }

    FeishuAuthState authState() const override;
    void setAuthStateHandler(std::function<void(FeishuAuthState)> handler) override;
    bool hasPage() const override;
    void openPage() override;
    std::optional<QUrl> pageAddress() const override;
    void loadMessenger() override;
    void reloadMessenger() override;
    void clearWebsiteData(std::function<void()> completion) override;
    void probePage(const QString& script, std::function<void(QMap<QString, QString>)> handler) override;
    void listConversations(std::function<void(FeishuScriptResult<QList<FeishuConversationItem>>)> done) override;
    void currentConversationTitle(std::function<void(FeishuScriptResult<std::optional<QString>>)> done) override;
    void extractMessages(std::function<void(FeishuScriptResult<QList<FeishuRawWebMessage>>)> done) override;
    void scrollFeedTop() override;
    void stepImageSweep(std::function<void(bool)> done) override;
    void scrollMessagesToBottom(std::function<void(bool)> done) override;

private:
    void evaluateBool(const QString& script, std::function<void(bool)> done);

    // Declared first so they go last: the transport before the data store its pages live in.
    std::unique_ptr<WebDataStore> m_ownedData;
    std::unique_ptr<FeishuWebTransport> m_ownedTransport;
    FeishuWebTransport& m_transport;
};

} // namespace wexora

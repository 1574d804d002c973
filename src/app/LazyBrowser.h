#pragma once

#include "account/WebAuthenticator.h"
#include "app/BrowserParts.h"
#include "platform/WebDataFolders.h"
#include "session/WebClientTransport.h"

#include <QtCore/QObject>

#include <memory>

namespace wexora {

class Clock;
class EventLog;

// The browser parts of the process, asked for once: the first caller that needs a page loads them, and a
// failure is logged once and answered as "no page" from then on.
class BrowserPartsLoader {
public:
    BrowserPartsLoader(BrowserPartsSource source, EventLog& log);

    // Null when the parts cannot be had.
    BrowserParts* parts();
    bool wasAsked() const { return m_asked; }

private:
    BrowserPartsSource m_source;
    EventLog& m_log;
    BrowserParts* m_parts = nullptr;
    bool m_asked = false;
};

// The Feishu web client as the session sees it, building the browser's one only when a page is first asked
// for (open, load, reload, clear). Until then it answers as a client without a page does, and the website
// data folders are kept as at every start: a folder left by an interrupted removal is deleted.
class LazyWebClient final : public QObject, public WebClientTransport {
    Q_OBJECT

public:
    // `loader`, `log` and `clock` must outlive this.
    LazyWebClient(BrowserPartsLoader& loader, QString webDataRoot, EventLog& log, const Clock& clock,
                  QObject* parent = nullptr);
    ~LazyWebClient() override;

    // The browser's client, once built.
    WebClientTransport* built() const { return m_client.get(); }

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
    // The browser's client, built on the first call; null when the browser parts cannot be had.
    WebClientTransport* client();

    BrowserPartsLoader& m_loader;
    EventLog& m_log;
    const Clock& m_clock;
    WebDataFolders m_folders;
    std::function<void(FeishuAuthState)> m_authStateHandler;
    std::unique_ptr<WebClientTransport> m_client;
};

// The login window as the account's authenticator, built when a sign-in first needs a page. Without the
// browser parts a sign-in ends as "network": the login page cannot be shown.
class LazyWebAuthenticator final : public WebAuthenticator {
public:
    // `loader` and `clock` must outlive this.
    LazyWebAuthenticator(BrowserPartsLoader& loader, const Clock& clock);

    WebAuthenticator* built() const { return m_authenticator.get(); }

    QCoro::Task<Result> authenticate(QUrl url, QString callbackScheme) override;
    void prepare(const QUrl& url, const QString& callbackScheme) override;
    void discardPrepared() override;
    void cancelAuthentication() override;

private:
    WebAuthenticator* authenticator();

    BrowserPartsLoader& m_loader;
    const Clock& m_clock;
    std::shared_ptr<WebAuthenticator> m_authenticator;
};

} // namespace wexora

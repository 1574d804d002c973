#pragma once

#include "chatapps/FeishuAuthState.h"
#include "chatapps/FeishuConversationItem.h"
#include "chatapps/FeishuRawWebMessage.h"
#include "chatapps/FeishuScriptEvaluation.h"

#include <QtCore/QMap>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

namespace wexora {

// What the web path asks of the page that runs the Feishu web client: the product's is the browser-backed
// transport (BrowserWebClient), tests script their own. Without a page every reading fails or answers false
// at once; answers come back on the main thread. Main thread only.
class WebClientTransport {
public:
    virtual ~WebClientTransport() = default;

    virtual FeishuAuthState authState() const = 0;
    // Called after every change of authState; replaces the handler set before.
    virtual void setAuthStateHandler(std::function<void(FeishuAuthState)> handler) = 0;

    // Whether the page exists; openPage makes it.
    virtual bool hasPage() const = 0;
    virtual void openPage() = 0;
    // The page's address; none without a page.
    virtual std::optional<QUrl> pageAddress() const = 0;
    // Loads the messenger unless the page already shows a page of the service (a sign-in page included).
    virtual void loadMessenger() = 0;
    // Loads the messenger whatever the page shows.
    virtual void reloadMessenger() = 0;
    // Blanks the page, forgets the sign-in and removes every website data type; `completion` runs once they
    // are gone, also when the transport was deleted meanwhile.
    virtual void clearWebsiteData(std::function<void()> completion) = 0;
    // Evaluates a script answering a JSON object and hands its fields over as texts; an empty map otherwise.
    virtual void probePage(const QString& script, std::function<void(QMap<QString, QString>)> handler) = 0;

    virtual void listConversations(std::function<void(FeishuScriptResult<QList<FeishuConversationItem>>)> done) = 0;
    // Trimmed; an empty title is none.
    virtual void currentConversationTitle(std::function<void(FeishuScriptResult<std::optional<QString>>)> done) = 0;
    virtual void extractMessages(std::function<void(FeishuScriptResult<QList<FeishuRawWebMessage>>)> done) = 0;
    virtual void scrollFeedTop() = 0;
    // One step of loading the pictures of the open chat: false when there is nothing left to load.
    virtual void stepImageSweep(std::function<void(bool)> done) = 0;
    // Scrolls the open chat to its end: whether it is there.
    virtual void scrollMessagesToBottom(std::function<void(bool)> done) = 0;
};

} // namespace wexora

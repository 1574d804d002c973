#pragma once

#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <memory>

namespace wexora {

class OffscreenWebView;
class WebDataStore;
class WebPage;

// One offscreen page with the transport script injected, as the transport sets it up, for calling the
// script directly.
class ScriptPage {
public:
    ScriptPage();
    ~ScriptPage();

    // Loads `url` and waits for the load to end; false when it failed or took too long.
    bool load(const QString& url);
    // Evaluates JSON.stringify(<expression>) in the script's world and parses the answer; undefined
    // when there was none (the script threw, or nothing came back in time).
    QJsonValue call(const QString& expression);
    // Evaluates `script` in the script's world / in the page's own world.
    QVariant runIsolated(const QString& script);
    QVariant runInPage(const QString& script);

    WebPage& page() { return *m_page; }

private:
    std::unique_ptr<WebDataStore> m_store;
    std::unique_ptr<WebPage> m_page;
    std::unique_ptr<OffscreenWebView> m_view;
};

} // namespace wexora

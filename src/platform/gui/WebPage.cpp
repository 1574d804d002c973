#include "platform/gui/WebPage.h"

#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>

namespace wexora {

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

void WebPage::addDocumentEndScript(const QString& name, const QString& source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    scripts().insert(script);
}

void WebPage::evaluate(const QString& script, std::function<void(const QVariant&)> done)
{
    runJavaScript(script, QWebEngineScript::ApplicationWorld, [done = std::move(done)](const QVariant& value) {
        if (done)
            done(value);
    });
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    return m_policy ? m_policy(url, type, isMainFrame) : true;
}

} // namespace wexora

#include "ScriptPage.h"

#include "chatapps/FeishuTransportScript.h"
#include "chatapps/FeishuWebJson.h"
#include "platform/gui/OffscreenWebView.h"
#include "platform/gui/WebDataStore.h"
#include "platform/gui/WebPage.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QWebEngineScript>

#include <memory>

namespace wexora {

namespace {

struct Answer {
    bool done = false;
    QVariant value;
};

// Waits generously: a loaded two-core machine may take seconds to start the engine.
constexpr auto kWait = std::chrono::seconds(60);

} // namespace

ScriptPage::ScriptPage() : m_store(WebDataStore::inMemory())
{
    m_page = std::make_unique<WebPage>(m_store->profile());
    m_page->addDocumentEndScript(QStringLiteral("FeishuTransport"), feishuTransportScript());
    m_view = std::make_unique<OffscreenWebView>(QStringLiteral("test"), QStringLiteral("test.offscreen"),
                                                QRect(-20000, -20000, 1280, 2400));
    m_view->setPage(m_page.get());
}

ScriptPage::~ScriptPage()
{
    m_view.reset();
    m_page.reset();
}

bool ScriptPage::load(const QString& url)
{
    auto state = std::make_shared<Answer>();
    auto connection = QObject::connect(m_page.get(), &QWebEnginePage::loadFinished, [state](bool ok) {
        state->done = true;
        state->value = ok;
    });
    m_page->load(QUrl(url));
    const bool finished = waitUntil([&] { return state->done; }, kWait);
    QObject::disconnect(connection);

    return finished && state->value.toBool();
}

QVariant ScriptPage::runIsolated(const QString& script)
{
    auto state = std::make_shared<Answer>();
    m_page->evaluate(script, [state](const QVariant& value) {
        state->value = value;
        state->done = true;
    });
    if (!waitUntil([&] { return state->done; }, kWait))
        ADD_FAILURE() << "no answer from the page";
    return state->value;
}

QVariant ScriptPage::runInPage(const QString& script)
{
    auto state = std::make_shared<Answer>();
    m_page->runJavaScript(script, QWebEngineScript::MainWorld, [state](const QVariant& value) {
        state->value = value;
        state->done = true;
    });
    if (!waitUntil([&] { return state->done; }, kWait))
        ADD_FAILURE() << "no answer from the page";
    return state->value;
}

QJsonValue ScriptPage::call(const QString& expression)
{
    const QVariant answer = runIsolated(QStringLiteral("JSON.stringify(") + expression + QLatin1Char(')'));
    if (answer.typeId() != QMetaType::QString)
        return QJsonValue(QJsonValue::Undefined);
    return feishuweb::parseJsonValue(answer.toString().toUtf8()).value_or(QJsonValue(QJsonValue::Undefined));
}

} // namespace wexora

#include "chatapps/FeishuScriptEvaluation.h"

#include "platform/gui/WebPage.h"

namespace wexora {

JavaScriptRunner javaScriptRunner(WebPage* page)
{
    QPointer<WebPage> guard(page);
    return [guard](const QString& script, std::function<void(const QVariant&)> done) {
        if (guard)
            guard->evaluate(script, std::move(done));
    };
}

} // namespace wexora

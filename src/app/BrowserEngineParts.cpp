#include "app/BrowserEngineParts.h"

#include "account/WindowWebAuthenticator.h"
#include "chatapps/FeishuWebTransport.h"
#include "platform/gui/WebDataStore.h"
#include "session/BrowserWebClient.h"

namespace wexora {

namespace {

class EngineBrowserParts final : public BrowserParts {
public:
    std::unique_ptr<WebClientTransport> makeFeishuWebClient(const QString& webDataRoot, EventLog& log,
                                                            const Clock& clock) override
    {
        auto data = std::make_unique<WebDataStore>(webDataRoot);
        auto transport = std::make_unique<FeishuWebTransport>(*data, log, FeishuWebTransport::defaultMessengerAddress(),
                                                              FeishuWebTransportTiming{}, &clock);
        return std::make_unique<BrowserWebClient>(std::move(data), std::move(transport));
    }

    std::shared_ptr<WebAuthenticator> makeAuthenticator(const Clock& clock) override
    {
        return std::make_shared<WindowWebAuthenticator>(clock);
    }
};

} // namespace

BrowserParts& browserEngineParts()
{
    static EngineBrowserParts parts;
    return parts;
}

} // namespace wexora

#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace wexora {

class Clock;
class EventLog;
class WebAuthenticator;
class WebClientTransport;

// What the application makes with the browser engine: the Feishu web client over the persistent website
// data, and the login window. These live in a module of their own, loaded when first needed, so a launch
// that never shows a page does not load the engine at all.
class BrowserParts {
public:
    virtual ~BrowserParts() = default;

    // The Feishu web client over the website data under `webDataRoot`; no page until it is opened. `log` and
    // `clock` must outlive it.
    virtual std::unique_ptr<WebClientTransport> makeFeishuWebClient(const QString& webDataRoot, EventLog& log,
                                                                    const Clock& clock) = 0;
    // The login window as the account's authenticator. `clock` must outlive it.
    virtual std::shared_ptr<WebAuthenticator> makeAuthenticator(const Clock& clock) = 0;
};

// Gives the browser parts, loading them on the first call; null with `error` set when they cannot be had.
// Main thread only.
using BrowserPartsSource = std::function<BrowserParts*(QString& error)>;

// The module installed beside the running executable ("libwexora-browser.so").
BrowserPartsSource browserModuleBesideExecutable();
// The module at `path`.
BrowserPartsSource browserModuleAt(QString path);

} // namespace wexora

#pragma once

#include "overlay/NativeIMApp.h"

#include <QtCore/QRectF>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace wexora {

// The send guard as the shield coordinator drives it; implemented in sendguard/. The coordinator installs
// the hooks once, right after it was handed the guard, and calls the rest on the main thread.
class NativeSendGuardControl {
public:
    virtual ~NativeSendGuardControl() = default;

    // What the guard asks of the coordinator. Unset hooks mean: no rant panel, no title, no message area.
    struct Hooks {
        std::function<void(NativeIMApp app, const QString& heldText)> onRant;
        std::function<std::optional<QString>(NativeIMApp app)> currentTitle;
        std::function<std::optional<QRectF>(NativeIMApp app)> messageArea; // accessibility coordinates
    };
    Hooks hooks;

    // Whether the Feishu desktop client's review before send may run; read by the next refresh.
    virtual void setAllowsFeishu(bool allows) = 0;
    // Whether the guard's key and click watch is installed (read under the guard's own lock).
    virtual bool hasTap() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Re-reads what it guards (the client and chat in front, the settings).
    virtual void refresh() = 0;
    // A drag of the client's window hides its cool-check panel until the drag ends.
    virtual void setWindowDragHidden(bool hidden, NativeIMApp app) = 0;
    // The counter-reply text just filled into the client's composer: sending exactly it is not held back.
    // Written under the guard's lock.
    virtual void setRantText(NativeIMApp app, const QString& text) = 0;
    virtual void hidePanel() = 0;
};

} // namespace wexora

#pragma once

#include "chatapps/FeishuDesktopSelection.h"
#include "design/Skin.h"
#include "engine/CounterContext.h"
#include "engine/CounterStyle.h"
#include "overlay/NativeComposerBox.h"
#include "overlay/NativeIMApp.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace wexora {

class RewriteService;

// The counter-reply panel's controller as the shield coordinator drives it; implemented in counter/. The
// coordinator installs the hooks once, right after it was handed the controller, and calls the rest on the
// main thread.
class NativeCounterControl {
public:
    virtual ~NativeCounterControl() = default;

    struct Hooks {
        std::function<void(NativeIMApp app, const QString& filledText)> onFilled;
        std::function<void(CounterStyle style)> onFeishuFilled;
    };
    Hooks hooks;

    // The rewrite service of its own counter session; the coordinator hands the current one at every open.
    virtual void setService(std::shared_ptr<RewriteService> service) = 0;
    // Where the panel's draft goes: a native client's composer, or a Feishu desktop capture's input.
    virtual void setTarget(std::optional<NativeIMApp> app, std::optional<NativeComposerBox> input,
                           std::shared_ptr<FeishuDesktopQuickReply::CounterInput> feishuInput,
                           QString expectedFeishuDraft) = 0;
    // Whether the open panel belongs to a Feishu desktop capture.
    virtual bool hasFeishuInput() const = 0;
    // Whether the panel is open (its mode is the panel).
    virtual bool isPanelShown() const = 0;
    // The style of the last filled draft, when one was filled.
    virtual std::optional<CounterStyle> filledStyle() const = 0;

    virtual void open(const QString& title, const std::optional<CounterContext>& context, const QString& draft,
                      const Skin& skin, CounterStyle style, const std::optional<QStringList>& namesToMask) = 0;
    // Fills the ready draft into the target composer.
    virtual void fill() = 0;
    // The chat shown by `app` changed (to `title`): a panel of that client's other chat closes.
    virtual void conversationChanged(NativeIMApp app, const std::optional<QString>& title) = 0;
    // A drag of the client's window hides its panel until the drag ends.
    virtual void setWindowDragHidden(bool hidden, NativeIMApp app) = 0;
};

} // namespace wexora

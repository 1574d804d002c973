#pragma once

#include "base/ChatSource.h"
#include "design/Skin.h"
#include "engine/SoftenLevel.h"
#include "overlay/NativePetStatus.h"
#include "overlay/WexoraPetActions.h"

#include <QtCore/QRectF>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace wexora {

// What the pet shows for one chat; only built by the shield and passed on.
struct WexoraFloatingPetContext {
    QString sessionKey; // the chat's identity: another key is another chat
    std::optional<ChatSource> source;
    QString appName;                         // "企业微信", "钉钉"
    std::optional<QRectF> conversationFrame; // screen coordinates, origin at the bottom left
    Skin skin;
    NativePetStatus status = NativePetStatus::idle;
    bool isProtected = false;
    bool isGloballyPaused = false;
    bool isPresentationPaused = false;
    bool isProcessing = false; // processing or takeover
    SoftenLevel level = SoftenLevel::mid;
    bool coolCheck = true;
    bool canRant = true; // the counter-reply panel can be opened for this chat (it is protected)
    bool speaks = true;
    std::optional<QString> nudge;
    int successRevision = 0;
    WexoraPetActions actions;
};

// Answers the pet's question for the chat in front; asked at each of the pet's refreshes.
class WexoraFloatingPetContextProviding {
public:
    virtual ~WexoraFloatingPetContextProviding() = default;
    virtual std::optional<WexoraFloatingPetContext> floatingPetContext() const = 0;
    // Whether the answer now stays as it is until the provider calls the watcher given below, so the pet
    // may stop asking. A provider that cannot tell says no, and is asked at every refresh.
    virtual bool floatingPetContextIsStill() const { return false; }
    // The provider calls `changed` (on the main thread, from its event loop) whenever an answer it called
    // still may have changed. A later watcher replaces the earlier one.
    virtual void watchFloatingPetContext(std::function<void()> changed) { (void)changed; }
};

} // namespace wexora

#pragma once

#include "engine/SoftenLevel.h"

#include <functional>

namespace wexora {

// What the pet's menu does for one chat. Every closure starts as a no-op, so one left unset is safe to call.
struct WexoraPetActions {
    std::function<void()> protect = [] {};
    std::function<void()> unprotect = [] {};
    std::function<void()> pause = [] {};
    std::function<void()> resume = [] {};
    std::function<void(SoftenLevel)> setLevel = [](SoftenLevel) {};
    std::function<void(bool)> setCoolCheck = [](bool) {};
    std::function<void(bool)> setPresentationPause = [](bool) {};
    std::function<void()> returnToShield = [] {}; // nothing to return to for native chats
    std::function<void()> openApp = [] {};
    std::function<void()> manageChats = [] {};
    std::function<void()> openCounter = [] {};
    std::function<void(bool)> setSpeaks = [](bool) {};
    std::function<void()> closePet = [] {};
    std::function<void(bool)> setFloatingPetEnabled = [](bool) {};
};

} // namespace wexora

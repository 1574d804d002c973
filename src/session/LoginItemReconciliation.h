#pragma once

#include <QString>

#include <expected>

namespace wexora {

class LoginItemService;

// What start-up does to the desktop's login item so that it matches the stored choice.
enum class LoginItemStep { keep, add, remove };

// An entry is written only when the choice is on and none is there, removed only when the choice is off and
// one is there; a binary that may not be a login item touches nothing.
LoginItemStep loginItemStep(bool launchAtLogin, bool entryPresent, bool allowed);

// Brings `item` in line with `launchAtLogin`. The error is the reason shown after "开机启动设置失败：".
std::expected<LoginItemStep, QString> reconcileLoginItem(bool launchAtLogin, bool allowed, LoginItemService& item);

} // namespace wexora

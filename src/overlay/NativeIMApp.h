#pragma once

#include "base/ChatSource.h"
#include "base/EnumNames.h"
#include "platform/Workspace.h"

#include <QtCore/QString>

#include <optional>

namespace wexora {

// The native chat clients the overlay and the send guard shield, in the order every search tries them
// (WeCom before DingTalk). Stored and logged by case name; fromString<NativeIMApp> gives none for any
// other text.
enum class NativeIMApp { wecom, dingtalk };

constexpr std::u16string_view caseName(NativeIMApp value)
{
    switch (value) {
    case NativeIMApp::wecom:
        return u"wecom";
    case NativeIMApp::dingtalk:
        return u"dingtalk";
    }
    return {};
}

// The client's bundle identifier, as the workspace lists running applications by.
QString bundleIdentifier(NativeIMApp app);
// The chat source its protected chats are stored under.
ChatSource chatSource(NativeIMApp app);
// The client's name as the interface shows it ("企业微信", "钉钉").
QString displayName(NativeIMApp app);
// The first running application with the client's bundle identifier that has not terminated; asked
// afresh on every call.
std::optional<RunningApplication> runningApplication(NativeIMApp app, const Workspace& workspace);

} // namespace wexora

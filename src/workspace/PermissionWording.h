#pragma once

#include "base/ChatSource.h"

#include <QtCore/QString>

namespace wexora {

// The permission sheets' texts for this desktop. Where the product names the Mac's settings, the one table
// below says instead what Linux needs: the desktop's accessibility switched on and the chat client started
// with its accessibility bridge.
namespace permission_wording {

QString displayName(ChatSource source);
// "为企业微信开启辅助功能".
QString title(ChatSource source);
QString settingsPath();
QString explanation();
QString hint(ChatSource source);
QString deniedTitle();
QString deniedText();
QString rowCaption();
QString waitingToast();
// "权限已开启。去企业微信里选一条消息。"
QString grantedToast(ChatSource source);

} // namespace permission_wording

} // namespace wexora

#pragma once

#include <QtCore/QString>

namespace wexora {

// The page script injected into the Feishu web client (compiled in as a resource): it defines
// window.__feishuTransport in the isolated script world.
const QString& feishuTransportScript();

} // namespace wexora

#include "chatapps/FeishuJSBridgeError.h"

namespace wexora {

QString description(FeishuJSBridgeError value)
{
    switch (value) {
    case FeishuJSBridgeError::transportMissing:
        return QStringLiteral("window.__feishuTransport 未注入");
    case FeishuJSBridgeError::badPayload:
        return QStringLiteral("JS 返回值无法解码");
    case FeishuJSBridgeError::timeout:
        return QStringLiteral("JS 调用超时");
    }
    return {};
}

} // namespace wexora

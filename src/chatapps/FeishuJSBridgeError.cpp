#include "chatapps/FeishuJSBridgeError.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 3> kNames{u"transportMissing", u"badPayload", u"timeout"};
} // namespace

QString toString(FeishuJSBridgeError value)
{
    return enumName(kNames, value);
}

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

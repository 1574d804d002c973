#pragma once

#include "base/EnumNames.h"

namespace wexora {

// Why a call into the injected transport script gave no usable answer.
enum class FeishuJSBridgeError { transportMissing, badPayload, timeout };

constexpr std::u16string_view caseName(FeishuJSBridgeError value)
{
    switch (value) {
    case FeishuJSBridgeError::transportMissing:
        return u"transportMissing";
    case FeishuJSBridgeError::badPayload:
        return u"badPayload";
    case FeishuJSBridgeError::timeout:
        return u"timeout";
    }
    return {};
}

// The user-facing description of each failure.
QString description(FeishuJSBridgeError value);

} // namespace wexora

#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

namespace wexora {

// Why a call into the injected transport script gave no usable answer.
enum class FeishuJSBridgeError { transportMissing, badPayload, timeout };

QString toString(FeishuJSBridgeError value);
// The user-facing description of each failure.
QString description(FeishuJSBridgeError value);

inline size_t qHash(FeishuJSBridgeError value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora

#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace wexora {

class HardwareId;

// What the backend is told identifies this machine at sign-in: the SHA-256 (lowercase hex, 64 characters)
// of a fixed prefix and the machine's UUID. Stable across runs; a machine without a readable UUID gets a
// random UUID instead, so a different identifier each call.
QString deviceIdentifier(const HardwareId& hardware);
// Each byte as two lowercase hexadecimal digits.
QString sha256Hex(const QByteArray& digest);
// The host's name as the user sees it, or "Mac" when the host reports none.
QString deviceName();

} // namespace wexora

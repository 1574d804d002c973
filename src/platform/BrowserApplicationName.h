#pragma once

#include <QtCore/QString>

namespace wexora {

// What the embedded browsers (login window, chat web client) append to the engine's user agent so web
// servers serve their ordinary desktop pages: "Version/<browser version> Safari/605.1.15". The browser
// version follows the macOS major version (26 and above: "<major>.0"; 15: "18.5"; 14: "17.6"); every
// other system takes "16.6".
QString browserApplicationName(int macOSMajorVersion);
// For this system, computed once per process; a system other than macOS passes 0.
const QString& browserApplicationName();

} // namespace wexora

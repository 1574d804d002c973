#pragma once

#include <QtCore/QString>

namespace wexora {

// What the login window appends to the browser engine's user agent so identity providers serve their
// ordinary desktop pages: "Version/<browser version> Safari/605.1.15". The browser version follows the
// desktop system's major version where that system names one (26 and above: "<major>.0"; 15: "18.5";
// 14: "17.6"); everywhere else it is "16.6". Computed once per process.
QString browserApplicationName();
// The same rule for a given major system version (0 when there is none), for tests.
QString browserApplicationName(int systemMajorVersion);

} // namespace wexora

#pragma once

#include <QtCore/QString>

namespace wexora {

// The application name appended to the embedded browsers' user agent, so the web client sees a browser
// it supports: "Version/<v> Safari/605.1.15", the version chosen by the macOS major version.
QString browserApplicationName(int macOSMajorVersion);
// For this system, computed once per process; other systems than macOS take the fallback version.
const QString& browserApplicationName();

} // namespace wexora

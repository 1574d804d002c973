#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

namespace wexora {

class AppInfo;

// The running version as the information list gives it: the short version when it is a string (even an
// empty one), "0" otherwise.
QString currentAppVersion(const AppInfo& info);
// Dotted components; empty pieces are dropped and a piece that is not a signed 64-bit integer counts as 0.
QList<qint64> versionComponents(const QString& version);
// Whether a is a lower version than b, comparing component by component with missing ones as 0.
bool isOlderVersion(const QString& a, const QString& b);

} // namespace wexora

#include "platform/AppPaths.h"

#include <QDir>
#include <QtGlobal>

namespace wexora {

namespace {

const QString kAppFolder = QStringLiteral("Quendlewarrow");

// The XDG base-directory rules: a variable that is unset, empty or not an absolute path is ignored.
// HOME must be absolute as well, so a relative value never resolves against the working folder.
QString baseFolder(const char* variable, const QString& defaultUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (value.startsWith(u'/')) {
        return value;
    }
    const QString home = qEnvironmentVariable("HOME");
    if (home.startsWith(u'/')) {
        return home + u'/' + defaultUnderHome;
    }
    return {};
}

QString appFolder(const char* variable, const QString& defaultUnderHome, const QString& suffix = {})
{
    const QString base = baseFolder(variable, defaultUnderHome);
    if (base.isEmpty()) {
        return {};
    }
    return QDir::cleanPath(base + u'/' + kAppFolder + suffix);
}

} // namespace

QString XdgAppPaths::applicationSupport() const
{
    return appFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString XdgAppPaths::logs() const
{
    return appFolder("XDG_STATE_HOME", QStringLiteral(".local/state"), QStringLiteral("/logs"));
}

QString XdgAppPaths::preferences() const
{
    return appFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

} // namespace wexora

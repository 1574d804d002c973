#include "account/BrowserApplicationName.h"

namespace wexora {

QString browserApplicationName(int systemMajorVersion)
{
    QString version;
    if (systemMajorVersion >= 26)
        version = QString::number(systemMajorVersion) + QStringLiteral(".0");
    else if (systemMajorVersion == 15)
        version = QStringLiteral("18.5");
    else if (systemMajorVersion == 14)
        version = QStringLiteral("17.6");
    else
        version = QStringLiteral("16.6");
    return QStringLiteral("Version/%1 Safari/605.1.15").arg(version);
}

QString browserApplicationName()
{
    // This desktop has no macOS version to follow: the rule's "otherwise" applies.
    static const QString name = browserApplicationName(0);
    return name;
}

} // namespace wexora

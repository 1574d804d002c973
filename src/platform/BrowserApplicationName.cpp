#include "platform/BrowserApplicationName.h"

#include <QtCore/QOperatingSystemVersion>

namespace wexora {

QString browserApplicationName(int macOSMajorVersion)
{
    QString version;
    if (macOSMajorVersion >= 26)
        version = QString::number(macOSMajorVersion) + QStringLiteral(".0");
    else if (macOSMajorVersion == 15)
        version = QStringLiteral("18.5");
    else if (macOSMajorVersion == 14)
        version = QStringLiteral("17.6");
    else
        version = QStringLiteral("16.6");
    return QStringLiteral("Version/") + version + QStringLiteral(" Safari/605.1.15");
}

const QString& browserApplicationName()
{
    static const QString name = [] {
        const auto current = QOperatingSystemVersion::current();
        return browserApplicationName(current.type() == QOperatingSystemVersion::MacOS ? current.majorVersion() : 0);
    }();
    return name;
}

} // namespace wexora

#include "platform/XdgAutostartLoginItem.h"

#include "platform/FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace wexora {

namespace {

// Desktop-entry values escape backslashes and line breaks; Exec arguments are quoted as a whole.
QString escapeValue(QString value)
{
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    value.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    value.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return value;
}

QString quoteExec(const QString& path)
{
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // The field code escape: a literal percent sign is written twice.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString applicationId, QString executable, QString displayName,
                                             QString configHome)
    : m_applicationId(std::move(applicationId)),
      m_executable(std::move(executable)),
      m_displayName(std::move(displayName)),
      m_configHome(std::move(configHome))
{
    if (m_configHome.isEmpty()) {
        const QString fromEnvironment = qEnvironmentVariable("XDG_CONFIG_HOME");
        m_configHome =
            QDir::isAbsolutePath(fromEnvironment) ? fromEnvironment : QDir::homePath() + QStringLiteral("/.config");
    }
}

QString XdgAutostartLoginItem::entryPath() const
{
    return m_configHome + QStringLiteral("/autostart/") + m_applicationId + QStringLiteral(".desktop");
}

QByteArray XdgAutostartLoginItem::entryText() const
{
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QStringLiteral("Name=") + escapeValue(m_displayName) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + escapeValue(quoteExec(m_executable)) + QLatin1Char('\n');
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

std::expected<void, QString> XdgAutostartLoginItem::registerItem()
{
    const QString path = entryPath();
    if (const auto made = files::makePrivateFolder(QFileInfo(path).absolutePath()); !made)
        return std::unexpected(made.error().toString());
    // Replaced whole through a synced temporary beside it: a reader never sees half an entry.
    if (const auto written = files::replaceFile(path, entryText(), 0644); !written)
        return std::unexpected(written.error().toString());
    return {};
}

std::expected<void, QString> XdgAutostartLoginItem::unregisterItem()
{
    QFile file(entryPath());
    if (!file.exists())
        return {};
    if (!file.remove())
        return std::unexpected(file.errorString());
    return {};
}

bool XdgAutostartLoginItem::isRegistered() const
{
    return QFileInfo::exists(entryPath());
}

bool XdgAutostartLoginItem::isInstalledBinary(const QString& executable, const QString& home)
{
    const QString path = QDir::cleanPath(executable);
    if (!QDir::isAbsolutePath(path))
        return false;
    static const QStringList systemPrefixes{QStringLiteral("/usr/"), QStringLiteral("/opt/")};
    for (const QString& prefix : systemPrefixes) {
        if (path.startsWith(prefix))
            return true;
    }
    const QString cleanHome = QDir::cleanPath(home);
    return !cleanHome.isEmpty() && cleanHome != QStringLiteral("/") &&
           path.startsWith(cleanHome + QStringLiteral("/.local/"));
}

} // namespace wexora

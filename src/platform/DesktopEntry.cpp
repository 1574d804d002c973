#include "platform/DesktopEntry.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace wexora::desktopentry {

namespace {

// The escapes every string value may carry; any other backslash is left for the Exec quoting rules.
QString unescapeString(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            result.append(QLatin1Char(' '));
            break;
        case 'n':
            result.append(QLatin1Char('\n'));
            break;
        case 't':
            result.append(QLatin1Char('\t'));
            break;
        case 'r':
            result.append(QLatin1Char('\r'));
            break;
        case '\\':
            result.append(QLatin1Char('\\'));
            break;
        default:
            result.append(c);
            result.append(next);
        }
    }
    return result;
}

bool isLaunchable(const DesktopEntry& entry)
{
    return !entry.hidden && entry.type == QLatin1String("Application") && !entry.exec.isEmpty();
}

} // namespace

std::optional<DesktopEntry> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    DesktopEntry entry;
    entry.path = path;
    bool inGroup = false;
    bool found = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            found = found || inGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inGroup || equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Type")) {
            entry.type = value;
        } else if (key == QLatin1String("Exec")) {
            entry.exec = unescapeString(value);
        } else if (key == QLatin1String("StartupWMClass")) {
            entry.startupWmClass = unescapeString(value);
        } else if (key == QLatin1String("Hidden")) {
            entry.hidden = value == QLatin1String("true");
        }
    }
    return found ? std::optional(entry) : std::nullopt;
}

std::optional<QStringList> execArguments(const QString& exec)
{
    static const QString kFieldCodes = QStringLiteral("fFuUdDnNickvm");
    static const QString kQuotedEscapes = QStringLiteral("\"`$\\");
    QStringList arguments;
    QString current;
    bool hadQuotes = false; // "" is an argument of its own, empty
    bool quoted = false;
    const auto endArgument = [&] {
        if (!current.isEmpty() || hadQuotes) {
            arguments.append(current);
        }
        current.clear();
        hadQuotes = false;
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == QLatin1Char('%')) {
            if (i + 1 == exec.size()) {
                return std::nullopt;
            }
            const QChar code = exec[++i];
            if (code == QLatin1Char('%')) {
                current.append(code);
            } else if (!kFieldCodes.contains(code)) {
                return std::nullopt;
            }
        } else if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() && kQuotedEscapes.contains(exec[i + 1])) {
                current.append(exec[++i]);
            } else {
                current.append(c);
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            endArgument();
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            hadQuotes = true;
        } else {
            current.append(c);
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    endArgument();
    if (arguments.isEmpty() || arguments.first().isEmpty()) {
        return std::nullopt;
    }
    return arguments;
}

std::optional<QString> find(const QStringList& names, const QStringList& folders)
{
    const auto named = [&](const QString& text) {
        return !text.isEmpty() && names.contains(text, Qt::CaseInsensitive);
    };
    for (const QString& folder : folders) {
        QStringList paths;
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            paths.append(it.next());
        }
        paths.sort(); // the same entry wins on every run
        for (const QString& path : paths) {
            const QString fileName = QFileInfo(path).completeBaseName();
            const auto entry = read(path);
            if (entry && isLaunchable(*entry) && (named(entry->startupWmClass) || named(fileName))) {
                return path;
            }
        }
    }
    return std::nullopt;
}

QStringList applicationFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

} // namespace wexora::desktopentry

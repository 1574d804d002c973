#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace wexora::desktopentry {

// An application's desktop entry (freedesktop.org Desktop Entry files): the keys a launch needs.
struct DesktopEntry {
    QString path;
    QString type;
    QString exec; // string escapes already undone
    QString startupWmClass;
    bool hidden = false; // the entry was deleted by the user or an administrator
};

// The [Desktop Entry] group of a file; none when it cannot be read or has no such group.
std::optional<DesktopEntry> read(const QString& path);

// The command line of an Exec value split into program and arguments as the entry quotes it, with the field
// codes (%f, %U, %i…) removed and "%%" kept as "%". Nothing is handed to a shell, so ";", "$(…)" and the
// like stay literal characters. None when the line is malformed (an open quote, an unknown field code) or
// empty.
std::optional<QStringList> execArguments(const QString& exec);

// The first launchable application entry in `folders` (searched in order, subfolders included) whose
// StartupWMClass or file name (without ".desktop") equals one of `names`, ignoring case.
std::optional<QString> find(const QStringList& names, const QStringList& folders);

// The applications/ folders of the XDG data folders, the user's first.
QStringList applicationFolders();

} // namespace wexora::desktopentry

#pragma once

#include "support/RunTask.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <chrono>

namespace wexora {

// The browser engine writes a profile's last files on its own threads after the profile is gone; a
// temporary folder can only be removed once that has ended. Waits until the folder's listing (names and
// sizes) has stayed the same for three looks 0.1 s apart, ten seconds at most.
inline void waitForQuietFolder(const QString& path)
{
    auto snapshot = [&] {
        QStringList entries;
        QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            entries.append(it.filePath() + QLatin1Char(':') + QString::number(it.fileInfo().size()));
        }
        entries.sort();
        return entries;
    };
    QStringList last = snapshot();
    int quiet = 0;
    QTimer tick;
    tick.start(std::chrono::milliseconds(100));
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const QStringList now = snapshot();
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    });
    (void)waitUntil([&] { return quiet >= 3; }, std::chrono::seconds(10));
}

} // namespace wexora

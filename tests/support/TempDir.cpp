#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace wexora {

TempDir::TempDir() : m_dir(QDir::tempPath() + QStringLiteral("/wexora-test-XXXXXX"))
{
    if (!m_dir.isValid()) {
        ADD_FAILURE() << "TempDir: could not create a temporary folder: " << m_dir.errorString().toStdString();
    }
}

bool TempDir::isValid() const
{
    return m_dir.isValid();
}

QString TempDir::path() const
{
    return m_dir.path();
}

QString TempDir::filePath(const QString& relative) const
{
    const QString root = QDir::cleanPath(m_dir.path());
    const QString joined = QDir::cleanPath(root + QLatin1Char('/') + relative);
    if (QDir::isAbsolutePath(relative) || (joined != root && !joined.startsWith(root + QLatin1Char('/')))) {
        ADD_FAILURE() << "TempDir: path escapes the temporary folder: " << relative.toStdString();
        return {};
    }
    return joined;
}

bool TempDir::write(const QString& relative, const QByteArray& contents) const
{
    const QString target = filePath(relative);
    if (target.isEmpty()) {
        return false;
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        ADD_FAILURE() << "TempDir: could not create the folder for " << relative.toStdString();
        return false;
    }
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size()) {
        ADD_FAILURE() << "TempDir: could not write " << relative.toStdString() << ": "
                      << file.errorString().toStdString();
        return false;
    }
    return true;
}

std::optional<QByteArray> TempDir::read(const QString& relative) const
{
    const QString target = filePath(relative);
    if (target.isEmpty()) {
        return std::nullopt;
    }
    QFile file(target);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

bool TempDir::exists(const QString& relative) const
{
    const QString target = filePath(relative);
    return !target.isEmpty() && QFileInfo::exists(target);
}

bool TempDir::makeDir(const QString& relative) const
{
    const QString target = filePath(relative);
    return !target.isEmpty() && QDir().mkpath(target);
}

QStringList TempDir::entries(const QString& relative) const
{
    const QString target = relative.isEmpty() ? m_dir.path() : filePath(relative);
    if (target.isEmpty()) {
        return {};
    }
    return QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace wexora

#include "platform/WebDataFolders.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QUuid>

namespace wexora {

namespace {

const QString kWebDataCurrentFile = QStringLiteral("current");
const QString kWebDataFolderPrefix = QStringLiteral("profile-");

bool isProfileFolderName(const QString& name)
{
    // Only names this store makes, so nothing read from "current" can point outside the root.
    return name.startsWith(kWebDataFolderPrefix) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1String("..")) && name.size() > kWebDataFolderPrefix.size();
}

QString newProfileFolderName()
{
    return kWebDataFolderPrefix + QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

WebDataFolders::WebDataFolders(QString root) : m_root(std::move(root))
{
    QDir().mkpath(m_root);
    QFile current(m_root + QLatin1Char('/') + kWebDataCurrentFile);
    if (current.open(QIODevice::ReadOnly))
        m_folderName = QString::fromUtf8(current.readAll()).trimmed();
    if (!isProfileFolderName(m_folderName)) {
        m_folderName = newProfileFolderName();
        recordCurrent(m_folderName);
    }
    deleteStaleFolders();
}

QString WebDataFolders::profileFolder() const
{
    return m_root + QLatin1Char('/') + m_folderName;
}

QString WebDataFolders::startNewFolder()
{
    m_folderName = newProfileFolderName();
    recordCurrent(m_folderName);
    return m_folderName;
}

void WebDataFolders::recordCurrent(const QString& folderName) const
{
    QSaveFile file(m_root + QLatin1Char('/') + kWebDataCurrentFile);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(folderName.toUtf8());
        file.commit();
    }
}

void WebDataFolders::deleteStaleFolders() const
{
    const QDir root(m_root);
    const QStringList names =
        root.entryList({kWebDataFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : names) {
        if (name != m_folderName)
            QDir(root.filePath(name)).removeRecursively();
    }
}

} // namespace wexora

#include "platform/XdgAutostartLoginItem.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace wexora {
namespace {

TEST(XdgAutostartLoginItem, RegisteringWritesTheAutostartEntryAndUnregisteringRemovesIt)
{
    TempDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    XdgAutostartLoginItem item(QStringLiteral("app.wexora.Wexora"), QStringLiteral("/opt/wexora 1/bin/wexora"),
                               QStringLiteral("Wexora"), config);
    EXPECT_EQ(item.entryPath(), config + QStringLiteral("/autostart/app.wexora.Wexora.desktop"));
    EXPECT_TRUE(item.unregisterItem()) << "an entry already absent is no failure";
    ASSERT_TRUE(item.registerItem());
    QFile file(item.entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/wexora 1/bin/wexora\"\n")) << text.toStdString();
    file.close();
    EXPECT_EQ(QDir(config + QStringLiteral("/autostart")).entryList(QDir::Files).size(), 1) << "no temporary left";
    ASSERT_TRUE(item.registerItem()) << "registering again replaces the entry";
    ASSERT_TRUE(item.unregisterItem());
    EXPECT_FALSE(QFile::exists(item.entryPath()));
}

TEST(XdgAutostartLoginItem, AFolderThatCannotBeMadeIsAFailureWithItsReason)
{
    TempDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    QFile blocker(config);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    XdgAutostartLoginItem item(QStringLiteral("app.wexora.Wexora"), QStringLiteral("/usr/bin/wexora"),
                               QStringLiteral("Wexora"), config);
    const auto result = item.registerItem();
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().isEmpty());
}

TEST(XdgAutostartLoginItem, OnlyInstalledBinariesMayStartAtLogin)
{
    const QString home = QStringLiteral("/home/ann");
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("/usr/bin/wexora"), true},
        {QStringLiteral("/usr/local/bin/wexora"), true},
        {QStringLiteral("/opt/wexora/bin/wexora"), true},
        {QStringLiteral("/home/ann/.local/bin/wexora"), true},
        {QStringLiteral("/home/ann/src/wexora/build/src/app/wexora"), false},
        {QStringLiteral("/home/ann/.local/../src/wexora"), false},
        {QStringLiteral("/tmp/wexora"), false},
        {QStringLiteral("wexora"), false},
    };
    for (const auto& [path, installed] : cases)
        EXPECT_EQ(XdgAutostartLoginItem::isInstalledBinary(path, home), installed) << path.toStdString();
}

} // namespace
} // namespace wexora

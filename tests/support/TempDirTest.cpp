#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace wexora {
namespace {

TEST(TempDirTest, WritesAndReadsNestedFiles)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(dir.path().startsWith(QDir::tempPath()));
    ASSERT_TRUE(dir.write(QStringLiteral("a/b/c.json"), "{\"x\":1}"));
    EXPECT_EQ(dir.read(QStringLiteral("a/b/c.json")), std::optional<QByteArray>("{\"x\":1}"));
    EXPECT_TRUE(dir.exists(QStringLiteral("a/b")));
    EXPECT_EQ(dir.entries(QStringLiteral("a/b")), QStringList{QStringLiteral("c.json")});
    EXPECT_EQ(dir.filePath(QStringLiteral("a/b/c.json")), dir.path() + QStringLiteral("/a/b/c.json"));

    // Rewriting replaces the whole file, not just its start.
    ASSERT_TRUE(dir.write(QStringLiteral("a/b/c.json"), "{}"));
    EXPECT_EQ(dir.read(QStringLiteral("a/b/c.json")), std::optional<QByteArray>("{}"));
}

TEST(TempDirTest, MissingFileReadsAsNothing)
{
    TempDir dir;
    EXPECT_EQ(dir.read(QStringLiteral("absent.txt")), std::nullopt);
    EXPECT_FALSE(dir.exists(QStringLiteral("absent.txt")));
}

TEST(TempDirTest, RemovedWithItsContentsAtScopeEnd)
{
    QString path;
    {
        TempDir dir;
        ASSERT_TRUE(dir.write(QStringLiteral("sub/file.txt"), "data"));
        path = dir.path();
        ASSERT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(TempDirTest, EachFolderIsFresh)
{
    TempDir first;
    TempDir second;
    EXPECT_NE(first.path(), second.path());
    EXPECT_TRUE(second.entries().isEmpty());
}

TEST(TempDirTest, RefusesPathsOutsideTheFolder)
{
    TempDir outer;
    TempDir dir;
    const QString escape = QStringLiteral("../") + QFileInfo(outer.path()).fileName() + QStringLiteral("/x.txt");
    for (const QString& bad : {escape, outer.path() + QStringLiteral("/y.txt"), QStringLiteral("a/../../z.txt")}) {
        SCOPED_TRACE(bad.toStdString());
        bool written = true;
        EXPECT_NONFATAL_FAILURE(written = dir.write(bad, "x"), "escapes the temporary folder");
        EXPECT_FALSE(written);
    }
    EXPECT_TRUE(outer.entries().isEmpty());
    // Going down and back up inside the folder is fine.
    EXPECT_TRUE(dir.write(QStringLiteral("a/../inside.txt"), "ok"));
    EXPECT_TRUE(dir.exists(QStringLiteral("inside.txt")));
}

} // namespace
} // namespace wexora

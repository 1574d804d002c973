#include "windows/ReportFigures.h"
#include "windows/ReportImage.h"

#include "support/TempDir.h"
#include "support/Utf8.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace wexora {
namespace {

StatsStore::Day reportFiguresDay(QMap<QString, qint64> chats, QMap<int, qint64> hours, qint64 rants = 0,
                                 qint64 peeks = 0)
{
    StatsStore::Day day;
    day.day = QStringLiteral("2026-12-17");
    day.thornsByChat = std::move(chats);
    day.thornsByHour = std::move(hours);
    day.rantsSent = rants;
    day.peeks = peeks;
    return day;
}

TEST(ReportFiguresTest, TilesTable)
{
    const struct {
        const char* name;
        StatsStore::Day day;
        bool anonymized;
        QList<ReportTile> tiles;
        QString hero;
    } cases[] = {
        {"empty day",
         reportFiguresDay({}, {}),
         true,
         {{q(u"回击"), q(u"0 次"), q(u"今天没开火")},
          {q(u"最多处的"), q(u"—"), QString()},
          {q(u"最密集的时段"), q(u"—"), QString()},
          {q(u"擦开看原文"), q(u"0 次"), q(u"一眼没看")}},
         q(u"0 处冲击，全部挡在罩外")},
        {"hour 0 and a group name shown",
         reportFiguresDay({{q(u"产品群"), 5}, {q(u"王总"), 2}}, {{0, 4}, {23, 3}}, 2, 1),
         false,
         {{q(u"回击"), q(u"2 次"), q(u"全部守住红线")},
          {q(u"最多处的"), q(u"产品群"), q(u"5 处")},
          {q(u"最密集的时段"), q(u"0:00–1:00"), QString()},
          {q(u"擦开看原文"), q(u"1 次"), q(u"看过，也就放下了")}},
         q(u"7 处冲击，全部挡在罩外")},
        {"a group name anonymised",
         reportFiguresDay({{q(u"产品群"), 5}}, {{14, 5}}),
         true,
         {{q(u"回击"), q(u"0 次"), q(u"今天没开火")},
          {q(u"最多处的"), q(u"某个群"), q(u"5 处")},
          {q(u"最密集的时段"), q(u"14:00–15:00"), QString()},
          {q(u"擦开看原文"), q(u"0 次"), q(u"一眼没看")}},
         q(u"5 处冲击，全部挡在罩外")},
        {"a person anonymised, hour 23",
         reportFiguresDay({{q(u"王总"), 3}}, {{23, 3}}),
         true,
         {{q(u"回击"), q(u"0 次"), q(u"今天没开火")},
          {q(u"最多处的"), q(u"某位领导"), q(u"3 处")},
          {q(u"最密集的时段"), q(u"23:00–24:00"), QString()},
          {q(u"擦开看原文"), q(u"0 次"), q(u"一眼没看")}},
         q(u"3 处冲击，全部挡在罩外")},
        // Damaged counts (zero, negative, an hour out of range) never name a chat or an hour.
        {"damaged counts",
         reportFiguresDay({{q(u"王总"), 0}, {q(u"李四"), -4}, {q(u"老张"), -1}}, {{24, 9}, {-1, 9}, {3, 0}}, -2, -7),
         true,
         {{q(u"回击"), q(u"0 次"), q(u"今天没开火")},
          {q(u"最多处的"), q(u"—"), QString()},
          {q(u"最密集的时段"), q(u"—"), QString()},
          {q(u"擦开看原文"), q(u"0 次"), q(u"一眼没看")}},
         q(u"0 处冲击，全部挡在罩外")},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const QList<ReportTile> tiles = report::statTiles(item.day, item.anonymized);
        ASSERT_EQ(tiles.size(), item.tiles.size());
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            EXPECT_EQ(u8(tiles[i].title), u8(item.tiles[i].title));
            EXPECT_EQ(u8(tiles[i].value), u8(item.tiles[i].value));
            EXPECT_EQ(u8(tiles[i].caption), u8(item.tiles[i].caption));
        }
        EXPECT_EQ(u8(report::heroLine(report::totalThorns(item.day))), u8(item.hero));
    }
}

TEST(ReportFiguresTest, ATieShowsOneOfTheChatsWithTheCount)
{
    const auto busiest = report::busiestChat(
        reportFiguresDay({{QStringLiteral("A"), 4}, {QStringLiteral("B"), 4}, {QStringLiteral("C"), 1}}, {}));
    ASSERT_TRUE(busiest.has_value());
    EXPECT_TRUE(busiest->chat == QStringLiteral("A") || busiest->chat == QStringLiteral("B"));
    EXPECT_EQ(busiest->count, 4);
}

TEST(ReportFiguresTest, TheImageIsNamedAfterTheReportTitle)
{
    EXPECT_EQ(u8(report::imageFileName()), u8(q(u"今日护罩报告.png")));
}

TEST(ReportFiguresTest, AWrittenImageIsReportedByItsFileName)
{
    TempDir dir;
    const QString path = QDir(dir.path()).filePath(report::imageFileName());
    const QByteArray bytes("\x89PNG\r\n\x1a\nrest", 12);
    EXPECT_EQ(u8(report::writeImage(bytes, path)), u8(q(u"已保存：今日护罩报告.png")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
}

// Targets that cannot be written: a folder the user may not write to (not for root, who may), and a folder
// that is in fact a file.
TEST(ReportFiguresTest, AFailedWriteSaysWhyAndKeepsTheOldFile)
{
    TempDir dir;
    const QString readOnly = QDir(dir.path()).filePath(QStringLiteral("readonly"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    const QString fileAsFolder = QDir(dir.path()).filePath(QStringLiteral("file"));
    {
        QFile file(fileAsFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList folders{fileAsFolder};
    if (::geteuid() != 0)
        folders.append(readOnly);
    for (const QString& folder : folders) {
        SCOPED_TRACE(u8(folder));
        const QString path = QDir(folder).filePath(report::imageFileName());
        if (folder == readOnly) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        ::chmod(QFile::encodeName(readOnly).constData(), 0500);
        const QString message = report::writeImage(QByteArray("new"), path);
        ::chmod(QFile::encodeName(readOnly).constData(), 0700);
        EXPECT_TRUE(message.startsWith(report::kFailedPrefix)) << u8(message);
        EXPECT_GT(message.size(), report::kFailedPrefix.size()) << "the reason is missing";
        if (folder == readOnly) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), QByteArray("old"));
        }
    }
}

} // namespace
} // namespace wexora

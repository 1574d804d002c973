#include "windows/ReportView.h"

#include "ChatsReportRender.h"
#include "design/AgencyPalette.h"
#include "design/AgencyThemed.h"
#include "design/StyledButton.h"
#include "doubles/ManualClock.h"
#include "doubles/MemoryPreferences.h"
#include "pet/WexoraPetMenu.h"
#include "stores/InMemorySecretStore.h"
#include "stores/ShieldStore.h"
#include "stores/StatsStore.h"
#include "support/TempDir.h"
#include "support/Utf8.h"
#include "windows/ReportCard.h"
#include "windows/ReportFigures.h"
#include "windows/ReportImage.h"

#include <QtCore/QFile>
#include <QtTest/QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace wexora {
namespace {

class ReportViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_view = new ReportView(m_store.stats(), m_store, [this](const QString& suggested, auto chosen) {
            m_suggested = suggested;
            if (m_target)
                chosen(*m_target);
        });
        m_themed = std::make_unique<AgencyThemed>(AgencyAppearance::light, m_view);
        m_themed->resize(620, 860);
        m_themed->show();
        QCoreApplication::sendPostedEvents();
    }

    // Today: "产品群" is the busiest chat.
    void recordDay()
    {
        StatsStore& stats = m_store.stats();
        stats.recordThorn(q(u"产品群"), 5, QStringLiteral("m1"));
        stats.recordThorn(q(u"王总"), 2, QStringLiteral("m2"));
        stats.recordRantSent();
        stats.recordPeek();
        stats.recordPeek();
    }

    QImage savedImage()
    {
        EXPECT_TRUE(m_target.has_value());
        return QImage(m_target.value_or(QString()), "PNG");
    }

    void setAnonymized(bool on)
    {
        m_store.updateSettings([on](ShieldSettings& settings) { settings.shareAnonymized = on; });
    }

    ManualClock m_clock{QDateTime::fromString(QStringLiteral("2026-12-17T06:00:00Z"), Qt::ISODate)};
    MemoryPreferences m_preferences;
    ShieldStore m_store{m_preferences, std::make_shared<InMemorySecretStore>(),
                        QSet<ChatSource>{ChatSource::wecom, ChatSource::dingtalk},
                        ShieldStore::Environment{.clock = &m_clock}};
    TempDir m_dir;
    std::optional<QString> m_target;
    QString m_suggested;
    ReportView* m_view = nullptr;
    std::unique_ptr<AgencyThemed> m_themed;
};

TEST_F(ReportViewFixture, TheWindowShowsTodayWithTheRealNameAndFollowsNewFigures)
{
    EXPECT_EQ(m_view->card()->day().totalThorns(), 0);
    recordDay();
    EXPECT_EQ(m_view->card()->day(), m_store.stats().today());
    ASSERT_TRUE(m_store.settings().shareAnonymized);
    EXPECT_FALSE(m_view->card()->anonymized());
    const QList<ReportTile> shown = report::statTiles(m_view->card()->day(), m_view->card()->anonymized());
    EXPECT_EQ(u8(shown[1].value), u8(q(u"产品群")));
    EXPECT_EQ(u8(shown[1].caption), u8(q(u"5 处")));
}

TEST_F(ReportViewFixture, AWindowShownAgainTheNextDayStartsFromThatDay)
{
    recordDay();
    m_themed->hide();
    m_clock.advanceSeconds(24 * 3600);
    m_themed->show();
    EXPECT_EQ(m_view->card()->day().day, QStringLiteral("2026-12-18"));
    EXPECT_EQ(m_view->card()->day().totalThorns(), 0);
}

TEST_F(ReportViewFixture, TheSwitchWritesTheSettingAtOnceAndItsLabelFlips)
{
    EXPECT_TRUE(m_view->anonymizeSwitch()->isChecked());
    EXPECT_EQ(u8(m_view->anonymizeLabel()), u8(q(u"存图时人名会换成“某位领导”")));
    QTest::mouseClick(m_view->anonymizeSwitch(), Qt::LeftButton);
    EXPECT_FALSE(m_store.settings().shareAnonymized);
    EXPECT_EQ(u8(m_view->anonymizeLabel()), u8(q(u"存图时会显示真实人名")));
    // Saved, not only published.
    const ShieldStore reloaded(m_preferences, std::make_shared<InMemorySecretStore>(), {},
                               ShieldStore::Environment{.clock = &m_clock});
    EXPECT_FALSE(reloaded.settings().shareAnonymized);
    // A change made elsewhere shows too.
    setAnonymized(true);
    EXPECT_TRUE(m_view->anonymizeSwitch()->isChecked());
}

TEST_F(ReportViewFixture, TheSavedImageIs1216PixelsWideAndHidesTheBusiestChatWhileAnonymised)
{
    recordDay();
    m_target = QDir(m_dir.path()).filePath(report::imageFileName());
    QTest::mouseClick(m_view->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(m_suggested.endsWith(q(u"/今日护罩报告.png"))) << u8(m_suggested);
    ASSERT_TRUE(m_view->savedMessage().has_value());
    EXPECT_EQ(u8(*m_view->savedMessage()), u8(q(u"已保存：今日护罩报告.png")));

    const QImage anonymised = savedImage();
    ASSERT_FALSE(anonymised.isNull());
    EXPECT_EQ(anonymised.width(), 1216);
    const AgencyPalette& palette = AgencyPalette::light();
    // The file is exactly the anonymised card; the named one differs from it.
    const QImage expected = report::renderImage(m_store.stats().today(), true, palette);
    EXPECT_EQ(anonymised.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    const QImage named = report::renderImage(m_store.stats().today(), false, palette);
    EXPECT_NE(anonymised.convertToFormat(QImage::Format_ARGB32), named.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(anonymised.pixelColor(4, 4), palette.canvas);
    // The window still shows the real name.
    EXPECT_EQ(u8(report::statTiles(m_view->card()->day(), m_view->card()->anonymized())[1].value), u8(q(u"产品群")));

    // With the switch off the next image names the chat.
    setAnonymized(false);
    m_view->saveImage();
    EXPECT_EQ(savedImage().convertToFormat(QImage::Format_ARGB32), named.convertToFormat(QImage::Format_ARGB32));
}

TEST_F(ReportViewFixture, AFailedSaveSaysSoWithTheReason)
{
    // A read-only folder stops everyone but root; a folder that is a file stops root too.
    const QString folder = QDir(m_dir.path()).filePath(QStringLiteral("target"));
    if (::geteuid() == 0) {
        QFile file(folder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    } else {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
    }
    m_target = QDir(folder).filePath(report::imageFileName());
    m_view->saveImage();
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    ASSERT_TRUE(m_view->savedMessage().has_value());
    EXPECT_TRUE(m_view->savedMessage()->startsWith(q(u"保存失败："))) << u8(*m_view->savedMessage());
    EXPECT_GT(m_view->savedMessage()->size(), 5);
    EXPECT_FALSE(QFile::exists(*m_target));
    // A save that then works replaces the line.
    m_target = QDir(m_dir.path()).filePath(report::imageFileName());
    m_view->saveImage();
    EXPECT_EQ(u8(m_view->savedMessage().value_or(QString())), u8(q(u"已保存：今日护罩报告.png")));
}

TEST_F(ReportViewFixture, ACancelledSaveChangesNothing)
{
    m_view->saveImage();
    EXPECT_FALSE(m_view->savedMessage().has_value());
    EXPECT_FALSE(m_suggested.isEmpty());
}

// Today's record written by hand or damaged on disk: an hour out of range, negative counts, a zero count.
TEST(ReportViewDamagedTest, DamagedFiguresShowAsNothingRatherThanNonsense)
{
    ManualClock clock{QDateTime::fromString(QStringLiteral("2026-12-17T06:00:00Z"), Qt::ISODate)};
    MemoryPreferences preferences;
    preferences.setValue(
        StatsStore::preferenceKey(),
        QByteArray(R"({"2026-12-17":{"day":"2026-12-17","thornsByChat":{"王总":0,"产品群":-3},)"
                   R"("thornsByHour":{"99":4,"-1":2},"rantsSent":-1,"burned":0,"peeks":-5},"bad":7})"));
    ShieldStore store(preferences, std::make_shared<InMemorySecretStore>(), {},
                      ShieldStore::Environment{.clock = &clock});
    ReportView view(store.stats(), store, [](const QString&, auto) {});
    ASSERT_EQ(view.card()->day().day, QStringLiteral("2026-12-17"));
    const QList<ReportTile> tiles = report::statTiles(view.card()->day(), false);
    EXPECT_EQ(u8(tiles[0].value), u8(q(u"0 次")));
    EXPECT_EQ(u8(tiles[1].value), u8(report::kNone));
    EXPECT_EQ(u8(tiles[2].value), u8(report::kNone));
    EXPECT_EQ(u8(tiles[3].value), u8(q(u"0 次")));
    EXPECT_EQ(report::totalThorns(view.card()->day()), 0);
    EXPECT_EQ(report::renderImage(view.card()->day(), true, AgencyPalette::light()).width(), 1216);
}

class ReportRenderTest : public ReportViewFixture, public ::testing::WithParamInterface<AgencyAppearance> {};

TEST_P(ReportRenderTest, RendersTheWindowAndTheSavedImage)
{
    m_themed->setAppearance(GetParam());
    recordDay();
    m_store.stats().recordThorn(q(u"一个名字非常非常长的跨部门项目协调沟通群（二期）"), 9, QStringLiteral("m3"));
    m_target = QDir(m_dir.path()).filePath(report::imageFileName());
    m_view->saveImage();
    QCoreApplication::sendPostedEvents();
    const QString appearance = chatsReportAppearanceName(GetParam());
    const QImage window = chatsReportGrab(*m_themed);
    EXPECT_TRUE(window.save(chatsReportRenderPath(QStringLiteral("report-window-") + appearance)));
    const QImage saved = savedImage();
    EXPECT_EQ(saved.width(), 1216);
    EXPECT_EQ(saved.pixelColor(4, 4),
              GetParam() == AgencyAppearance::dark ? AgencyPalette::dark().canvas : AgencyPalette::light().canvas);
    EXPECT_TRUE(saved.save(chatsReportRenderPath(QStringLiteral("report-image-") + appearance)));
    // An empty day, as the first minutes of a day show it.
    const QImage empty = report::renderImage(
        StatsStore::Day{.day = QStringLiteral("2026-12-18")}, true,
        AgencyPalette::forScheme(GetParam() == AgencyAppearance::dark ? ColorScheme::dark : ColorScheme::light));
    EXPECT_EQ(empty.width(), 1216);
    EXPECT_TRUE(empty.save(chatsReportRenderPath(QStringLiteral("report-image-empty-") + appearance)));
}

INSTANTIATE_TEST_SUITE_P(Appearances, ReportRenderTest,
                         ::testing::Values(AgencyAppearance::light, AgencyAppearance::dark));

} // namespace
} // namespace wexora

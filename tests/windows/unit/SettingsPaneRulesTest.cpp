// The plain rules of the notification, privacy, general and model-service settings: texts chosen by state,
// the model switch's steps, the version fallback and the data export on real files.
#include "windows/LLMSettingsSection.h"
#include "windows/SettingsGeneralPane.h"
#include "windows/SettingsNotificationsPane.h"
#include "windows/SettingsPaneTable.h"
#include "windows/SettingsPrivacyPane.h"

#include "doubles/MemoryPreferences.h"
#include "platform/AppInfo.h"
#include "stores/InMemorySecretStore.h"
#include "stores/ShieldStore.h"
#include "support/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using Step = LLMSettingsSection::FilterStep;

TEST(SettingsModelFilterTest, EachRequestTakesItsStep)
{
    struct Case {
        bool on, signedIn, consented;
        Step expected;
    };
    const Case cases[] = {
        {false, false, false, Step::switchOff}, {false, true, true, Step::switchOff},
        {true, false, false, Step::nudge},      {true, false, true, Step::nudge},
        {true, true, false, Step::askConsent},  {true, true, true, Step::switchOn},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LLMSettingsSection::filterStep(c.on, c.signedIn, c.consented), c.expected)
            << c.on << c.signedIn << c.consented;
}

TEST(SettingsModelFilterTest, TheSubtitleSaysWhatLeavesTheComputerWhileOnSignedInOrNot)
{
    const QString sending =
        QStringLiteral("防护会话的文字消息、回击时的聊天记录和你在Wexora里发出的回复会发给 Wexora的服务端和模型服务");
    struct Case {
        bool enabled, signedIn;
        QString expected;
    };
    const Case cases[] = {
        {true, true, sending},
        {true, false, sending},
        {false, true, QStringLiteral("关闭时只用这台电脑上的词库和规则，消息不离开电脑")},
        {false, false, QStringLiteral("还不能开启：请先登录账号")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LLMSettingsSection::modelSubtitle(c.enabled, c.signedIn), c.expected) << c.enabled << c.signedIn;
}

TEST(SettingsModelFilterTest, TheConsentIsFourParagraphsNamingTheService)
{
    const QStringList paragraphs = LLMSettingsSection::consentMessage().split(QStringLiteral("\n\n"));
    ASSERT_EQ(paragraphs.size(), 4);
    EXPECT_TRUE(paragraphs[0].startsWith(QStringLiteral("开启后，防护会话里别人发来的文字消息；")));
    EXPECT_TRUE(paragraphs[0].endsWith(
        QStringLiteral("都会发给第三方模型服务 Wexora的服务端和模型服务，由它判断和改写，包括没有刺的消息。")));
    EXPECT_TRUE(paragraphs[1].endsWith(QStringLiteral("Wexora无法担保。")));
    EXPECT_TRUE(paragraphs[2].startsWith(QStringLiteral("判断结果会加密保存在这台电脑上")));
    EXPECT_EQ(paragraphs[3], QStringLiteral("其他会话不受影响。工作内容外发前，请确认符合公司的信息安全规定。"));
    for (const QString& paragraph : paragraphs)
        EXPECT_FALSE(paragraph.contains(QLatin1Char('\n'))) << paragraph.toStdString();
}

TEST(SettingsModelFilterTest, TheCacheLineStartsWithTheCount)
{
    for (const int count : {0, 1, 1234}) {
        const QString line = LLMSettingsSection::judgmentSubtitle(count);
        EXPECT_TRUE(line.startsWith(QString::number(count) + QStringLiteral(" 条结果加密保存在这台电脑上")))
            << line.toStdString();
        EXPECT_TRUE(line.endsWith(QStringLiteral("不保存完整原文")));
    }
}

TEST(SettingsTextsTest, PermissionAndProcessingScopeFollowTheirState)
{
    EXPECT_EQ(SettingsNotificationsPane::permissionSubtitle(true), QStringLiteral("已允许"));
    EXPECT_EQ(SettingsNotificationsPane::permissionSubtitle(false), QStringLiteral("未允许"));
    EXPECT_EQ(SettingsNotificationsPane::permissionSubtitle(std::nullopt), QStringLiteral("未允许"))
        << "not read yet reads like refused";
    EXPECT_TRUE(SettingsPrivacyPane::processingScope(true).contains(QStringLiteral("交给模型生成建议")));
    EXPECT_EQ(SettingsPrivacyPane::processingScope(false),
              QStringLiteral("护罩按防护名单生效。飞书发送前检查处理当前输入框的文字。"));
}

TEST(SettingsVersionTest, TheShortVersionWhenItIsTextElseDevelopment)
{
    struct Case {
        const char* name;
        QVariantMap info;
        QString expected;
    };
    const Case cases[] = {
        {"text", {{AppInfo::kShortVersion, QStringLiteral("1.4.2")}}, QStringLiteral("1.4.2")},
        {"missing", {}, QStringLiteral("开发版")},
        {"a number", {{AppInfo::kShortVersion, 3}}, QStringLiteral("开发版")},
        {"a list", {{AppInfo::kShortVersion, QStringList{QStringLiteral("1.0")}}}, QStringLiteral("开发版")},
        {"empty text", {{AppInfo::kShortVersion, QString()}}, QStringLiteral("开发版")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsGeneralPane::versionText(StaticAppInfo(c.info)), c.expected) << c.name;
}

TEST(SettingsDataBlocksTest, TheFourBlocksSitWhereTheWindowShowsThem)
{
    QStringList defense;
    for (const SettingsPaneBlock& block : settingsPaneBlocks(SettingsCategory::defense))
        defense.append(block.title);
    EXPECT_EQ(defense, (QStringList{QStringLiteral("护罩强度"), QStringLiteral("企业微信与钉钉"),
                                    QStringLiteral("模型过滤"), QStringLiteral("隐私与数据")}));
    struct Case {
        SettingsCategory category;
        QString title;
        bool ownHeader;
        bool sectionHeader;
    };
    const Case cases[] = {
        {SettingsCategory::notifications, QStringLiteral("通知"), false, false},
        {SettingsCategory::defense, QStringLiteral("模型过滤"), true, true},
        {SettingsCategory::defense, QStringLiteral("隐私与数据"), false, true},
        {SettingsCategory::general, QStringLiteral("通用"), false, true},
    };
    for (const Case& c : cases) {
        const QList<SettingsPaneBlock> blocks = settingsPaneBlocks(c.category);
        const auto found = std::find_if(blocks.begin(), blocks.end(),
                                        [&](const SettingsPaneBlock& block) { return block.title == c.title; });
        ASSERT_NE(found, blocks.end()) << c.title.toStdString();
        EXPECT_EQ(found->ownHeader, c.ownHeader) << c.title.toStdString();
        EXPECT_TRUE(found->build) << c.title.toStdString();
        if (!c.ownHeader) {
            EXPECT_EQ(settingsSectionShowsHeader(c.title, c.category), c.sectionHeader) << c.title.toStdString();
        }
    }
}

class SettingsExportFixture : public ::testing::Test {
protected:
    SettingsExportFixture()
        : m_store(m_preferences, std::make_shared<InMemorySecretStore>(), {ChatSource::wecom, ChatSource::dingtalk}, {})
    {
        m_store.addChat(QStringLiteral("项目群"), ProtectedChat::Kind::group, ChatSource::wecom);
    }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TempDir m_dir;
    MemoryPreferences m_preferences;
    ShieldStore m_store;
    const QDateTime m_at = QDateTime(QDate(2026, 12, 17), QTime(9, 30), Qt::UTC);
};

TEST_F(SettingsExportFixture, AnExportReplacesAnOlderFileWholeAndNamesIt)
{
    const QString path = m_dir.filePath(QStringLiteral("Wexora数据导出.json"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x')); // longer than the export: no tail of it may remain
    old.close();

    EXPECT_EQ(writeSettingsExport(m_store, path, m_at), QStringLiteral("已导出到 Wexora数据导出.json"));
    const QByteArray written = contents(path);
    EXPECT_EQ(written, m_store.exportBundle(m_at));
    QJsonParseError error;
    const QJsonObject bundle = QJsonDocument::fromJson(written, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(bundle.keys(),
              (QStringList{QStringLiteral("chats"), QStringLiteral("exportedAt"), QStringLiteral("feedback"),
                           QStringLiteral("settings"), QStringLiteral("stats")}));
    EXPECT_EQ(bundle.value(QStringLiteral("chats")).toArray().size(), 1);
    EXPECT_EQ(QFileInfo(path).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther)
        << "the user's own document";
}

TEST_F(SettingsExportFixture, AFailedExportSaysWhyAndLeavesWhatWasThere)
{
    // A folder where the file would go: the replacement cannot land, and what the folder holds stays.
    const QString folder = m_dir.filePath(QStringLiteral("taken.json"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner")));
    // A path under a plain file cannot be written by anyone, root included.
    const QString plain = m_dir.filePath(QStringLiteral("plain"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();

    for (const QString& path : {folder, plain + QStringLiteral("/export.json")}) {
        const QString line = writeSettingsExport(m_store, path, m_at);
        EXPECT_TRUE(line.startsWith(QStringLiteral("导出失败：")) && line.size() > 5) << line.toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inner")).isDir());
    EXPECT_EQ(contents(plain), QByteArray("keep"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              (QStringList{QStringLiteral("plain"), QStringLiteral("taken.json")}))
        << "no temporary file left behind";
}

} // namespace
} // namespace wexora

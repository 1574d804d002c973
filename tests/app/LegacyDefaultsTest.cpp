#include "app/LegacyDefaults.h"

#include "app/AppLanguage.h"
#include "platform/FilePreferences.h"
#include "support/TempDir.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace wexora {
namespace {

const QString kCurrent = QStringLiteral("app.wexora.Wexora");

// Real preferences files in a temporary folder, reopened as a new launch would.
class LegacyDefaultsTest : public ::testing::Test {
protected:
    FilePreferences open() { return FilePreferences(m_dir.path(), kCurrent, kCurrent); }
    void seed(const QString& domain, const QVariantMap& values)
    {
        ASSERT_TRUE(open().setPersistentDomain(domain, values));
    }
    qint64 modified(const QString& domain)
    {
        return QFileInfo(open().fileForDomain(domain)).lastModified().toMSecsSinceEpoch();
    }
    bool exists(const QString& domain) { return QFileInfo::exists(open().fileForDomain(domain)); }

    TempDir m_dir;
};

TEST_F(LegacyDefaultsTest, CopiesMissingKeysKeepsCurrentOnesAndSetsTheMarker)
{
    seed(kLegacyDomain, {{QStringLiteral("A"), qint64(1)},
                         {QStringLiteral("B"), qint64(2)},
                         {QStringLiteral("D"), QVariantList{QStringLiteral("x"), true}}});
    seed(kCurrent, {{QStringLiteral("B"), qint64(3)}});
    auto preferences = open();
    migrateLegacyDefaults(preferences, kCurrent);

    const auto after = open().persistentDomain(kCurrent);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*after, (QVariantMap{{QStringLiteral("A"), qint64(1)},
                                   {QStringLiteral("B"), qint64(3)},
                                   {QStringLiteral("D"), QVariantList{QStringLiteral("x"), true}},
                                   {kLegacyMigrationMarker, true}}));
    // The legacy domain is only read.
    EXPECT_EQ(open().persistentDomain(kLegacyDomain)->size(), 3);
}

TEST_F(LegacyDefaultsTest, FirstLaunchWithoutLegacyDomainStillWritesTheMarker)
{
    seed(kCurrent, {{QStringLiteral("K"), QStringLiteral("v")}});
    auto preferences = open();
    migrateLegacyDefaults(preferences, kCurrent);
    EXPECT_EQ(open().persistentDomain(kCurrent),
              (QVariantMap{{QStringLiteral("K"), QStringLiteral("v")}, {kLegacyMigrationMarker, true}}));
    EXPECT_FALSE(exists(kLegacyDomain));
}

TEST_F(LegacyDefaultsTest, TheMarkerStopsEveryLaterMigrationWhateverItsValue)
{
    seed(kLegacyDomain, {{QStringLiteral("A"), qint64(1)}});
    seed(kCurrent, {{kLegacyMigrationMarker, false}});
    const qint64 before = modified(kCurrent);
    auto preferences = open();
    migrateLegacyDefaults(preferences, kCurrent);
    EXPECT_EQ(open().persistentDomain(kCurrent), (QVariantMap{{kLegacyMigrationMarker, false}}));
    EXPECT_EQ(modified(kCurrent), before) << "nothing is written";
}

TEST_F(LegacyDefaultsTest, ASecondLaunchTakesNothingFromAChangedLegacyDomain)
{
    seed(kLegacyDomain, {{QStringLiteral("A"), qint64(1)}});
    {
        auto first = open();
        migrateLegacyDefaults(first, kCurrent);
    }
    seed(kLegacyDomain, {{QStringLiteral("A"), qint64(9)}, {QStringLiteral("New"), qint64(5)}});
    auto second = open();
    migrateLegacyDefaults(second, kCurrent);
    EXPECT_EQ(open().persistentDomain(kCurrent),
              (QVariantMap{{QStringLiteral("A"), qint64(1)}, {kLegacyMigrationMarker, true}}));
}

TEST_F(LegacyDefaultsTest, NoIdentifierOrTheLegacyIdentifierReadsAndWritesNothing)
{
    seed(kLegacyDomain, {{QStringLiteral("A"), qint64(1)}});
    for (const std::optional<QString>& identifier : {std::optional<QString>(), std::optional<QString>(kLegacyDomain)}) {
        auto preferences = open();
        migrateLegacyDefaults(preferences, identifier);
        EXPECT_FALSE(exists(kCurrent));
        EXPECT_EQ(open().persistentDomain(kLegacyDomain), (QVariantMap{{QStringLiteral("A"), qint64(1)}}));
    }
    // "AppleLanguages" is still written by the entry.
    auto preferences = open();
    setPreferredLanguages(preferences);
    EXPECT_EQ(open().persistentDomain(kCurrent)->value(kAppleLanguagesKey).toStringList(),
              QStringList{QStringLiteral("zh-Hans")});
}

TEST_F(LegacyDefaultsTest, LegacyLanguagesAreCopiedAndThenReplacedInTheSameLaunch)
{
    seed(kLegacyDomain, {{kAppleLanguagesKey, QStringList{QStringLiteral("en")}}});
    auto preferences = open();
    migrateLegacyDefaults(preferences, kCurrent);
    EXPECT_EQ(open().persistentDomain(kCurrent)->value(kAppleLanguagesKey).toStringList(),
              QStringList{QStringLiteral("en")});
    setPreferredLanguages(preferences);
    EXPECT_EQ(open().persistentDomain(kCurrent)->value(kAppleLanguagesKey).toStringList(),
              QStringList{QStringLiteral("zh-Hans")});
}

// The launch migrates before anything reads the stores: a large value stays undecoded through it, and whatever
// order keys and values come in, a key already set is never taken from the legacy domain.
TEST_F(LegacyDefaultsTest, MigratingLeavesALargeValueUndecodedAndUnchanged)
{
    const QByteArray large(FilePreferences::kLazyValueBytes, 'x');
    seed(kLegacyDomain, {{QStringLiteral("big"), QByteArray("legacy")}, {QStringLiteral("A"), qint64(1)}});
    seed(kCurrent, {{QStringLiteral("big"), large}});
    auto preferences = open();
    migrateLegacyDefaults(preferences, kCurrent);
    EXPECT_TRUE(preferences.isUndecoded(QStringLiteral("big")));
    EXPECT_EQ(open().persistentDomain(kCurrent),
              (QVariantMap{
                  {QStringLiteral("A"), qint64(1)}, {QStringLiteral("big"), large}, {kLegacyMigrationMarker, true}}));
}

} // namespace
} // namespace wexora

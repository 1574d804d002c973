#include "backend/AppVersion.h"

#include "platform/AppInfo.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace wexora {
namespace {

struct OlderCase {
    const char* a;
    const char* b;
    bool older;
};

class IsOlderVersion : public ::testing::TestWithParam<OlderCase> {};

TEST_P(IsOlderVersion, ComparesComponentsAsNumbers)
{
    const auto& c = GetParam();
    EXPECT_EQ(isOlderVersion(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.older) << c.a << " vs " << c.b;
}

INSTANTIATE_TEST_SUITE_P(Table, IsOlderVersion,
                         ::testing::Values(OlderCase{"1.2", "1.2.0", false}, OlderCase{"1.2.0", "1.2", false},
                                           OlderCase{"1.9", "1.10", true}, OlderCase{"1.10", "1.9", false},
                                           OlderCase{"1.2.3", "1.3", true}, OlderCase{"2.0b1", "2.0", false},
                                           OlderCase{"2.0", "2.0.1", true}, OlderCase{"", "0.0.1", true},
                                           OlderCase{"", "0", false}, OlderCase{"0", "1.0", true},
                                           OlderCase{"1..2", "1.2", false}, OlderCase{".1.", "1", false},
                                           OlderCase{"-1", "0", true}, OlderCase{"+2", "2", false},
                                           // An overflowing piece counts as 0, not as a huge number.
                                           OlderCase{"99999999999999999999", "1", true},
                                           OlderCase{"9223372036854775807", "9223372036854775806", false},
                                           OlderCase{"-9223372036854775808", "-9223372036854775807", true}));

TEST(VersionComponents, DropsEmptyPiecesAndZeroesNonIntegers)
{
    EXPECT_EQ(versionComponents(u"1..2"_s), (QList<qint64>{1, 2}));
    EXPECT_EQ(versionComponents(u" 1.a.+.-3"_s), (QList<qint64>{0, 0, 0, -3}));
    EXPECT_TRUE(versionComponents(QString()).isEmpty());
}

TEST(CurrentAppVersion, ReadsTheShortVersionOnlyWhenItIsAString)
{
    EXPECT_EQ(currentAppVersion(StaticAppInfo({{AppInfo::kShortVersion, u"1.4.2"_s}})), u"1.4.2"_s);
    EXPECT_EQ(currentAppVersion(StaticAppInfo({{AppInfo::kShortVersion, u""_s}})), u""_s);
    EXPECT_EQ(currentAppVersion(StaticAppInfo({{AppInfo::kShortVersion, 3}})), u"0"_s);
    EXPECT_EQ(currentAppVersion(StaticAppInfo({})), u"0"_s);
    EXPECT_TRUE(isOlderVersion(currentAppVersion(StaticAppInfo({})), u"0.0.1"_s));
}

} // namespace
} // namespace wexora

#include <gtest/gtest.h>

#include "platform/AppPaths.h"

#include <array>

namespace wexora {
namespace {

// Sets the variables a case needs and puts the whole environment back afterwards.
class XdgEnvironment : public ::testing::Test {
protected:
    static constexpr std::array<const char*, 4> kVariables{"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                                           "XDG_CONFIG_HOME"};

    void SetUp() override
    {
        for (const char* name : kVariables) {
            m_saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            qunsetenv(name);
        }
    }

    void TearDown() override
    {
        for (const auto& variable : m_saved) {
            if (variable.wasSet) {
                qputenv(variable.name, variable.value);
            } else {
                qunsetenv(variable.name);
            }
        }
    }

    static void set(const char* name, const char* value) { qputenv(name, QByteArray(value)); }

private:
    struct Saved {
        const char* name;
        bool wasSet;
        QByteArray value;
    };
    std::vector<Saved> m_saved;
};

TEST_F(XdgEnvironment, AbsoluteXdgValuesWin)
{
    set("HOME", "/home/lin");
    set("XDG_DATA_HOME", "/data/lin");
    set("XDG_STATE_HOME", "/state/lin/");
    set("XDG_CONFIG_HOME", "/config/lin");
    const XdgAppPaths paths;
    EXPECT_EQ(paths.applicationSupport(), QStringLiteral("/data/lin/Quendlewarrow"));
    EXPECT_EQ(paths.logs(), QStringLiteral("/state/lin/Quendlewarrow/logs"));
    EXPECT_EQ(paths.preferences(), QStringLiteral("/config/lin/Quendlewarrow"));
}

TEST_F(XdgEnvironment, UnsetEmptyOrRelativeXdgValuesFallBackToHome)
{
    set("HOME", "/home/lin");
    set("XDG_DATA_HOME", "");
    set("XDG_STATE_HOME", "relative/state");
    // XDG_CONFIG_HOME stays unset.
    const XdgAppPaths paths;
    EXPECT_EQ(paths.applicationSupport(), QStringLiteral("/home/lin/.local/share/Quendlewarrow"));
    EXPECT_EQ(paths.logs(), QStringLiteral("/home/lin/.local/state/Quendlewarrow/logs"));
    EXPECT_EQ(paths.preferences(), QStringLiteral("/home/lin/.config/Quendlewarrow"));
}

TEST_F(XdgEnvironment, WithoutHomeOnlyAbsoluteXdgValuesGiveFolders)
{
    set("XDG_DATA_HOME", "/data/lin");
    set("XDG_CONFIG_HOME", "./config");
    const XdgAppPaths paths;
    EXPECT_EQ(paths.applicationSupport(), QStringLiteral("/data/lin/Quendlewarrow"));
    EXPECT_EQ(paths.logs(), QString());
    EXPECT_EQ(paths.preferences(), QString());
}

TEST_F(XdgEnvironment, EmptyOrRelativeHomeNamesNoFolder)
{
    for (const char* home : {"", "lin", "./lin"}) {
        set("HOME", home);
        const XdgAppPaths paths;
        EXPECT_EQ(paths.applicationSupport(), QString()) << home;
        EXPECT_EQ(paths.logs(), QString()) << home;
        EXPECT_EQ(paths.preferences(), QString()) << home;
    }
}

TEST(FixedAppPaths, PlacesEveryFolderUnderItsRoot)
{
    const FixedAppPaths paths(QStringLiteral("/tmp/root"));
    EXPECT_EQ(paths.applicationSupport(), QStringLiteral("/tmp/root/data/Quendlewarrow"));
    EXPECT_EQ(paths.logs(), QStringLiteral("/tmp/root/state/Quendlewarrow/logs"));
    EXPECT_EQ(paths.preferences(), QStringLiteral("/tmp/root/config/Quendlewarrow"));
}

} // namespace
} // namespace wexora

#include "app/WindowFrames.h"

#include "doubles/MemoryPreferences.h"

#include <QWidget>

#include <span>

#include <gtest/gtest.h>

namespace wexora {
namespace {

TEST(WindowFrames, ClampShrinksAndPushesInsideOtherwiseLeavesAlone)
{
    const QRect visible(0, 25, 1440, 875);
    struct Case {
        QRect frame;
        QRect expected;
    };
    const Case cases[] = {
        {{100, 100, 800, 600}, {100, 100, 800, 600}},  // inside: unmoved
        {{-3000, 2000, 800, 600}, {0, 300, 800, 600}}, // on a screen no longer attached
        {{900, 500, 800, 600}, {640, 300, 800, 600}},  // hanging over the right and bottom edges
        {{0, 0, 2000, 1200}, {0, 25, 1440, 875}},      // larger than the screen
        {{-10, 30, 1440, 875}, {0, 25, 1440, 875}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampFrame(c.frame, visible), c.expected) << c.frame.x() << "," << c.frame.y();
}

TEST(WindowFrames, LegacySizesAreTheOldDefaultsWithinAPoint)
{
    struct Case {
        double width;
        double height;
        bool legacy;
    };
    const Case cases[] = {
        {1180, 780, true},    {872, 780, true},   {800, 780, true},   {1180.5, 780.9, true},
        {1181.5, 780, false}, {1180, 781, false}, {1420, 900, false}, {800, 779, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isLegacyMainWindowSize(c.width, c.height), c.legacy) << c.width << "x" << c.height;
}

TEST(WindowFrames, TheWholeFrameWithTheWindowManagersExtentsFitsTheWorkArea)
{
    // 1366 × 768 under a 28-pixel top panel; openbox's frame: a 22-pixel title bar, 1-pixel borders, 5 below.
    const QRect work(0, 28, 1366, 740);
    const QMargins extents(1, 22, 1, 5);
    struct Case {
        const char* what;
        QRect placed;
        QRect expected;
    };
    const Case cases[] = {
        {"centred, shrunk to fit", centredWindow(QSize(1420, 900), extents, work), QRect(1, 50, 1364, 713)},
        {"centred, fits", centredWindow(QSize(860, 600), extents, work), QRect(253, 107, 860, 600)},
        {"kept frame under the panel", clampWindow(QRect(100, 0, 800, 600), extents, work), QRect(100, 50, 800, 600)},
        {"kept frame past the bottom right", clampWindow(QRect(900, 500, 800, 600), extents, work),
         QRect(565, 163, 800, 600)},
        {"inside already", clampWindow(QRect(200, 100, 800, 600), extents, work), QRect(200, 100, 800, 600)},
        {"no extents known", centredWindow(QSize(1420, 900), QMargins(), work), QRect(0, 28, 1366, 740)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.placed, c.expected) << c.what;
    // With the extents known, every frame lies inside the work area: the title bar is on screen.
    for (const Case& c : std::span(cases).first(5))
        EXPECT_TRUE(work.contains(c.placed.marginsAdded(extents))) << c.what;
}

class MainWindowFrameTest : public ::testing::Test {
protected:
    QRect place(const QRect& visible)
    {
        QWidget window;
        applyMainWindowChrome(window, m_preferences, QStringLiteral("ShieldMain"), visible);
        EXPECT_EQ(window.minimumSize(), QSize(720, 560));
        return window.geometry();
    }

    MemoryPreferences m_preferences{QStringLiteral("app.wexora.Wexora"), QStringLiteral("app.wexora.Wexora")};
};

TEST_F(MainWindowFrameTest, FirstLaunchIsTheDefaultSizeCentredAndIsKept)
{
    const QRect visible(0, 25, 1440, 875);
    EXPECT_EQ(place(visible), QRect(10, 25, 1420, 875));
    EXPECT_EQ(savedFrame(m_preferences, QStringLiteral("ShieldMain")), QRect(10, 25, 1420, 875));
}

TEST_F(MainWindowFrameTest, LegacySizesAreDiscardedOthersClamped)
{
    const QRect visible(0, 0, 1920, 1080);
    for (const QSize legacy : {QSize(1180, 780), QSize(872, 780), QSize(800, 780)}) {
        saveFrame(m_preferences, QStringLiteral("ShieldMain"), QRect(QPoint(10, 10), legacy));
        EXPECT_EQ(place(visible), QRect(250, 90, 1420, 900));
        EXPECT_EQ(savedFrame(m_preferences, QStringLiteral("ShieldMain")), QRect(250, 90, 1420, 900));
    }
    saveFrame(m_preferences, QStringLiteral("ShieldMain"), QRect(1000, 500, 1182, 780));
    EXPECT_EQ(place(visible), QRect(738, 300, 1182, 780));
}

TEST_F(MainWindowFrameTest, UnreadableSavedFramesAreIgnored)
{
    const QRect visible(0, 0, 1920, 1080);
    for (const QVariant& stored :
         {QVariant(QStringLiteral("1 2 3 4")), QVariant(QVariantMap{{QStringLiteral("x"), qint64(1)}}),
          QVariant(QVariantMap{{QStringLiteral("x"), qint64(0)},
                               {QStringLiteral("y"), qint64(0)},
                               {QStringLiteral("width"), qint64(-5)},
                               {QStringLiteral("height"), qint64(900)}})}) {
        m_preferences.setValue(QStringLiteral("ShieldMain"), stored);
        EXPECT_EQ(place(visible), QRect(250, 90, 1420, 900));
    }
}

TEST(SecondaryWindowFrame, RequestedSizeCentredMinimumSetAndFrameKept)
{
    MemoryPreferences preferences(QStringLiteral("app.wexora.Wexora"), QStringLiteral("app.wexora.Wexora"));
    const AgencyWindowFrame settings{
        .size = {860, 820}, .minSize = {680, 500}, .autosaveName = QStringLiteral("ShieldSettings")};
    QWidget window;
    placeAgencyWindow(window, preferences, settings, QRect(0, 0, 1280, 700));
    EXPECT_EQ(window.geometry(), QRect(210, 0, 860, 700));
    EXPECT_EQ(window.minimumSize(), QSize(680, 500));
    EXPECT_EQ(savedFrame(preferences, QStringLiteral("ShieldSettings")), QRect(210, 0, 860, 700));

    // A kept frame comes back clamped, with no legacy-size rule.
    saveFrame(preferences, QStringLiteral("ShieldSettings"), QRect(5000, 5, 800, 780));
    QWidget again;
    placeAgencyWindow(again, preferences, settings, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(again.geometry(), QRect(1120, 5, 800, 780));

    QWidget unrequested;
    placeAgencyWindow(unrequested, preferences, std::nullopt, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(unrequested.size(), QSize(1420, 900));
}

} // namespace
} // namespace wexora

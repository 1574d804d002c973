#include "overlay/NativeComposerSearch.h"

#include "doubles/SimulatedAccessibility.h"
#include "platform/AXNames.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace wexora {
namespace {

// A chat window with a search field at the top, a narrow note field, and the composer at the bottom; the
// window is the main window unless a case removes it.
constexpr auto kWindowFixture = R"({
  "pid": 7001,
  "app": {"name": "app", "role": "AXApplication",
          "attrs": {"AXMainWindow": {"ref": "window"}, "AXFocusedWindow": {"ref": "window"}},
          "children": [
    {"name": "window", "role": "AXWindow", "frame": [0, 0, 900, 700], "attrs": {"AXMinimized": false},
     "children": [
       {"name": "search", "role": "AXTextArea", "frame": [10, 40, 300, 24], "settable": ["AXValue"]},
       {"role": "AXGroup", "children": [
         {"name": "narrow", "role": "AXTextArea", "frame": [10, 650, 100, 30], "settable": ["AXValue"]},
         {"name": "readOnly", "role": "AXTextArea", "frame": [10, 660, 600, 30]},
         {"name": "composer", "role": "AXTextArea", "frame": [200, 600, 600, 80], "settable": ["AXValue"]},
         {"name": "twin", "role": "AXTextArea", "frame": [200, 600, 600, 80], "settable": ["AXValue"]}
       ]}
     ]}
  ]}
})";

class NativeComposerSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto loaded = m_ax->loadApplication(QJsonDocument::fromJson(kWindowFixture).object());
        ASSERT_TRUE(loaded.has_value()) << loaded.error().toStdString();
        m_app = m_ax->applicationElement(*loaded);
    }

    std::shared_ptr<SimulatedAccessibility> m_ax = SimulatedAccessibility::create();
    AXElement m_app;
};

TEST_F(NativeComposerSearchTest, TheLowestWideSettableAreaIsTheComposer)
{
    // The narrow and the read-only areas lie lower but do not qualify; the twin at the same top edge comes
    // later in the walk.
    EXPECT_EQ(composerTextArea(m_app), m_ax->element(QStringLiteral("composer")));
}

TEST_F(NativeComposerSearchTest, WithoutAMainWindowTheFocusedWindowIsSearched)
{
    m_ax->removeAttribute(m_app, ax::attr::mainWindow);
    EXPECT_EQ(composerTextArea(m_app), m_ax->element(QStringLiteral("composer")));
    m_ax->removeAttribute(m_app, ax::attr::focusedWindow);
    EXPECT_EQ(composerTextArea(m_app), std::nullopt);
}

TEST_F(NativeComposerSearchTest, AMinimisedWindowOrNoCandidateGivesNone)
{
    m_ax->setAttribute(m_ax->element(QStringLiteral("window")), ax::attr::minimized, true);
    EXPECT_EQ(composerTextArea(m_app), std::nullopt);

    m_ax->setAttribute(m_ax->element(QStringLiteral("window")), ax::attr::minimized, false);
    for (const char* name : {"search", "composer", "twin"})
        m_ax->setSettable(m_ax->element(QString::fromLatin1(name)), ax::attr::value, false);
    EXPECT_EQ(composerTextArea(m_app), std::nullopt);
}

TEST_F(NativeComposerSearchTest, AHungWindowEndsTheSearchWithoutAnAnswer)
{
    // Every request on the window waits out the 0.3 s bound and fails: nothing to walk, no composer.
    m_ax->setHung(m_ax->element(QStringLiteral("window")), true);
    EXPECT_EQ(composerTextArea(m_app), std::nullopt);
}

} // namespace
} // namespace wexora

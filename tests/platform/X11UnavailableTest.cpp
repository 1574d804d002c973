#include "platform/gui/ClickThroughOverlay.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11EventMonitors.h"
#include "platform/gui/X11HotKeys.h"
#include "platform/gui/X11KeyPoster.h"
#include "platform/gui/X11ReturnHold.h"
#include "platform/gui/X11WindowList.h"
#include "platform/gui/X11Workspace.h"

#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

using namespace wexora;

namespace {

// Sets (or clears, with a null value) an environment variable for one test.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        value ? qputenv(name, value) : qunsetenv(name);
    }
    ~ScopedEnvironment() { m_had ? qputenv(m_name, m_old) : qunsetenv(m_name); }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

struct SessionCase {
    const char* name;
    const char* display;
    const char* waylandDisplay;
    const char* sessionType;
};

class X11UnavailableTest : public ::testing::TestWithParam<SessionCase> {};

// On a Wayland session, or without an X display, every X11 layer says it is unavailable.
TEST_P(X11UnavailableTest, EveryLayerReportsItselfUnavailable)
{
    const SessionCase& c = GetParam();
    ScopedEnvironment display("DISPLAY", c.display);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", c.waylandDisplay);
    ScopedEnvironment type("XDG_SESSION_TYPE", c.sessionType);

    EXPECT_FALSE(X11Connection::isX11Session());
    const std::shared_ptr<X11Connection> x = X11Connection::open();
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(X11WindowList(x).onScreenWindows(), std::nullopt);
    EXPECT_FALSE(X11KeyPoster(x).postKey(4101, Qt::Key_A));
    X11ReturnHold hold;
    EXPECT_FALSE(hold.start([](const EventTap::KeyEvent&) { return true; }));
    X11HotKeys hotKeys;
    EXPECT_EQ(hotKeys.registerHotKey(kCommandModifier | Qt::ShiftModifier | Qt::Key_H, [] {}), X11HotKeys::kNoDesktop);
    QWidget panel;
    ClickThroughOverlay overlay(&panel, [](const QRect& frame) { return frame; });
    EXPECT_FALSE(overlay.follow(0x400001));
    EXPECT_FALSE(overlay.setInputRegion(QRegion(0, 0, 10, 10)));
    EXPECT_FALSE(overlay.stackAbove(0x400001));

    X11Workspace workspace;
    EXPECT_TRUE(workspace.runningApplications().isEmpty());
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);
    EXPECT_FALSE(workspace.isSelfActive());
    X11EventMonitors monitors;
    EXPECT_EQ(monitors.addGlobalMonitor([](const EventMonitors::MouseEvent&) {}), 0);
    EXPECT_EQ(monitors.pressedButtons(), Qt::NoButton);
}

INSTANTIATE_TEST_SUITE_P(Sessions, X11UnavailableTest,
                         ::testing::Values(SessionCase{"wayland", ":0", "wayland-0", "wayland"},
                                           SessionCase{"waylandTypeOnly", ":0", nullptr, "wayland"},
                                           SessionCase{"noDisplay", nullptr, nullptr, "x11"}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace

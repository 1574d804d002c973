#include "ClientProcess.h"
#include "doubles/ManualClock.h"
#include "doubles/MemoryPreferences.h"
#include "pet/WexoraFloatingPetController.h"
#include "pet/WexoraPetPanelModel.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11EventMonitors.h"
#include "support/RunTask.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>

#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;

namespace {

// The floating pet over the fixture chat client on a real X11 desktop (Xvfb, openbox).
class FloatingPetDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hasDesktop())
            GTEST_SKIP() << "needs the desktop run-in-desktop provides";
        m_x = X11Connection::open();
        ASSERT_NE(m_x, nullptr);
        m_client = startFixtureClient();
        m_window = windowIdOf(*m_client);
        ASSERT_NE(m_window, 0u);
        ASSERT_TRUE(waitUntil([&] { return m_x->windowOfProcess(m_client->pid()).has_value(); }));
        m_x->requestActivation(m_window);
        ASSERT_TRUE(waitUntil([&] { return m_x->activeWindow() == m_window; }));
        m_frame = *m_x->clientFrame(m_window);
        // The pet's panel over the client, 30 points into its window; stored as the pet's place.
        m_panelTopLeft = m_frame.topLeft() + QPoint(30, 30);
        const double height = QGuiApplication::primaryScreen()->geometry().height();
        WexoraFloatingPetPositionStore(m_preferences)
            .save({m_panelTopLeft.x() + 134.0, height - m_panelTopLeft.y() - 134.0});
    }

    void TearDown() override
    {
        if (m_x)
            (void)xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    std::unique_ptr<WexoraFloatingPetController> showPet()
    {
        auto pet = std::make_unique<WexoraFloatingPetController>(m_preferences, m_clock, &m_monitors);
        pet->setVisible(true);
        EXPECT_TRUE(waitUntil([&] { return m_x->isViewable(quint32(pet->panel()->winId())); }));
        settle();
        return pet;
    }

    std::shared_ptr<X11Connection> m_x;
    std::unique_ptr<ClientProcess> m_client;
    quint32 m_window = 0;
    QRect m_frame;
    QPoint m_panelTopLeft;
    MemoryPreferences m_preferences;
    ManualClock m_clock;
    X11EventMonitors m_monitors;
};

TEST_F(FloatingPetDesktopTest, ClicksPassTheEmptyPanelAndTheyOpenAndCloseTheMenu)
{
    auto pet = showPet();
    ASSERT_EQ(pet->panel()->geometry().topLeft(), m_panelTopLeft);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QDir().mkpath(QStringLiteral(WEXORA_DESKTOP_GRAB_DIR));
    shot.save(QStringLiteral(WEXORA_DESKTOP_GRAB_DIR "/floating-pet-over-client.png"));

    // The panel's empty corner, left of the pet: the click reaches the chat client below.
    const QPoint empty = m_panelTopLeft + QPoint(40, 40);
    qsizetype from = m_client->lineCount();
    ASSERT_TRUE(clickAt(empty));
    EXPECT_EQ(m_client->waitForLine(QStringLiteral("click "), from, 3000),
              QStringLiteral("click %1 %2").arg(empty.x()).arg(empty.y()));
    EXPECT_FALSE(pet->model().menuOpen());

    // The pet takes its click and opens the menu; the client sees nothing.
    from = m_client->lineCount();
    ASSERT_TRUE(clickAt(m_panelTopLeft + QPoint(198, 70)));
    ASSERT_TRUE(waitUntil([&] { return pet->model().menuOpen(); }));
    EXPECT_EQ(m_client->waitForLine(QStringLiteral("click "), from, 300), QString());
    settle();
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(
        QStringLiteral(WEXORA_DESKTOP_GRAB_DIR "/floating-pet-menu-open.png"));

    // A click in the client's window, outside the pet and its menu, closes the menu.
    ASSERT_TRUE(clickAt(m_frame.topLeft() + QPoint(m_frame.width() - 40, m_frame.height() - 40)));
    EXPECT_TRUE(waitUntil([&] { return !pet->model().menuOpen(); }));
}

TEST_F(FloatingPetDesktopTest, ADragMovesThePetAndItsPlaceSurvivesARestart)
{
    QPoint moved;
    {
        auto pet = showPet();
        const QPoint grab = m_panelTopLeft + QPoint(198, 70);
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(grab.x()), QString::number(grab.y()),
                             QStringLiteral("mousedown"), QStringLiteral("1")}));
        settle(100);
        for (int step = 1; step <= 5; ++step) {
            const QPoint to = grab + QPoint(step * 20, step * 10);
            ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())}));
            settle(60);
        }
        ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        ASSERT_TRUE(waitUntil([&] { return !pet->pointerTracker(); }));
        settle();
        moved = pet->panel()->geometry().topLeft();
        EXPECT_EQ(moved, m_panelTopLeft + QPoint(100, 50));
        EXPECT_FALSE(pet->model().menuOpen()) << "a drag is not a tap";
    }
    auto again = showPet();
    EXPECT_EQ(again->panel()->geometry().topLeft(), moved);
}

} // namespace

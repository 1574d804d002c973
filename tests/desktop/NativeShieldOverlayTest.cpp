// The native shield end to end on a real desktop: the fixture chat client stands in for WeCom, read over
// AT-SPI and followed through X11, with the local rules judging its messages.

#include "ClientProcess.h"
#include "overlay/NativeIMApp.h"
#include "overlay/NativeOverlayWindows.h"
#include "overlay/NativeShieldController.h"
#include "overlay/NativeShieldCoordinator.h"
#include "overlay/NativeShieldModel.h"
#include "overlay/NativeShieldPanel.h"
#include "platform/Appearance.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/gui/ClickThroughOverlay.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11EventMonitors.h"
#include "platform/gui/X11HotKeys.h"
#include "platform/gui/X11WindowList.h"
#include "platform/gui/X11Workspace.h"
#include "session/unit/ScriptedSession.h"
#include "support/RunTask.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>

#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;

namespace {

const QString kTitle = QStringLiteral("李四");
const QString kThorny = QStringLiteral("这是什么破方案？？明天下午3点前重新发我");
const QString kCalm = QStringLiteral("好的，收到");

QImage grabDesktop(QString name)
{
    if (::testing::UnitTest::GetInstance()->current_test_info()->value_param() &&
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->value_param()) ==
            QLatin1String("true"))
        name += QStringLiteral("-composited");
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QDir().mkpath(QStringLiteral(WEXORA_DESKTOP_GRAB_DIR));
    image.save(QStringLiteral(WEXORA_DESKTOP_GRAB_DIR "/") + name + QStringLiteral(".png"));
    return image;
}

bool near(QRgb a, QRgb b, int tolerance = 6)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

bool near(const QRectF& a, const QRectF& b, double tolerance = 1.5)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance &&
           std::abs(a.width() - b.width()) <= tolerance && std::abs(a.height() - b.height()) <= tolerance;
}

// Without a compositing manager the panel's clear parts are cut out of its window shape; with one (xcompmgr)
// they are blended. Both must show the same.
class NativeShieldOverlayTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!hasDesktop())
            GTEST_SKIP() << "needs the desktop run-in-desktop provides";
        if (GetParam()) {
            if (QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty())
                GTEST_SKIP() << "xcompmgr is not installed";
            m_compositor = std::make_unique<ClientProcess>(QStringLiteral("xcompmgr"), QStringList{});
            ClickThroughOverlay probe(nullptr, {});
            ASSERT_TRUE(waitUntil([&] { return probe.compositingManagerRunning(); }, std::chrono::seconds(10)));
        }
        m_client = startFixtureClient();
        ASSERT_NE(windowIdOf(*m_client), 0u);
        // The third bubble becomes the one thorny message of the chat.
        send(QStringLiteral("edit 2 ") + kThorny);

        m_ax = AtSpiAccessibility::create();
        // The accessibility bus may take a while to come up on a loaded machine.
        ASSERT_TRUE(waitUntil([&] { return m_ax->isProcessTrusted(); }, std::chrono::seconds(60)));
        m_x = X11Connection::open();
        ASSERT_NE(m_x, nullptr);
        m_workspace = std::make_shared<X11Workspace>(QHash<QString, QString>{
            {QStringLiteral("wexora_fixture_chat_client"), bundleIdentifier(NativeIMApp::wecom)}});
        m_windows = std::make_shared<X11WindowList>(m_x);

        m_harness.m_store.updateSettings([](ShieldSettings& settings) {
            settings.onboardingDone = true;
            settings.nativeShield = true;
        });
        m_harness.m_store.addChat(kTitle, ProtectedChat::Kind::direct, ChatSource::wecom);
    }

    void TearDown() override
    {
        m_coordinator.reset();
        m_client.reset();
        m_compositor.reset();
    }

    void send(const QString& line)
    {
        const qsizetype from = m_client->lineCount();
        m_client->process().write((line + QLatin1Char('\n')).toUtf8());
        ASSERT_FALSE(
            m_client->waitForLine(QStringLiteral("done ") + line.section(QLatin1Char(' '), 0, 0), from).isEmpty());
    }

    void startShield()
    {
        NativeShieldCoordinatorLayers layers{
            .desktop = {.accessibility = m_ax, .workspace = m_workspace, .windows = m_windows},
            .monitors = &m_monitors,
            .hotKeys = &m_hotKeys,
            .appearance = &m_appearance,
            .log = &m_harness.m_logger};
        m_coordinator = std::make_unique<NativeShieldCoordinator>(m_session, onX11Desktop(std::move(layers)));
        m_coordinator->start();
    }

    NativeShieldController& wecom() { return m_coordinator->controller(NativeIMApp::wecom); }

    // The panel over the message area of the last read, with a card for the thorny message.
    bool folded()
    {
        NativeShieldController& c = wecom();
        const auto& read = c.lastSnapshot();
        return c.isStarted() && c.panel() && c.panel()->isVisible() && read && read->visibleFrame &&
               !c.model().layout().cards.isEmpty() && near(QRectF(c.panel()->geometry()), *read->visibleFrame);
    }

    std::optional<QRectF> bubble(const QString& text)
    {
        for (const ConversationMessage& message : wecom().lastSnapshot()->messages) {
            if (message.text == text)
                return message.frame;
        }
        return std::nullopt;
    }

    ScriptedHarness m_harness;
    ShieldSession& m_session = m_harness.make();
    std::unique_ptr<ClientProcess> m_compositor;
    std::unique_ptr<ClientProcess> m_client;
    std::shared_ptr<AtSpiAccessibility> m_ax;
    std::shared_ptr<X11Connection> m_x;
    std::shared_ptr<X11Workspace> m_workspace;
    std::shared_ptr<X11WindowList> m_windows;
    X11EventMonitors m_monitors;
    X11HotKeys m_hotKeys;
    ScriptedAppearance m_appearance;
    std::unique_ptr<NativeShieldCoordinator> m_coordinator;
};

TEST_P(NativeShieldOverlayTest, APanelOverTheMessageAreaFoldsTheThornyBubbleAndFollowsAMove)
{
    // The client as it draws itself, before any overlay.
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(800));
    const QImage before = grabDesktop(QStringLiteral("overlay-before"));

    startShield();
    ASSERT_TRUE(waitUntil([&] { return m_coordinator->running().value(NativeIMApp::wecom); }, std::chrono::seconds(5)))
        << "the fixture client is identified as WeCom";
    ASSERT_TRUE(waitUntil([&] { return folded(); }, std::chrono::seconds(30)));
    EXPECT_EQ(wecom().lastSnapshot()->title, kTitle);
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(500)); // painted
    const QImage after = grabDesktop(QStringLiteral("overlay-folded"));

    const QRectF area = *wecom().lastSnapshot()->visibleFrame;
    const auto thorny = bubble(kThorny);
    const auto calm = bubble(kCalm);
    ASSERT_TRUE(thorny && calm);
    ASSERT_TRUE(area.contains(thorny->center()));
    // The thorny bubble lies under its card: the card's rectangle (panel coordinates) covers its centre, and
    // the screen there is no longer the client's.
    const NativeCard& card = wecom().model().layout().cards.front();
    const QRectF cardOnScreen = card.rect.translated(area.topLeft());
    EXPECT_TRUE(cardOnScreen.intersects(*thorny));
    const QPoint thornyCentre = thorny->center().toPoint();
    EXPECT_FALSE(near(before.pixel(thornyCentre), after.pixel(thornyCentre)));
    // A calm bubble shows through its hole unchanged.
    const QPoint calmCentre = calm->center().toPoint();
    EXPECT_TRUE(near(before.pixel(calmCentre), after.pixel(calmCentre)))
        << std::hex << before.pixel(calmCentre) << " " << after.pixel(calmCentre);

    // The window moves by other means: the panel follows it.
    const QRectF window = *wecom().windowFrame();
    const QRectF panel = QRectF(wecom().panel()->geometry());
    const QPointF by(120, 70);
    send(QStringLiteral("move %1 %2").arg(int(window.left() + by.x())).arg(int(window.top() + by.y())));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto moved = wecom().windowFrame();
            if (!moved || moved->topLeft() == window.topLeft())
                return false;
            const QPointF delta = moved->topLeft() - window.topLeft();
            return wecom().panel()->isVisible() && near(QRectF(wecom().panel()->geometry()), panel.translated(delta));
        },
        std::chrono::seconds(15)));
    grabDesktop(QStringLiteral("overlay-moved"));
}

INSTANTIATE_TEST_SUITE_P(Compositing, NativeShieldOverlayTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "withCompositor" : "withoutCompositor";
                         });

} // namespace

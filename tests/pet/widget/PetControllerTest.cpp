#include "doubles/ManualClock.h"
#include "doubles/MemoryPreferences.h"
#include "doubles/SimulatedEventMonitors.h"
#include "overlay/NativeClickObserver.h"
#include "pet/PetTestCases.h"
#include "pet/WexoraFloatingPetController.h"
#include "pet/WexoraFloatingPetView.h"
#include "pet/WexoraPetAnimationCatalog.h"
#include "pet/WexoraPetBustView.h"
#include "pet/WexoraPetMenu.h"
#include "pet/WexoraPetPanelModel.h"
#include "platform/gui/ScreenCoordinates.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <limits>

namespace wexora {
namespace {

using ControllerPlacement = WexoraFloatingPetMenuPlacement;
const QRectF kControllerScreen(0, 0, 1440, 875);

class Provider : public WexoraFloatingPetContextProviding {
public:
    std::optional<WexoraFloatingPetContext> context;
    std::optional<WexoraFloatingPetContext> floatingPetContext() const override { return context; }
};

// A provider that can tell when its answer stays as it is, and says when that ends.
class StillPetContextProvider : public WexoraFloatingPetContextProviding {
public:
    std::optional<WexoraFloatingPetContext> context;
    bool still = true;
    mutable int asks = 0;
    std::function<void()> watcher;
    std::optional<WexoraFloatingPetContext> floatingPetContext() const override
    {
        ++asks;
        return context;
    }
    bool floatingPetContextIsStill() const override { return still; }
    void watchFloatingPetContext(std::function<void()> changed) override { watcher = std::move(changed); }
    void change(std::optional<WexoraFloatingPetContext> next, bool nextStill)
    {
        context = std::move(next);
        still = nextStill;
        if (watcher)
            watcher();
    }
};

WexoraFloatingPetContext chatAt(const QRectF& frame)
{
    WexoraFloatingPetContext context;
    context.sessionKey = QStringLiteral("wecom|a");
    context.source = ChatSource::wecom;
    context.appName = QStringLiteral("企业微信");
    context.conversationFrame = frame;
    context.isProtected = true;
    return context;
}

class PetControllerTest : public testing::Test {
protected:
    ManualClock clock;
    MemoryPreferences preferences;
    SimulatedEventMonitors monitors;
    Provider provider;
    QList<QRectF> screens{kControllerScreen};
    QPointF mouse;

    std::unique_ptr<WexoraFloatingPetController> make()
    {
        auto controller = std::make_unique<WexoraFloatingPetController>(
            preferences, clock, &monitors, nullptr,
            WexoraFloatingPetDesktop{.visibleFrames = [this] { return screens; },
                                     .mouseLocation = [this] { return mouse; }});
        controller->contextProvider = &provider;
        return controller;
    }
    std::optional<QPointF> stored() { return WexoraFloatingPetPositionStore(preferences).load(); }
    static QPointF petPoint(const WexoraFloatingPetController& controller)
    {
        return petgeometry::petRect(controller.model().menuPlacement()).center();
    }
    // A press on the pet, a move to `by`, and the release.
    static void pressMoveRelease(WexoraFloatingPetController& controller, QPointF& mouse, QPointF by)
    {
        ASSERT_TRUE(controller.panel()->leftMouseDown(petPoint(controller)));
        mouse += by;
        controller.panel()->leftMouseDragged();
        controller.panel()->leftMouseUp();
    }
};

TEST_F(PetControllerTest, FirstRunWithoutAChatWaitsInTheCornerThenMovesBesideTheChat)
{
    auto controller = make();
    controller->setVisible(true);
    ASSERT_NE(controller->panel(), nullptr);
    EXPECT_TRUE(controller->panel()->isVisible());
    EXPECT_EQ(controller->panelFrame(), QRectF(1164, 477, 268, 390));
    EXPECT_FALSE(stored()) << "the default spot without a chat is not stored";
    EXPECT_TRUE(controller->awaitingInitialContext());

    provider.context = chatAt(QRectF(1100, 500, 340, 375));
    controller->refresh();
    EXPECT_EQ(controller->panelFrame().topLeft(), QPointF(1164, 108)) << "below the chat";
    ASSERT_TRUE(stored());
    EXPECT_EQ(*stored(), QPointF(1164 + 134, 108 + 256));
    EXPECT_FALSE(controller->awaitingInitialContext());

    // Placed once: a chat elsewhere does not move it.
    provider.context = chatAt(QRectF(0, 0, 300, 300));
    controller->refresh();
    EXPECT_EQ(controller->panelFrame().topLeft(), QPointF(1164, 108));
}

TEST_F(PetControllerTest, AStoredPositionIsLaidOutAndClampedOnTheChatsScreen)
{
    screens = {kControllerScreen, QRectF(1440, 0, 1920, 1080)};
    WexoraFloatingPetPositionStore(preferences).save({5000, 5000}); // a display no longer attached
    auto controller = make();
    EXPECT_TRUE(controller->hasPersistentPosition());
    provider.context = chatAt(QRectF(1600, 100, 800, 600));
    controller->setVisible(true);
    const QRectF frame = controller->panelFrame();
    EXPECT_TRUE(screens[1].adjusted(8, 8, -8, -8).contains(frame)) << "inside the chat's screen";
    EXPECT_EQ(*stored(), petgeometry::petOriginFromPanel(frame.topLeft(), controller->appliedMenuPlacement()));
}

struct BadPosition {
    const char* name;
    double x, y;
};

class BadStoredPosition : public PetControllerTest, public testing::WithParamInterface<BadPosition> {};

TEST_P(BadStoredPosition, NeverLandsOffScreen)
{
    preferences.setValue(WexoraFloatingPetPositionStore::kXKey, GetParam().x);
    preferences.setValue(WexoraFloatingPetPositionStore::kYKey, GetParam().y);
    auto controller = make();
    controller->setVisible(true);
    EXPECT_TRUE(kControllerScreen.adjusted(8, 8, -8, -8).contains(controller->panelFrame()))
        << controller->panelFrame().x() << "," << controller->panelFrame().y();
}

INSTANTIATE_TEST_SUITE_P(Cases, BadStoredPosition,
                         testing::Values(BadPosition{"notANumber", std::nan(""), std::nan("")},
                                         BadPosition{"infinite", std::numeric_limits<double>::infinity(), -1e308},
                                         BadPosition{"huge", 1e18, 1e18}, BadPosition{"offEveryScreen", -9000, 200}),
                         CaseName());

struct DragCase {
    const char* name;
    QPointF by;
    bool drags;
};

class DragThreshold : public PetControllerTest, public testing::WithParamInterface<DragCase> {};

TEST_P(DragThreshold, ATapOpensTheMenuAndADragMovesThePet)
{
    provider.context = chatAt(QRectF(0, 0, 400, 300));
    auto controller = make();
    controller->setVisible(true);
    const QRectF before = controller->panelFrame();
    pressMoveRelease(*controller, mouse, GetParam().by);
    EXPECT_FALSE(controller->pointerTracker());
    if (GetParam().drags) {
        EXPECT_FALSE(controller->model().menuOpen());
        EXPECT_EQ(controller->panelFrame().topLeft(), before.topLeft() + GetParam().by);
    } else {
        EXPECT_TRUE(controller->model().menuOpen());
        EXPECT_EQ(controller->model().pose(), WexoraPetPose::happy);
        EXPECT_EQ(controller->panelFrame(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DragThreshold,
                         testing::Values(DragCase{"tap", {2.9, 0}, false}, DragCase{"tapDiagonal", {2, 2}, false},
                                         DragCase{"drag", {-3, 0}, true}, DragCase{"dragDown", {0, -3}, true}),
                         CaseName());

TEST_F(PetControllerTest, ADropPartlyOffScreenIsPulledBackAndStored)
{
    provider.context = chatAt(QRectF(0, 0, 400, 300));
    auto controller = make();
    controller->setVisible(true);
    ASSERT_TRUE(controller->panel()->leftMouseDown(petPoint(*controller)));
    // While dragging nothing is clamped and the refresh leaves the panel alone.
    mouse += QPointF(400, 300);
    controller->panel()->leftMouseDragged();
    controller->refresh();
    EXPECT_GT(controller->panelFrame().right(), kControllerScreen.right());
    controller->panel()->leftMouseUp();
    EXPECT_EQ(controller->panelFrame().topLeft(), QPointF(1164, 477));
    EXPECT_EQ(*stored(), petgeometry::petOriginFromPanel({1164, 477}, controller->appliedMenuPlacement()));
}

TEST_F(PetControllerTest, OpeningTheMenuLowOnScreenPutsItAboveWithoutMovingThePet)
{
    WexoraFloatingPetPositionStore(preferences).save({600, 20});
    provider.context = chatAt(QRectF(0, 300, 400, 300));
    auto controller = make();
    controller->setVisible(true);
    EXPECT_EQ(controller->appliedMenuPlacement(), ControllerPlacement::abovePet);
    const QPointF pet =
        petgeometry::petOriginFromPanel(controller->panelFrame().topLeft(), ControllerPlacement::abovePet);

    // Moved up, the menu fits below: opening it keeps the pet where it is.
    WexoraFloatingPetPositionStore(preferences).save({600, 500});
    auto high = make();
    high->setVisible(true);
    EXPECT_EQ(high->appliedMenuPlacement(), ControllerPlacement::belowPet);
    high->model().setMenuOpen(true);
    QApplication::processEvents();
    EXPECT_EQ(petgeometry::petOriginFromPanel(high->panelFrame().topLeft(), high->appliedMenuPlacement()),
              QPointF(600, 500));
    EXPECT_EQ(pet, QPointF(600, 20));
}

TEST_F(PetControllerTest, InputShapeIsThePetPlusTheOpenMenuAndFollowsChanges)
{
    provider.context = chatAt(QRectF(0, 0, 400, 300));
    auto controller = make();
    controller->setVisible(true);
    ASSERT_TRUE(controller->panel()->appliedInputRegion());
    EXPECT_EQ(*controller->panel()->appliedInputRegion(), QRegion(134, 6, 128, 128));
    EXPECT_FALSE(controller->panel()->isInteractivePoint({20, 20}));
    controller->model().petTapped(clock.now());
    QApplication::processEvents();
    EXPECT_EQ(*controller->panel()->appliedInputRegion(), QRegion(134, 6, 128, 128) + QRegion(3, 146, 262, 238));
    EXPECT_TRUE(controller->panel()->isInteractivePoint({20, 200}));

    // Only what is drawn is shown: the pet's pixels, not the clear corners of its square, and the card.
    const QRegion shown = controller->panel()->shownRegion();
    EXPECT_TRUE(shown.contains(QPoint(198, 100)));
    EXPECT_FALSE(shown.contains(QPoint(135, 7)));
    EXPECT_TRUE(shown.contains(QPoint(134, 265)));
    EXPECT_FALSE(shown.contains(QPoint(3, 146))) << "the card's round corner";
    EXPECT_FALSE(shown.contains(QPoint(20, 20)));
}

TEST_F(PetControllerTest, AClickElsewhereClosesTheMenu)
{
    provider.context = chatAt(QRectF(0, 0, 400, 300));
    auto controller = make();
    controller->setVisible(true);
    controller->model().petTapped(clock.now());
    QApplication::processEvents();
    ASSERT_TRUE(controller->model().menuOpen());
    ASSERT_FALSE(controller->clickObserver()->monitors().empty()) << "watching while the menu is open";
    // A click on the open menu: monitors report top-left positions.
    const QRectF frame = controller->panelFrame();
    const double height = primaryScreenHeight();
    const QPointF onMenu = axRectFromScreen(QRectF(frame.left() + 20, frame.bottom() - 200, 1, 1), height).topLeft();
    monitors.sendLocal({EventMonitors::Kind::down, EventMonitors::Button::left, onMenu});
    QApplication::processEvents();
    EXPECT_TRUE(controller->model().menuOpen());
    monitors.sendGlobal({EventMonitors::Kind::down, EventMonitors::Button::right, QPointF(10, 10)});
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(controller->model().menuOpen());
    EXPECT_TRUE(controller->clickObserver()->monitors().empty()) << "no watch once it closed";
}

TEST_F(PetControllerTest, HidingAndShowingKeepsTheFrameAndTheTimers)
{
    provider.context = chatAt(QRectF(0, 0, 400, 300));
    auto controller = make();
    controller->setVisible(true);
    controller->model().petTapped(clock.now());
    const QRectF frame = controller->panelFrame();
    controller->setVisible(false);
    EXPECT_FALSE(controller->panel()->isVisible());
    EXPECT_FALSE(controller->model().menuOpen());
    controller->refresh();
    EXPECT_FALSE(controller->panel()->isVisible()) << "a refresh while hidden keeps it out";
    EXPECT_TRUE(controller->timer()->isActive());
    EXPECT_EQ(controller->timer()->interval(), 100);
    controller->setVisible(true);
    EXPECT_TRUE(controller->panel()->isVisible());
    EXPECT_EQ(controller->panelFrame(), frame);
}

// While the provider's answer stays still the refresh sleeps; its word wakes it on the next turn, and the pet
// follows the change then, shown or hidden.
TEST_F(PetControllerTest, TheRefreshSleepsWhileTheProviderIsStillAndWakesOnItsWord)
{
    StillPetContextProvider still;
    auto controller = make();
    controller->contextProvider = &still;
    controller->setVisible(true);
    ASSERT_TRUE(still.watcher) << "the pet watches the provider it asks";
    EXPECT_TRUE(controller->refreshSleeping());
    EXPECT_TRUE(controller->awaitingInitialContext());

    // A chat comes: the provider's word is taken on the next turn, once for a burst of words.
    const int asks = still.asks;
    still.change(chatAt(QRectF(1100, 500, 340, 375)), false);
    still.watcher();
    still.watcher();
    EXPECT_EQ(still.asks, asks) << "not from inside the provider's own work";
    QApplication::processEvents();
    EXPECT_EQ(still.asks, asks + 1);
    EXPECT_TRUE(controller->model().hasContext());
    EXPECT_EQ(controller->panelFrame().topLeft(), QPointF(1164, 108)) << "moved beside the chat at once";
    ASSERT_FALSE(controller->refreshSleeping()) << "a chat that may change is asked ten times a second";
    EXPECT_EQ(controller->timer()->interval(), 100);

    // The chat goes: asleep again, the model without a chat.
    still.change(std::nullopt, true);
    QApplication::processEvents();
    EXPECT_FALSE(controller->model().hasContext());
    EXPECT_TRUE(controller->refreshSleeping());

    // Hidden, the model still follows the provider's word; the window stays hidden.
    controller->setVisible(false);
    EXPECT_TRUE(controller->refreshSleeping());
    still.change(chatAt(QRectF(0, 0, 400, 300)), true);
    QApplication::processEvents();
    EXPECT_TRUE(controller->model().hasContext());
    EXPECT_FALSE(controller->panel()->isVisible());
    controller->setVisible(true);
    EXPECT_TRUE(controller->panel()->isVisible());

    // A drag under way keeps the refresh going until a refresh runs whole.
    ASSERT_TRUE(controller->panel()->leftMouseDown(petPoint(*controller)));
    mouse += QPointF(40, 0);
    controller->panel()->leftMouseDragged();
    controller->refresh();
    EXPECT_FALSE(controller->refreshSleeping());
    controller->panel()->leftMouseUp();
    controller->refresh();
    EXPECT_TRUE(controller->refreshSleeping());

    // The provider gone, the pet asks ten times a second again (nothing tells it of a new one).
    controller->contextProvider = nullptr;
    controller->refresh();
    EXPECT_FALSE(controller->refreshSleeping());
}

// The refresh runs ten times a second with the same answers: the art repaints only on a new frame, no shape
// goes to the window system, and nothing at all is drawn while the pet is hidden.
TEST_F(PetControllerTest, RefreshesWithNothingNewRepaintNothing)
{
    // No chat in front: the idle pose, with no greeting to fade to.
    auto controller = make();
    controller->setVisible(true);
    QApplication::processEvents();
    WexoraFloatingPetPanel* panel = controller->panel();
    WexoraPetArtworkView* art = panel->content()->artwork();
    const int firstPaints = art->paintCount();
    ASSERT_GT(firstPaints, 0) << "shown once";
    const int shapes = panel->shapeUpdates();

    // Ticks every 100 ms while the pose's first frame lasts, then the step onto the second frame.
    const auto* state = WexoraPetAnimationCatalog::shared().state(controller->model().pose());
    ASSERT_TRUE(state);
    const int firstFrameMs = int(petMsUntilNextFrame(*state, 0).value_or(0));
    ASSERT_GT(firstFrameMs, 200);
    int elapsedMs = 0;
    for (; elapsedMs + 100 < firstFrameMs; elapsedMs += 100) {
        clock.advance(100);
        controller->refresh();
        art->tick();
        QApplication::processEvents();
    }
    EXPECT_EQ(art->paintCount(), firstPaints);
    EXPECT_EQ(panel->shapeUpdates(), shapes);

    clock.advance(firstFrameMs - elapsedMs);
    EXPECT_TRUE(art->tick()) << "frame 1";
    QApplication::processEvents();
    EXPECT_GT(art->paintCount(), firstPaints);
    EXPECT_EQ(panel->shapeUpdates(), shapes + 1) << "only the shown outline follows the new frame";

    controller->setVisible(false);
    QApplication::processEvents();
    const int hiddenPaints = art->paintCount();
    const int hiddenShapes = panel->shapeUpdates();
    EXPECT_FALSE(art->timer().isActive());
    for (int i = 0; i < 30; ++i) { // several frames' worth of time
        clock.advance(100);
        controller->refresh();
        QApplication::processEvents();
    }
    EXPECT_EQ(art->paintCount(), hiddenPaints);
    // A chat comes to the front while hidden: the model moves on, the window is left alone.
    provider.context = chatAt(QRectF(0, 0, 400, 300));
    controller->refresh();
    QApplication::processEvents();
    EXPECT_EQ(art->paintCount(), hiddenPaints);
    EXPECT_EQ(panel->shapeUpdates(), hiddenShapes);
    EXPECT_FALSE(panel->isVisible());

    controller->setVisible(true);
    QApplication::processEvents();
    EXPECT_GT(art->paintCount(), hiddenPaints);
    EXPECT_EQ(panel->appliedShownRegion(), panel->shownRegion()) << "showing applies the current outline";
    EXPECT_EQ(panel->appliedInputRegion(), panel->hitRegion());
}

TEST_F(PetControllerTest, AScreenThatShrinksPullsThePetIn)
{
    provider.context = chatAt(QRectF(0, 0, 400, 300));
    auto controller = make();
    controller->setVisible(true);
    screens = {QRectF(0, 0, 1024, 700)};
    controller->screensChanged();
    EXPECT_TRUE(screens[0].adjusted(8, 8, -8, -8).contains(controller->panelFrame()));
    EXPECT_EQ(*stored(),
              petgeometry::petOriginFromPanel(controller->panelFrame().topLeft(), controller->appliedMenuPlacement()));
    // Every screen gone but the small one: still on it.
    screens = {QRectF(0, 0, 200, 200)};
    controller->screensChanged();
    EXPECT_EQ(controller->panelFrame().topLeft(), QPointF(8, 8));
}

TEST_F(PetControllerTest, WithoutAProviderThePetStillShows)
{
    auto controller = make();
    controller->contextProvider = nullptr;
    controller->setVisible(true);
    EXPECT_TRUE(controller->panel()->isVisible());
    EXPECT_FALSE(controller->model().hasContext());
}

} // namespace
} // namespace wexora

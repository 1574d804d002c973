#include "app/ProductController.h"

#include "SimulatedRootTest.h"

#include "app/AgencyWindow.h"
#include "app/MainWindow.h"
#include "design/AgencyAppearance.h"
#include "design/DesignScope.h"
#include "overlay/NativeIMApp.h"
#include "overlay/NativeShieldCoordinator.h"
#include "pet/WexoraCompactPetTile.h"
#include "pet/WexoraFloatingPetController.h"
#include "pet/WexoraFloatingPetView.h"
#include "pet/WexoraPetMenu.h"
#include "pet/WexoraPetPanelModel.h"
#include "stores/ShieldStore.h"
#include "support/TextContrast.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

namespace wexora {
namespace {

// The desktop pet in the composition root, over simulated layers.
class PetWiringTest : public SimulatedRootTest {
protected:
    static void setSettings(ProductController& product, bool onboarded, bool floating)
    {
        product.store().updateSettings([&](ShieldSettings& settings) {
            settings.onboardingDone = onboarded;
            settings.wexoraFloatingPetEnabled = floating;
        });
        QApplication::processEvents(); // the display state follows a turn later
    }
};

TEST_F(PetWiringTest, BeforeOnboardingNeitherFormShows)
{
    ProductController product(layers());
    product.start();
    ASSERT_NE(product.floatingPet(), nullptr);
    EXPECT_FALSE(product.floatingPet()->desiredVisible());
    EXPECT_EQ(product.floatingPet()->panel(), nullptr);
    EXPECT_FALSE(product.native().compactPetVisible);
    setSettings(product, false, false);
    EXPECT_FALSE(product.floatingPet()->desiredVisible());
    EXPECT_FALSE(product.native().compactPetVisible);
    EXPECT_EQ(product.floatingPet()->contextProvider, &product);
}

TEST_F(PetWiringTest, FlippingTheFloatingPetSwitchesToTheTilesAndBack)
{
    ProductController product(layers());
    product.store().updateSettings([](ShieldSettings& settings) { settings.onboardingDone = true; });
    product.start();
    WexoraFloatingPetController& pet = *product.floatingPet();
    EXPECT_TRUE(pet.desiredVisible());
    ASSERT_NE(pet.panel(), nullptr);
    EXPECT_TRUE(pet.panel()->isVisible());

    // Each controller knows where its tile goes; the tiles are placed once they are wanted.
    const QRectF frame(500, 600, 176, 46);
    for (const NativeIMApp app : {NativeIMApp::wecom, NativeIMApp::dingtalk})
        product.native().controller(app).setCompactPetFrame(frame);
    EXPECT_EQ(product.native().controller(NativeIMApp::wecom).compactPetPanel(), nullptr);

    setSettings(product, true, false);
    EXPECT_FALSE(pet.desiredVisible());
    EXPECT_FALSE(pet.panel()->isVisible());
    EXPECT_TRUE(product.native().compactPetVisible);
    for (const NativeIMApp app : {NativeIMApp::wecom, NativeIMApp::dingtalk}) {
        NativeShieldController& controller = product.native().controller(app);
        EXPECT_TRUE(controller.compactPetVisible());
        EXPECT_NE(qobject_cast<WexoraCompactPetTilePanel*>(controller.compactPetPanel()), nullptr)
            << "the tile is built by the pet's factory";
    }

    // The tile's click turns the floating pet back on, and the tiles go.
    setSettings(product, true, true);
    EXPECT_TRUE(pet.desiredVisible());
    EXPECT_TRUE(pet.panel()->isVisible());
    EXPECT_FALSE(product.native().compactPetVisible);
    EXPECT_FALSE(product.native().controller(NativeIMApp::wecom).compactPetPanel()->isVisible());
}

TEST_F(PetWiringTest, OnlyFourPersistentActionsDoAnything)
{
    ProductController product(layers());
    product.store().updateSettings([](ShieldSettings& settings) { settings.onboardingDone = true; });
    product.start();
    const WexoraPetActions& actions = product.floatingPet()->model().actions();
    product.mainWindow()->hide();
    const ShieldSettings before = product.store().settings();

    // The ten a chat supplies are no-ops without a chat.
    actions.protect();
    actions.unprotect();
    actions.pause();
    actions.resume();
    actions.setLevel(SoftenLevel::points);
    actions.setCoolCheck(false);
    actions.setPresentationPause(true);
    actions.returnToShield();
    actions.openCounter();
    actions.setSpeaks(false);
    QApplication::processEvents();
    EXPECT_EQ(product.store().settings().encode(), before.encode());
    EXPECT_FALSE(product.mainWindow()->isVisible());
    EXPECT_EQ(product.chatsWindow(), nullptr);

    actions.openApp();
    EXPECT_TRUE(product.mainWindow()->isVisible());
    actions.manageChats();
    ASSERT_NE(product.chatsWindow(), nullptr);
    EXPECT_TRUE(product.chatsWindow()->isVisible());
    actions.closePet();
    EXPECT_FALSE(product.store().settings().wexoraFloatingPetEnabled);
    actions.setFloatingPetEnabled(true);
    EXPECT_TRUE(product.store().settings().wexoraFloatingPetEnabled);
    actions.setFloatingPetEnabled(false);
    EXPECT_FALSE(product.store().settings().wexoraFloatingPetEnabled);
    // Saved, not only published.
    EXPECT_TRUE(m_simulated.preferences.value(ShieldStore::settingsKey()).isValid());
}

TEST_F(PetWiringTest, WithoutAChatClientThePetIsToldNothing)
{
    ProductController product(layers());
    product.start();
    EXPECT_FALSE(product.floatingPetContext());
}

TEST_F(PetWiringTest, ThePetsRefreshSleepsWithoutAChatClientAndWakesWhenOneRuns)
{
    ProductController product(layers());
    product.store().updateSettings([](ShieldSettings& settings) { settings.onboardingDone = true; });
    product.start();
    WexoraFloatingPetController& pet = *product.floatingPet();
    QApplication::processEvents();
    EXPECT_TRUE(product.floatingPetContextIsStill());
    EXPECT_TRUE(pet.refreshSleeping()) << "nothing it shows can change while no chat client runs";

    constexpr qint64 kPetWeCom = 4102;
    m_simulated.workspace->addApplication(RunningApplication{kPetWeCom, bundleIdentifier(NativeIMApp::wecom)});
    product.native().refresh();
    EXPECT_FALSE(product.floatingPetContextIsStill());
    QApplication::processEvents();
    EXPECT_FALSE(pet.refreshSleeping()) << "a running client's chat changes on its own";

    m_simulated.workspace->terminate(kPetWeCom);
    product.native().refresh();
    QApplication::processEvents();
    EXPECT_TRUE(product.floatingPetContextIsStill());
    EXPECT_TRUE(pet.refreshSleeping());
}

// The pet's menu over a grey backdrop, as it shows over a window, saved into the build folder.
QImage renderPetPanel(WexoraFloatingPetController& pet, const QString& name)
{
    QApplication::processEvents();
    QWidget& view = *pet.panel()->content();
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(QColor(0x80, 0x88, 0x90));
    QPainter painter(&image);
    view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    image.save(renderPath(name));
    return image;
}

// While the shield is blocked no chat reader runs and nothing else reaches the pet: the root tells it why,
// its menu's title line says so in either appearance, and the line goes when the shield may run again.
TEST_F(PetWiringTest, ThePetsMenuSaysWhyTheShieldIsBlockedUntilItMayRun)
{
    ProductController product(layers());
    product.store().updateSettings([](ShieldSettings& settings) { settings.onboardingDone = true; });
    product.start();
    WexoraFloatingPetController& pet = *product.floatingPet();
    ASSERT_NE(pet.panel(), nullptr);
    ASSERT_EQ(product.native().blockedReason(), std::nullopt);
    WexoraPetPanelModel& model = pet.model();
    EXPECT_EQ(model.blockedReason(), std::nullopt);

    // The user opens the menu with a click on the pet.
    ASSERT_TRUE(pet.panel()->leftMouseDown(petgeometry::petRect(model.menuPlacement()).center()));
    pet.panel()->leftMouseUp();
    ASSERT_TRUE(model.menuOpen());
    const auto caption = [&]() -> QLabel* {
        WexoraPetMenu* menu = pet.panel()->content()->menu();
        return menu ? menu->findChild<QLabel*>(QStringLiteral("pet-panel-caption")) : nullptr;
    };
    ASSERT_NE(caption(), nullptr);
    EXPECT_FALSE(caption()->text().contains(QStringLiteral("护罩未开启")));

    // The user switches the shield off; the coordinator's next tick blocks it.
    product.store().updateSettings([](ShieldSettings& settings) { settings.nativeShield = false; });
    product.native().refresh();
    ASSERT_EQ(product.native().blockedReason(), QStringLiteral("已关闭"));
    EXPECT_EQ(caption()->text(), QStringLiteral("护罩未开启 · 已关闭"));
    // Once the tap's happy turn is over, the pet sleeps.
    m_simulated.clock.advanceSeconds(10);
    model.expireTransientPose();
    EXPECT_EQ(model.pose(), WexoraPetPose::sleepy);
    m_simulated.clock.advanceSeconds(2); // past the cross-fade, for the renders

    for (const AgencyAppearance appearance : {AgencyAppearance::light, AgencyAppearance::dark}) {
        const bool dark = appearance == AgencyAppearance::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        // The menu takes the stored appearance as it opens.
        model.setMenuOpen(false);
        product.agency().agency().setAppearance(appearance);
        model.setMenuOpen(true);
        WexoraPetMenu* menu = pet.panel()->content()->menu();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(DesignScope::environmentOf(menu).palette.isDark, dark);
        ASSERT_NE(caption(), nullptr);
        EXPECT_EQ(caption()->text(), QStringLiteral("护罩未开启 · 已关闭"));
        EXPECT_TRUE(caption()->isVisible());
        const QImage image =
            renderPetPanel(pet, dark ? QStringLiteral("pet-blocked-dark") : QStringLiteral("pet-blocked-light"));
        const QStringList faint = contrast::faintTexts(*pet.panel()->content(), image);
        EXPECT_TRUE(faint.isEmpty()) << faint.join(QStringLiteral("; ")).toStdString();
        // The whole line is in view, not cut by the close button.
        const QFontMetrics metrics(caption()->font());
        EXPECT_LE(metrics.horizontalAdvance(caption()->text()), caption()->contentsRect().width());
    }

    // Back on: the reason goes at the next tick.
    product.store().updateSettings([](ShieldSettings& settings) { settings.nativeShield = true; });
    product.native().refresh();
    ASSERT_EQ(product.native().blockedReason(), std::nullopt);
    EXPECT_EQ(model.blockedReason(), std::nullopt);
    EXPECT_FALSE(caption()->text().contains(QStringLiteral("护罩未开启")));

    // Another reason reaches it the same way: the Accessibility permission withdrawn.
    m_simulated.accessibility->setTrusted(false);
    product.native().refresh();
    EXPECT_EQ(caption()->text(), QStringLiteral("护罩未开启 · 需要辅助功能权限"));
    EXPECT_TRUE(caption()->isVisible());
    EXPECT_LE(QFontMetrics(caption()->font()).horizontalAdvance(caption()->text()), caption()->contentsRect().width())
        << "the longest reason fits the line too";
}

} // namespace
} // namespace wexora

#include "PetRenderSupport.h"
#include "design/AgencyAppearance.h"
#include "design/AgencyThemed.h"
#include "design/DesignScope.h"
#include "doubles/ManualClock.h"
#include "doubles/MemoryPreferences.h"
#include "overlay/WexoraCompactPetTileModel.h"
#include "pet/PetTestCases.h"
#include "pet/WexoraCompactPetTile.h"
#include "pet/WexoraFloatingPetView.h"
#include "pet/WexoraPetBustView.h"
#include "pet/WexoraPetMenu.h"
#include "pet/WexoraPetPanelModel.h"
#include "platform/Appearance.h"
#include "support/TextContrast.h"

#include <QtGui/QAccessible>
#include <QtGui/QAccessibleActionInterface>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using ViewPlacement = WexoraFloatingPetMenuPlacement;

WexoraFloatingPetContext viewChat(bool isProtected = true)
{
    WexoraFloatingPetContext context;
    context.sessionKey = QStringLiteral("wecom|a");
    context.source = ChatSource::wecom;
    context.appName = QStringLiteral("企业微信");
    context.isProtected = isProtected;
    return context;
}

class PetPanelViewTest : public testing::Test {
protected:
    ManualClock clock;
    MemoryPreferences preferences;
    WexoraPetPanelModel model{clock};

    std::unique_ptr<WexoraFloatingPetView> makeView()
    {
        auto view = std::make_unique<WexoraFloatingPetView>(
            model, [this] { return clock.now(); }, &preferences, nullptr,
            WexoraFloatingPetView::Overrides{
                .previewDate = clock.now(), .previewPose = std::nullopt, .reduceMotion = true});
        view->show();
        return view;
    }
    void viewSettle(const WexoraFloatingPetContext& context)
    {
        model.apply(context, clock.now());
        clock.advanceSeconds(4);
        model.apply(context, clock.now());
    }
    QAbstractButton* button(WexoraFloatingPetView& view, const char* name)
    {
        EXPECT_NE(view.menu(), nullptr);
        return view.menu() ? view.menu()->button(QString::fromLatin1(name)) : nullptr;
    }
};

struct PanelCase {
    const char* name;
    ViewPlacement placement;
    const char* appearance;
    std::optional<bool> confirmation; // none, protect (true) or remove (false)
};

class PanelRender : public PetPanelViewTest, public testing::WithParamInterface<PanelCase> {};

TEST_P(PanelRender, LaysThePetAndMenuOutForThePlacement)
{
    preferences.setValue(QString::fromLatin1(kAgencyAppearanceKey), QString::fromLatin1(GetParam().appearance));
    WexoraFloatingPetContext context = viewChat();
    context.status = NativePetStatus::paused;
    viewSettle(context);
    model.setMenuPlacement(GetParam().placement);
    model.setMenuOpen(true);
    if (GetParam().confirmation)
        model.requestProtection(*GetParam().confirmation);
    auto view = makeView();
    ASSERT_NE(view->menu(), nullptr);
    const QRectF pet =
        GetParam().placement == ViewPlacement::belowPet ? QRectF(134, 6, 128, 128) : QRectF(134, 256, 128, 128);
    const QRectF menu =
        GetParam().placement == ViewPlacement::belowPet ? QRectF(3, 146, 262, 238) : QRectF(3, 6, 262, 238);
    EXPECT_EQ(QRectF(view->artwork()->geometry()), pet);
    EXPECT_EQ(QRectF(view->menu()->geometry()), menu);
    QApplication::processEvents();
    const QImage image = renderOver(*view, QColor(0x80, 0x88, 0x90));
    image.save(renderPath(QStringLiteral("panel-%1").arg(QString::fromLatin1(GetParam().name).replace(u'_', u'-'))));
    // Every row's text reads against the card, light or dark.
    const QStringList faint = contrast::faintTexts(*view, image);
    EXPECT_TRUE(faint.isEmpty()) << faint.join(QStringLiteral("; ")).toStdString();
    // The pet is drawn at its rect and the card at its rect; the gap between them shows the window below (only
    // the card's faint shadow falls there).
    const QImage bare = renderOver(*view, Qt::transparent);
    EXPECT_GT(opaquePixels(bare, pet.toRect()), 128 * 128 / 5);
    EXPECT_GT(opaquePixels(bare, menu.toRect().adjusted(20, 20, -20, -20)), 200 * 190);
    const int gapTop = GetParam().placement == ViewPlacement::belowPet ? 136 : 246;
    EXPECT_EQ(opaquePixels(bare, QRect(140, gapTop, 100, 6), 80), 0);
    // The card follows the stored appearance.
    const bool dark = QString::fromLatin1(GetParam().appearance) == QStringLiteral("dark");
    const QColor card = bare.pixelColor(menu.toRect().center().x(), int(menu.bottom()) - 6);
    EXPECT_EQ(card.lightness() < 128, dark) << card.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, PanelRender,
                         testing::Values(PanelCase{"below_light", ViewPlacement::belowPet, "light", std::nullopt},
                                         PanelCase{"below_dark", ViewPlacement::belowPet, "dark", std::nullopt},
                                         PanelCase{"above_light", ViewPlacement::abovePet, "light", std::nullopt},
                                         PanelCase{"above_dark", ViewPlacement::abovePet, "dark", std::nullopt},
                                         PanelCase{"below_light_protect", ViewPlacement::belowPet, "light", true},
                                         PanelCase{"above_dark_remove", ViewPlacement::abovePet, "dark", false}),
                         CaseName());

TEST_F(PetPanelViewTest, TheMenuExistsOnlyWhileOpen)
{
    viewSettle(viewChat());
    auto view = makeView();
    EXPECT_EQ(view->menu(), nullptr);
    model.setMenuOpen(true);
    ASSERT_NE(view->menu(), nullptr);
    model.setMenuOpen(false);
    EXPECT_EQ(view->menu(), nullptr);
}

TEST_F(PetPanelViewTest, AScreenReaderSeesOneButtonWhosePressIsATap)
{
    viewSettle(viewChat());
    auto view = makeView();
    auto* artwork = view->findChild<WexoraPetArtworkView*>();
    ASSERT_NE(artwork, nullptr);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(artwork);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_EQ(element->childCount(), 0);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Wexora桌宠"));
    EXPECT_EQ(element->text(QAccessible::Description), QStringLiteral("点击打开这个会话的面板，拖动可以换位置"));
    QAccessibleActionInterface* actions = element->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});

    ASSERT_FALSE(model.menuOpen());
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(model.menuOpen()) << "the press opens the menu as a click on the pet does";
    EXPECT_NE(view->menu(), nullptr);
}

// The still figure elsewhere (settings, tiles) has no press: it stays an image.
TEST(PetArtworkAccessibility, AFigureWithoutAPressIsNoButton)
{
    WexoraPetArtworkView artwork([](const QDateTime&) { return TimelineArtwork{}; }, [] { return QDateTime(); }, 34);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&artwork);
    ASSERT_NE(element, nullptr);
    EXPECT_NE(element->role(), QAccessible::Button);
}

TEST_F(PetPanelViewTest, TheSwitchAsksAndKeepsShowingTheRealState)
{
    viewSettle(viewChat(true));
    model.setMenuOpen(true);
    auto view = makeView();
    auto* toggle = button(*view, "pet-panel-protection");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    toggle->click();
    EXPECT_EQ(model.protectionConfirmation(), WexoraProtectionConfirmation::remove);
    EXPECT_TRUE(toggle->isChecked()) << "still protected until confirmed";
    EXPECT_EQ(button(*view, "pet-panel-confirm")->text(), QStringLiteral("确认移出"));
    button(*view, "pet-panel-cancel")->click();
    EXPECT_FALSE(model.protectionConfirmation());
}

TEST_F(PetPanelViewTest, UnprotectedChatsHaveNoChipsOrCounter)
{
    int levels = 0;
    WexoraFloatingPetContext context = viewChat(false);
    context.actions.setLevel = [&](SoftenLevel) { ++levels; };
    viewSettle(context);
    model.setMenuOpen(true);
    auto view = makeView();
    auto* chip = button(*view, "pet-panel-level-2");
    ASSERT_NE(chip, nullptr);
    EXPECT_FALSE(chip->isEnabled());
    chip->click();
    EXPECT_EQ(levels, 0);
    EXPECT_FALSE(button(*view, "pet-panel-counter")->isVisibleTo(view->menu()));
    EXPECT_FALSE(button(*view, "pet-panel-return")->isVisibleTo(view->menu()));
}

TEST_F(PetPanelViewTest, RowActionsCloseTheMenuAndClearTheConfirmation)
{
    int openApp = 0, counter = 0, closePet = 0, returns = 0;
    WexoraFloatingPetContext context = viewChat(true);
    context.status = NativePetStatus::originalWeb;
    context.actions.openApp = [&] { ++openApp; };
    context.actions.openCounter = [&] { ++counter; };
    context.actions.closePet = [&] { ++closePet; };
    context.actions.returnToShield = [&] { ++returns; };
    viewSettle(context);
    for (const char* row : {"pet-panel-open-app", "pet-panel-counter", "pet-panel-close-pet"}) {
        model.setMenuOpen(true);
        model.requestProtection(true);
        auto view = makeView();
        EXPECT_TRUE(button(*view, "pet-panel-return")->isVisibleTo(view->menu()));
        button(*view, row)->click();
        EXPECT_FALSE(model.menuOpen()) << row;
        EXPECT_FALSE(model.protectionConfirmation()) << row;
    }
    EXPECT_EQ(openApp, 1);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(closePet, 1);
    EXPECT_EQ(returns, 0);
}

TEST_F(PetPanelViewTest, AStaleCounterButtonDoesNothing)
{
    int counter = 0;
    WexoraFloatingPetContext context = viewChat(true);
    context.canRant = false;
    context.actions.openCounter = [&] { ++counter; };
    viewSettle(context);
    model.setMenuOpen(true);
    auto view = makeView();
    auto* button = view->menu()->button(QStringLiteral("pet-panel-counter"));
    EXPECT_FALSE(button->isEnabled());
    emit button->clicked(); // as a stale press would
    EXPECT_EQ(counter, 0);
    EXPECT_TRUE(model.menuOpen());
}

TEST_F(PetPanelViewTest, FeishuChatsHideOpenApp)
{
    WexoraFloatingPetContext context = viewChat(true);
    context.source = ChatSource::feishu;
    viewSettle(context);
    model.setMenuOpen(true);
    auto view = makeView();
    EXPECT_FALSE(button(*view, "pet-panel-open-app")->isVisibleTo(view->menu()));
}

// The tile in all eleven states, light and dark, in one sheet.
TEST(CompactPetTile, DrawsEveryStatus)
{
    ManualClock clock;
    const QList<NativePetStatus> statuses{NativePetStatus::idle,
                                          NativePetStatus::unprotected,
                                          NativePetStatus::takeover,
                                          NativePetStatus::thorn,
                                          NativePetStatus::processing,
                                          NativePetStatus::paused,
                                          NativePetStatus::presentationPaused,
                                          NativePetStatus::originalWeb,
                                          NativePetStatus::unreadable,
                                          NativePetStatus::serviceDown,
                                          NativePetStatus::disconnected};
    QImage sheet(2 * (176 + 16) + 16, int(statuses.size()) * (46 + 10) + 16, QImage::Format_ARGB32);
    sheet.fill(QColor(0x80, 0x88, 0x90));
    QPainter painter(&sheet);
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        ScriptedAppearance appearance(scheme);
        for (int i = 0; i < statuses.size(); ++i) {
            WexoraCompactPetTileModel model(statuses[i], QStringLiteral("企业微信"));
            WexoraCompactPetTilePanel panel(model, &appearance, [&clock] { return clock.now(); });
            const QImage tile = renderOver(panel, Qt::transparent);
            painter.drawImage(16 + (scheme == ColorScheme::dark ? 192 : 0), 16 + i * 56, tile);
            EXPECT_GT(opaquePixels(tile, QRect(8, 6, 34, 34)), 34 * 34 / 5) << "the pet is drawn";
            const QColor surface = tile.pixelColor(150, 4);
            EXPECT_EQ(surface.lightness() < 128, scheme == ColorScheme::dark);
        }
    }
    painter.end();
    sheet.save(renderPath(QStringLiteral("tile-statuses")));
}

TEST(CompactPetTile, StatusTable)
{
    const auto paused = WexoraCompactPetTileStatus::forStatus(NativePetStatus::paused);
    const auto presenting = WexoraCompactPetTileStatus::forStatus(NativePetStatus::presentationPaused);
    EXPECT_EQ(paused.text, QStringLiteral("已暂停"));
    EXPECT_EQ(presenting.text, paused.text);
    EXPECT_EQ(presenting.symbol, Symbol("pause.fill"));
    const auto thorn = WexoraCompactPetTileStatus::forStatus(NativePetStatus::thorn);
    const auto idle = WexoraCompactPetTileStatus::forStatus(NativePetStatus::idle);
    EXPECT_EQ(thorn.text, idle.text);
    EXPECT_EQ(thorn.symbol, Symbol("checkmark.shield.fill"));
    EXPECT_EQ(thorn.pose, WexoraPetPose::protect);
    EXPECT_EQ(idle.pose, WexoraPetPose::idle);
    EXPECT_EQ(WexoraCompactPetTileStatus::forStatus(NativePetStatus::takeover).pose, WexoraPetPose::thinking);
    EXPECT_EQ(WexoraCompactPetTileStatus::forStatus(NativePetStatus::disconnected).text, QStringLiteral("需要连接"));
}

TEST(CompactPetTile, ClickExpandsAndFollowsTheModel)
{
    ManualClock clock;
    ScriptedAppearance appearance(ColorScheme::light);
    int expands = 0;
    WexoraCompactPetTileModel model(NativePetStatus::unprotected, QStringLiteral("企业微信"), Skin::glassLight(),
                                    [&] { ++expands; });
    WexoraCompactPetTilePanel panel(model, &appearance, [&clock] { return clock.now(); });
    EXPECT_EQ(panel.size(), QSize(176, 46));
    EXPECT_EQ(panel.tile()->accessibleName(), QStringLiteral("Wexora，企业微信，未防护"));
    panel.tile()->click();
    EXPECT_EQ(expands, 1);
    model.update(NativePetStatus::paused, QStringLiteral("钉钉"), Skin::glassLight());
    EXPECT_EQ(panel.tile()->accessibleName(), QStringLiteral("Wexora，钉钉，已暂停"));
    // The desktop's scheme, not the app's setting, colours it.
    appearance.setColorScheme(ColorScheme::dark);
    EXPECT_TRUE(panel.host()->environment().palette.isDark);
}

} // namespace
} // namespace wexora

namespace wexora {
namespace {

// Every row of the fullest menu (a protected chat, a pending confirmation, the return and open-app buttons)
// can be brought into the card: the scroll area fills the card and scrolls what does not fit.
TEST_F(PetPanelViewTest, EveryRowOfTheFullestMenuFitsTheCardOrScrollsIntoIt)
{
    WexoraFloatingPetContext context = viewChat(true);
    context.status = NativePetStatus::originalWeb;
    viewSettle(context);
    model.setMenuOpen(true);
    model.requestProtection(false);
    auto view = makeView();
    WexoraPetMenu* menu = view->menu();
    ASSERT_NE(menu, nullptr);
    QApplication::processEvents();
    QScrollArea* scroll = menu->scrollArea();
    EXPECT_EQ(scroll->geometry(), menu->rect()) << "the scroll area fills the whole card";
    const QStringList rows{QStringLiteral("pet-panel-collapse"), QStringLiteral("pet-panel-protection"),
                           QStringLiteral("pet-panel-confirm"),  QStringLiteral("pet-panel-cancel"),
                           QStringLiteral("pet-panel-return"),   QStringLiteral("pet-panel-level-0"),
                           QStringLiteral("pet-panel-counter"),  QStringLiteral("pet-panel-open-app"),
                           QStringLiteral("pet-panel-close-pet")};
    const QImage image = renderOver(*view, QColor(0x80, 0x88, 0x90));
    image.save(renderPath(QStringLiteral("panel-fullest-top")));
    for (const QString& name : rows) {
        SCOPED_TRACE(name.toStdString());
        QAbstractButton* row = menu->button(name);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(row->isVisible());
        scroll->ensureWidgetVisible(row, 0, 0);
        QApplication::processEvents();
        const QRect inCard(row->mapTo(menu, QPoint()), row->size());
        EXPECT_TRUE(menu->rect().contains(inCard))
            << inCard.x() << "," << inCard.y() << " " << inCard.width() << "x" << inCard.height();
    }
    // Scrolled to the end, the close-pet note is whole inside the card too.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const QList<QLabel*> labels = menu->findChildren<QLabel*>();
    const auto note = std::find_if(labels.begin(), labels.end(), [](QLabel* label) {
        return label->text() == QStringLiteral("关掉后会收成旁边的小贴片，防护还在。");
    });
    ASSERT_NE(note, labels.end());
    EXPECT_TRUE(menu->rect().contains(QRect((*note)->mapTo(menu, QPoint()), (*note)->size())));
    renderOver(*view, QColor(0x80, 0x88, 0x90)).save(renderPath(QStringLiteral("panel-fullest-scrolled")));
}

// The card reads the stored appearance again as it is rebuilt: a change in the settings shows at the next
// opening without a restart.
TEST_F(PetPanelViewTest, TheMenuTakesTheStoredAppearanceAtEachRebuild)
{
    preferences.setValue(QString::fromLatin1(kAgencyAppearanceKey), QStringLiteral("light"));
    viewSettle(viewChat());
    auto view = makeView();
    model.setMenuOpen(true);
    ASSERT_NE(view->menu(), nullptr);
    EXPECT_FALSE(DesignScope::environmentOf(view->menu()).palette.isDark);
    model.setMenuOpen(false);
    preferences.setValue(QString::fromLatin1(kAgencyAppearanceKey), QStringLiteral("dark"));
    model.setMenuOpen(true);
    ASSERT_NE(view->menu(), nullptr);
    EXPECT_TRUE(DesignScope::environmentOf(view->menu()).palette.isDark);
    const QImage bare = renderOver(*view, Qt::transparent);
    EXPECT_LT(bare.pixelColor(view->menu()->geometry().center().x(), view->menu()->geometry().bottom() - 6).lightness(),
              128);
}

// With no chat in front the switch cannot protect anything: it says so instead of asking for a confirmation.
TEST_F(PetPanelViewTest, TheSwitchWithNoChatInFrontSaysWhy)
{
    model.setMenuOpen(true);
    auto view = makeView();
    ASSERT_FALSE(model.hasContext());
    WexoraPetMenu* menu = view->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->noChatNote()->isVisible());
    menu->button(QStringLiteral("pet-panel-protection"))->click();
    EXPECT_FALSE(model.protectionConfirmation().has_value());
    EXPECT_TRUE(menu->noChatNote()->isVisible());
    EXPECT_FALSE(menu->button(QStringLiteral("pet-panel-protection"))->isChecked());
    // A chat coming to the front takes the note away; the switch then asks as usual.
    viewSettle(viewChat(false));
    EXPECT_FALSE(menu->noChatNote()->isVisible());
    menu->button(QStringLiteral("pet-panel-protection"))->click();
    EXPECT_EQ(model.protectionConfirmation(), WexoraProtectionConfirmation::protect);
}

} // namespace
} // namespace wexora

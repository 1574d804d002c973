#include "doubles/MemoryPreferences.h"
#include "overlay/WexoraCompactPetTileModel.h"
#include "pet/WexoraPetPlacement.h"

#include "pet/PetTestCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace wexora {
namespace {

using Placement = WexoraFloatingPetMenuPlacement;
const QRectF kScreen(0, 0, 1440, 875);

// The pet's screen rect for a panel origin with the menu below.
QRectF petOnScreen(QPointF origin)
{
    return {origin.x() + 134, origin.y() + 390 - 134, 128, 128};
}

TEST(DefaultPanelOrigin, WithoutAChatIsTheTopRightCorner)
{
    EXPECT_EQ(defaultPanelOrigin(std::nullopt, kScreen), QPointF(1164, 477));
    // A chat away from the corner leaves the corner free.
    EXPECT_EQ(defaultPanelOrigin(QRectF(0, 0, 400, 300), kScreen), QPointF(1164, 477));
}

struct SpotCase {
    const char* name;
    QRectF chat;
    QPointF origin;
};

class DefaultSpot : public testing::TestWithParam<SpotCase> {};

TEST_P(DefaultSpot, GoesBesideTheChatInOrder)
{
    const QPointF origin = defaultPanelOrigin(GetParam().chat, kScreen);
    EXPECT_EQ(origin, GetParam().origin);
    // Whatever the spot, the panel stays 8 points inside the screen.
    EXPECT_TRUE(kScreen.adjusted(8, 8, -8, -8).contains(QRectF(origin, QSizeF(268, 390))));
}

// Each chat covers the top-right spot; the rules then try right of, above, below and left of it. Right of
// and above the chat both lie beyond that corner, so on the chat's own screen they never fit once the corner
// is covered: below and left are what remains, then the corner itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultSpot,
    testing::Values(
        // Below: the pet's top edge 8 points under the chat.
        SpotCase{"below", QRectF(1100, 500, 340, 375), QPointF(1164, 500 - 8 - 384)},
        // The chat reaches too low for below: left, the pet's right edge 8 points left of the chat.
        SpotCase{"left", QRectF(900, 150, 540, 725), QPointF(900 - 8 - 262, 477)},
        // Nothing is free: the clamped top-right spot, over the chat.
        SpotCase{"covered", QRectF(0, 0, 1440, 875), QPointF(1164, 477)}),
    CaseName());

TEST(DefaultSpot, NeverTouchesTheChatWhenItMovesAside)
{
    const QRectF chat(1100, 500, 340, 375);
    EXPECT_TRUE(petOnScreen({1164, 477}).intersects(chat)) << "the corner is taken";
    EXPECT_FALSE(petOnScreen(defaultPanelOrigin(chat, kScreen)).intersects(chat));
}

struct LayoutCase {
    const char* name;
    QPointF pet;
    QRectF visible;
    Placement placement;
};

class PanelLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(PanelLayout, ChoosesTheMenuSideWithoutMovingThePet)
{
    const auto [placement, origin] = panelLayout(GetParam().pet, GetParam().visible);
    EXPECT_EQ(placement, GetParam().placement);
    EXPECT_EQ(petgeometry::petOriginFromPanel(origin, placement), GetParam().pet) << "the pet never moves";
    if (placement == Placement::belowPet) {
        EXPECT_EQ(origin, GetParam().pet - QPointF(134, 256));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PanelLayout,
    testing::Values(LayoutCase{"fitsBelow", {600, 500}, kScreen, Placement::belowPet},
                    LayoutCase{"lowOnScreenGoesAbove", {600, 20}, kScreen, Placement::abovePet},
                    // Neither fits on a short screen: more visible area wins.
                    LayoutCase{"moreAreaBelow", {600, 250}, QRectF(0, 0, 1440, 380), Placement::belowPet},
                    LayoutCase{"moreAreaAbove", {600, 40}, QRectF(0, 0, 1440, 380), Placement::abovePet},
                    // Symmetric: the pet in the middle of a screen too short for either; a tie goes below.
                    LayoutCase{"tieGoesBelow", {600, 125}, QRectF(0, 0, 1440, 378), Placement::belowPet},
                    LayoutCase{"offEveryScreenTie", {-5000, -5000}, kScreen, Placement::belowPet}),
    CaseName());

struct ClampCase {
    const char* name;
    QPointF origin;
    QRectF visible;
    QPointF clamped;
};

class Clamp : public testing::TestWithParam<ClampCase> {};

TEST_P(Clamp, KeepsThePanelEightPointsIn)
{
    EXPECT_EQ(clampPanelOrigin(GetParam().origin, GetParam().visible), GetParam().clamped);
}

constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Cases, Clamp,
                         testing::Values(ClampCase{"inside", {300, 200}, kScreen, {300, 200}},
                                         ClampCase{"leftBottom", {-50, -50}, kScreen, {8, 8}},
                                         ClampCase{"rightTop", {2000, 2000}, kScreen, {1164, 477}},
                                         // A screen smaller than the panel: the lower bound wins.
                                         ClampCase{"emptyRange", {500, 500}, QRectF(100, 50, 200, 300), {108, 58}},
                                         ClampCase{
                                             "secondScreen", {1500, 100}, QRectF(1440, 0, 1920, 1080), {1500, 100}},
                                         ClampCase{"huge", {1e300, -1e300}, kScreen, {1164, 8}},
                                         ClampCase{"infinite", {kInf, -kInf}, kScreen, {1164, 8}},
                                         ClampCase{"notANumber", {std::nan(""), std::nan("")}, kScreen, {8, 8}}),
                         CaseName());

struct ScreenCase {
    const char* name;
    std::optional<QRectF> frame;
    QList<QRectF> screens;
    int screen;
};

class ScreenForFrame : public testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenForFrame, PicksTheScreenShowingMost)
{
    EXPECT_EQ(screenForFrame(GetParam().frame, GetParam().screens, 0), GetParam().screen);
}

const QList<QRectF> kTwoScreens{QRectF(0, 0, 1440, 900), QRectF(1440, 0, 1440, 900)};

INSTANTIATE_TEST_SUITE_P(Cases, ScreenForFrame,
                         testing::Values(ScreenCase{"noFrameMain", std::nullopt, kTwoScreens, 0},
                                         ScreenCase{"mostlySecond", QRectF(1300, 100, 600, 400), kTwoScreens, 1},
                                         ScreenCase{"mostlyFirst", QRectF(1000, 100, 600, 400), kTwoScreens, 0},
                                         ScreenCase{"exactTieEarlier", QRectF(1240, 100, 400, 400), kTwoScreens, 0},
                                         ScreenCase{"offEveryScreen", QRectF(-5000, 0, 100, 100), kTwoScreens, 0},
                                         ScreenCase{"noScreens", QRectF(0, 0, 100, 100), {}, 0}),
                         CaseName());

struct KeysCase {
    const char* name;
    QVariantMap stored;
    std::optional<QPointF> loaded;
    bool writesCurrent;
};

class PositionStore : public testing::TestWithParam<KeysCase> {};

TEST_P(PositionStore, ReadsThreeGenerationsOfKeys)
{
    MemoryPreferences preferences;
    for (auto it = GetParam().stored.begin(); it != GetParam().stored.end(); ++it)
        preferences.setValue(it.key(), it.value());
    const WexoraFloatingPetPositionStore store(preferences);
    EXPECT_EQ(store.load(), GetParam().loaded);
    if (GetParam().writesCurrent) {
        ASSERT_TRUE(GetParam().loaded);
        EXPECT_EQ(preferences.value(WexoraFloatingPetPositionStore::kXKey).toDouble(), GetParam().loaded->x());
        EXPECT_EQ(preferences.value(WexoraFloatingPetPositionStore::kYKey).toDouble(), GetParam().loaded->y());
        EXPECT_EQ(preferences.value(WexoraFloatingPetPositionStore::kVersionKey).toInt(), 3);
    }
    // Older keys are left where they were.
    for (auto it = GetParam().stored.begin(); it != GetParam().stored.end(); ++it) {
        if (GetParam().writesCurrent && (it.key() == WexoraFloatingPetPositionStore::kXKey ||
                                         it.key() == WexoraFloatingPetPositionStore::kVersionKey))
            continue;
        EXPECT_EQ(preferences.value(it.key()), it.value());
    }
    if (!GetParam().writesCurrent) {
        EXPECT_EQ(preferences.dictionary().size(), GetParam().stored.size()) << "a plain read writes nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PositionStore,
    testing::Values(
        KeysCase{"nothing", {}, std::nullopt, false},
        KeysCase{"current",
                 {{"shield.floatingPet.bustPetOrigin.x", 10.5}, {"shield.floatingPet.bustPetOrigin.y", 20.0}},
                 QPointF(10.5, 20),
                 false},
        KeysCase{"currentWinsOverPrevious",
                 {{"shield.floatingPet.bustPetOrigin.x", 1.0},
                  {"shield.floatingPet.bustPetOrigin.y", 2.0},
                  {"shield.floatingPet.petOrigin.x", 3.0},
                  {"shield.floatingPet.petOrigin.y", 4.0}},
                 QPointF(1, 2),
                 false},
        KeysCase{"previousMoves",
                 {{"shield.floatingPet.petOrigin.x", 3.0}, {"shield.floatingPet.petOrigin.y", 4.0}},
                 QPointF(3, 4),
                 true},
        KeysCase{"halfCurrentFallsBack",
                 {{"shield.floatingPet.bustPetOrigin.x", 1.0},
                  {"shield.floatingPet.petOrigin.x", 3.0},
                  {"shield.floatingPet.petOrigin.y", 4.0}},
                 QPointF(3, 4),
                 true},
        KeysCase{"oldestConverts",
                 {{"shield.floatingPet.origin.x", 100.0}, {"shield.floatingPet.origin.y", 200.0}},
                 QPointF(244, 523),
                 true},
        KeysCase{"oldestWithVersion2",
                 {{"shield.floatingPet.origin.x", 100.0},
                  {"shield.floatingPet.origin.y", 200.0},
                  {"shield.floatingPet.position.version", 2}},
                 QPointF(244, 523),
                 true},
        KeysCase{"oldestIgnoredAtVersion3",
                 {{"shield.floatingPet.origin.x", 100.0},
                  {"shield.floatingPet.origin.y", 200.0},
                  {"shield.floatingPet.position.version", 3}},
                 std::nullopt,
                 false},
        KeysCase{"textReadsAsZero",
                 {{"shield.floatingPet.bustPetOrigin.x", "left"}, {"shield.floatingPet.bustPetOrigin.y", 7.0}},
                 QPointF(0, 7),
                 false}),
    CaseName());

TEST(PositionStore, SavesTheCurrentKeysWithVersion3)
{
    MemoryPreferences preferences;
    const WexoraFloatingPetPositionStore store(preferences);
    store.save({12.25, -40});
    EXPECT_EQ(store.load(), QPointF(12.25, -40));
    EXPECT_EQ(preferences.value(WexoraFloatingPetPositionStore::kVersionKey).toInt(), 3);
}

TEST(PanelGeometry, PetOriginRoundTrips)
{
    for (const Placement placement : {Placement::belowPet, Placement::abovePet}) {
        const QPointF panel(300, 100);
        const QPointF pet = petgeometry::petOriginFromPanel(panel, placement);
        EXPECT_EQ(petgeometry::panelOriginFromPet(pet, placement), panel);
    }
    EXPECT_EQ(petgeometry::petOriginFromPanel({0, 0}, Placement::belowPet), QPointF(134, 256));
    EXPECT_EQ(petgeometry::petOriginFromPanel({0, 0}, Placement::abovePet), QPointF(134, 6));
}

struct TileCase {
    const char* name;
    QRectF chat;
    QRectF tile;
};

class TileFrame : public testing::TestWithParam<TileCase> {};

TEST_P(TileFrame, SitsInTheTopRightCorner)
{
    EXPECT_EQ(compactPetTileFrame(GetParam().chat), GetParam().tile);
}

INSTANTIATE_TEST_SUITE_P(Cases, TileFrame,
                         testing::Values(TileCase{"full", {100, 200, 600, 500}, {514, 644, 176, 46}},
                                         TileCase{"shrunk", {0, 0, 150, 40}, {10, 10, 130, 20}},
                                         TileCase{"tiny", {0, 0, 15, 12}, {5, 2, 0, 0}},
                                         TileCase{"empty", {50, 50, 0, 100}, {}}, TileCase{"null", {}, {}}),
                         CaseName());

} // namespace
} // namespace wexora

#include "overlay/WexoraCompactPetTileModel.h"
#include "overlay/WexoraFloatingPetContext.h"
#include "overlay/WexoraNudgeGate.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

TEST(WexoraNudgeGate, SpeaksOncePerKeyIn900Seconds)
{
    WexoraNudgeGate gate;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    EXPECT_TRUE(gate.shouldSpeak(QStringLiteral("wecom|a"), start));
    EXPECT_FALSE(gate.shouldSpeak(QStringLiteral("wecom|a"), start.addSecs(899)));
    EXPECT_TRUE(gate.shouldSpeak(QStringLiteral("wecom|b"), start.addSecs(10))) << "keys are independent";
    EXPECT_TRUE(gate.shouldSpeak(QStringLiteral("wecom|a"), start.addSecs(900)));
    // The quiet time counts from the last yes, not from a refusal.
    EXPECT_FALSE(gate.shouldSpeak(QStringLiteral("wecom|a"), start.addSecs(1700)));
    EXPECT_TRUE(gate.shouldSpeak(QStringLiteral("wecom|a"), start.addSecs(1800)));
}

TEST(WexoraCompactPetTileModel, PublishesOnlyRealChanges)
{
    WexoraCompactPetTileModel model(NativePetStatus::idle, QStringLiteral("企业微信"), Skin::glassLight());
    int status = 0, name = 0, skin = 0;
    QObject::connect(&model, &WexoraCompactPetTileModel::statusChanged, [&] { ++status; });
    QObject::connect(&model, &WexoraCompactPetTileModel::appNameChanged, [&] { ++name; });
    QObject::connect(&model, &WexoraCompactPetTileModel::skinChanged, [&] { ++skin; });

    model.update(NativePetStatus::idle, QStringLiteral("企业微信"), Skin::glassDark());
    EXPECT_EQ(status + name + skin, 0) << "skins count as equal by id";

    model.update(NativePetStatus::thorn, QStringLiteral("钉钉"), Skin::neon());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(name, 1);
    EXPECT_EQ(skin, 1);
    EXPECT_EQ(model.status(), NativePetStatus::thorn);
    EXPECT_EQ(model.appName(), QStringLiteral("钉钉"));
    EXPECT_EQ(model.skin().id, SkinID::neon);

    model.update(NativePetStatus::thorn, QStringLiteral("钉钉"), Skin::neon());
    EXPECT_EQ(status + name + skin, 3);

    int expanded = 0;
    model.onExpand = [&] { ++expanded; };
    model.onExpand();
    EXPECT_EQ(expanded, 1);
}

TEST(WexoraCompactPetTileModel, TileFrameSitsInTheTopRightCorner)
{
    struct Case {
        const char* what;
        QRectF frame;
        QRectF expected;
    };
    const Case cases[] = {
        {"a null frame", QRectF(), QRectF()},
        {"an empty frame", {10, 10, 0, 300}, QRectF()},
        {"full size, 10 in from right and top (bottom-left origin)", {100, 200, 800, 600}, {714, 744, 176, 46}},
        {"exactly 196 × 66", {0, 0, 196, 66}, {10, 10, 176, 46}},
        {"a small area shrinks the tile", {0, 0, 120, 50}, {10, 10, 100, 30}},
        {"a sliver gives a tile of no size", {0, 0, 15, 15}, {5, 5, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compactPetTileFrame(c.frame), c.expected) << c.what;
}

TEST(WexoraPetActions, UnsetActionsAreSafeToCall)
{
    WexoraFloatingPetContext context;
    context.actions.protect();
    context.actions.setLevel(SoftenLevel::points);
    context.actions.setFloatingPetEnabled(false);
    context.actions.returnToShield();
    EXPECT_EQ(context.status, NativePetStatus::idle);
    EXPECT_TRUE(context.canRant);
}

} // namespace
} // namespace wexora

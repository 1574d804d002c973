// The shield model publishes a field only when its value changes, and its callbacks do nothing until the
// controller connects them.
#include "ShieldViewFixtures.h"
#include "overlay/NativeShieldModel.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace fixtures;

struct FieldCase {
    const char* name;
    void (NativeShieldModel::*signal)();
    std::function<void(NativeShieldModel&)> setInitial;
    std::function<void(NativeShieldModel&)> setOther;
};

class ModelFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(ModelFieldTest, PublishesOnlyChanges)
{
    const FieldCase& c = GetParam();
    NativeShieldModel model;
    QSignalSpy spy(&model, c.signal);
    c.setInitial(model);
    EXPECT_EQ(spy.count(), 0) << "the initial value again";
    c.setOther(model);
    EXPECT_EQ(spy.count(), 1);
    c.setOther(model);
    EXPECT_EQ(spy.count(), 1) << "the same value twice";
    c.setInitial(model);
    EXPECT_EQ(spy.count(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ModelFieldTest,
    testing::Values(FieldCase{"layout", &NativeShieldModel::layoutChanged,
                              [](auto& m) { m.setLayout(NativeShieldLayout::empty()); },
                              [](auto& m) { m.setLayout(chatLayout()); }},
                    FieldCase{"skin", &NativeShieldModel::skinChanged, [](auto& m) { m.setSkin(Skin::glassLight()); },
                              [](auto& m) { m.setSkin(Skin::neon()); }},
                    FieldCase{"shieldState", &NativeShieldModel::shieldStateChanged,
                              [](auto& m) { m.setShieldState(NativeShieldState::hidden); },
                              [](auto& m) { m.setShieldState(NativeShieldState::protectedChat); }},
                    FieldCase{"status", &NativeShieldModel::statusChanged,
                              [](auto& m) { m.setStatus(NativePetStatus::idle); },
                              [](auto& m) { m.setStatus(NativePetStatus::thorn); }},
                    FieldCase{"takeover", &NativeShieldModel::takeoverChanged, [](auto& m) { m.setTakeover(false); },
                              [](auto& m) { m.setTakeover(true); }},
                    FieldCase{"unreadable", &NativeShieldModel::unreadableChanged,
                              [](auto& m) { m.setUnreadable(false); }, [](auto& m) { m.setUnreadable(true); }},
                    FieldCase{"level", &NativeShieldModel::levelChanged, [](auto& m) { m.setLevel(SoftenLevel::mid); },
                              [](auto& m) { m.setLevel(SoftenLevel::points); }},
                    FieldCase{"coolCheck", &NativeShieldModel::coolCheckChanged, [](auto& m) { m.setCoolCheck(true); },
                              [](auto& m) { m.setCoolCheck(false); }},
                    FieldCase{"appName", &NativeShieldModel::appNameChanged, [](auto& m) { m.setAppName(QString()); },
                              [](auto& m) { m.setAppName(QStringLiteral("企业微信")); }},
                    FieldCase{"speaks", &NativeShieldModel::speaksChanged, [](auto& m) { m.setSpeaks(true); },
                              [](auto& m) { m.setSpeaks(false); }},
                    FieldCase{"nudge", &NativeShieldModel::nudgeChanged, [](auto& m) { m.setNudge(std::nullopt); },
                              [](auto& m) { m.setNudge(QStringLiteral("先深呼吸一下")); }},
                    FieldCase{"pauseWhilePresenting", &NativeShieldModel::pauseWhilePresentingChanged,
                              [](auto& m) { m.setPauseWhilePresenting(false); },
                              [](auto& m) { m.setPauseWhilePresenting(true); }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ModelTest, AnEqualLayoutBuiltAgainIsNoChange)
{
    NativeShieldModel model;
    model.setLayout(chatLayout());
    QSignalSpy spy(&model, &NativeShieldModel::layoutChanged);
    model.setLayout(chatLayout());
    EXPECT_EQ(spy.count(), 0);
    NativeShieldLayout moved = chatLayout();
    moved.cards[1].rect.translate(0, 1);
    model.setLayout(moved);
    EXPECT_EQ(spy.count(), 1);
}

TEST(ModelTest, CallbacksDoNothingUntilConnectedAndEmptyOnesStayHarmless)
{
    NativeShieldModel model;
    model.peek(QStringLiteral("k#0"));
    model.rant();
    model.callbacks().onLevel(SoftenLevel::light);

    QStringList peeked;
    model.setCallbacks({.onPeek = [&](const QString& id) { peeked.append(id); }, .onFold = nullptr});
    model.peek(QStringLiteral("k#1"));
    model.fold(QStringLiteral("k#1"));
    model.rant();
    EXPECT_EQ(peeked, QStringList{QStringLiteral("k#1")});
}

} // namespace
} // namespace wexora

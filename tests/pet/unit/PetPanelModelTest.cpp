#include "doubles/ManualClock.h"
#include "pet/WexoraPetAnimationCatalog.h"
#include "pet/WexoraPetPanelModel.h"

#include "pet/PetTestCases.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

const QString kGuarding = QStringLiteral("罩着这个会话");
const QString kNudge = QStringLiteral("我先看着，你按自己的节奏来。");

WexoraFloatingPetContext modelChat(const QString& key = QStringLiteral("wecom|a"))
{
    WexoraFloatingPetContext context;
    context.sessionKey = key;
    context.source = ChatSource::wecom;
    context.appName = QStringLiteral("企业微信");
    context.isProtected = true;
    return context;
}

class PetPanelModelTest : public testing::Test {
protected:
    const WexoraPetAnimationCatalog catalog{{QStringLiteral(WEXORA_PET_ASSETS_DIR)}};
    ManualClock clock;
    WexoraPetPanelModel model{clock, &catalog};

    QDateTime now() const { return clock.now(); }
    void advance(double seconds) { clock.advanceSeconds(seconds); }
    // The first context greets; let the greeting run out.
    void modelSettle(const WexoraFloatingPetContext& context)
    {
        model.apply(context, now());
        advance(3.3);
        model.apply(context, now());
    }
};

TEST_F(PetPanelModelTest, StartsAsleepWithoutAChat)
{
    EXPECT_EQ(model.pose(), WexoraPetPose::sleepy);
    EXPECT_EQ(model.bubble(), QStringLiteral("还没罩这个会话"));
    EXPECT_FALSE(model.hasContext());
    model.apply(std::nullopt, now());
    EXPECT_EQ(model.pose(), WexoraPetPose::sleepy);
}

TEST_F(PetPanelModelTest, GreetsTheFirstChatThenShowsItsState)
{
    model.apply(modelChat(), now());
    EXPECT_EQ(model.pose(), WexoraPetPose::happy);
    EXPECT_EQ(model.bubble(), QStringLiteral("嘿，我在这"));
    EXPECT_EQ(model.previousPose(), WexoraPetPose::sleepy);
    EXPECT_TRUE(model.timedTimer().isActive());
    EXPECT_EQ(model.timedTimer().interval(), 3200);
    advance(3.1);
    model.apply(modelChat(), now());
    EXPECT_EQ(model.pose(), WexoraPetPose::happy) << "still within 3.2 s";
    advance(0.1);
    model.apply(modelChat(), now());
    EXPECT_EQ(model.pose(), WexoraPetPose::idle);
    EXPECT_EQ(model.bubble(), kGuarding);
}

TEST_F(PetPanelModelTest, TheExpiryStepEndsTheGreetingWithoutATick)
{
    model.apply(modelChat(), now());
    advance(3.2);
    model.expireTimedPresentation();
    EXPECT_EQ(model.pose(), WexoraPetPose::idle);
    EXPECT_FALSE(model.timedPresentation());
}

TEST_F(PetPanelModelTest, AnotherChatClosesTheMenuWithoutGreeting)
{
    modelSettle(modelChat());
    model.petTapped(now());
    model.requestProtection(false);
    ASSERT_TRUE(model.menuOpen());
    ASSERT_EQ(model.protectionConfirmation(), WexoraProtectionConfirmation::remove);
    model.apply(modelChat(QStringLiteral("wecom|b")), now());
    EXPECT_FALSE(model.menuOpen());
    EXPECT_FALSE(model.protectionConfirmation());
    EXPECT_FALSE(model.transientPose()) << "the tap's pose is cleared";
    EXPECT_EQ(model.pose(), WexoraPetPose::idle) << "no greeting between two chats";
}

TEST_F(PetPanelModelTest, LosingTheChatGreetsAgainButTheSameChatKeepsTheMenu)
{
    modelSettle(modelChat());
    model.apply(std::nullopt, now());
    EXPECT_FALSE(model.hasContext());
    EXPECT_EQ(model.appName(), QStringLiteral("企业微信")) << "the last chat's values stay";
    model.apply(modelChat(QStringLiteral("wecom|b")), now());
    EXPECT_EQ(model.bubble(), QStringLiteral("嘿，我在这"));

    modelSettle(modelChat(QStringLiteral("wecom|b")));
    model.setMenuOpen(true);
    model.apply(modelChat(QStringLiteral("wecom|b")), now());
    EXPECT_TRUE(model.menuOpen());
}

TEST_F(PetPanelModelTest, ARisingRevisionInTheSameChatSaysDone)
{
    WexoraFloatingPetContext context = modelChat();
    context.successRevision = 4;
    modelSettle(context);
    context.successRevision = 5;
    model.apply(context, now());
    EXPECT_EQ(model.pose(), WexoraPetPose::happy);
    EXPECT_EQ(model.bubble(), QStringLiteral("搞定了"));
    EXPECT_EQ(model.timedTimer().interval(), 2300);

    // A chat change re-bases the counter without the line.
    WexoraFloatingPetContext other = modelChat(QStringLiteral("wecom|b"));
    other.successRevision = 7;
    model.apply(other, now());
    EXPECT_NE(model.bubble(), QStringLiteral("搞定了"));
    model.apply(other, now());
    EXPECT_NE(model.bubble(), QStringLiteral("搞定了"));
}

TEST_F(PetPanelModelTest, ANewTimedPresentationCancelsTheOldOne)
{
    WexoraFloatingPetContext context = modelChat();
    modelSettle(context);
    context.successRevision = 1;
    model.apply(context, now());
    advance(2.0);
    context.successRevision = 2;
    model.apply(context, now());
    // The first line's expiry would have ended at 2.3 s; the second runs until 4.3 s.
    advance(0.5);
    model.apply(context, now());
    EXPECT_EQ(model.bubble(), QStringLiteral("搞定了"));
    EXPECT_EQ(model.timedTimer().interval(), 2300);
}

struct PoseCase {
    const char* name;
    bool paused, isProtected, presentationPaused, processing;
    NativePetStatus status;
    std::optional<QString> nudge;
    WexoraPetPose pose;
    QString bubble;
};

class PosePrecedence : public PetPanelModelTest, public testing::WithParamInterface<PoseCase> {};

TEST_P(PosePrecedence, FollowsTheShieldState)
{
    WexoraFloatingPetContext context = modelChat();
    context.isGloballyPaused = GetParam().paused;
    context.isProtected = GetParam().isProtected;
    context.isPresentationPaused = GetParam().presentationPaused;
    context.isProcessing = GetParam().processing;
    context.status = GetParam().status;
    context.nudge = GetParam().nudge;
    modelSettle(context);
    EXPECT_EQ(model.pose(), GetParam().pose);
    EXPECT_EQ(model.bubble(), GetParam().bubble);
}

const QString kPaused = QStringLiteral("暂停防护中");
using S = NativePetStatus;
using P = WexoraPetPose;

INSTANTIATE_TEST_SUITE_P(
    Cases, PosePrecedence,
    testing::Values(PoseCase{"pausedBeatsThorn", true, true, false, false, S::thorn, std::nullopt, P::sleepy, kPaused},
                    PoseCase{"unprotected", false, false, false, true, S::unprotected, kNudge, P::sleepy,
                             QStringLiteral("还没罩这个会话")},
                    PoseCase{"presentation", false, true, true, false, S::thorn, std::nullopt, P::sleepy, kPaused},
                    PoseCase{"thorn", false, true, false, true, S::thorn, std::nullopt, P::protect, kGuarding},
                    PoseCase{"nudge", false, true, false, false, S::idle, kNudge, P::protect, kNudge},
                    PoseCase{"emptyNudge", false, true, false, false, S::idle, QString(), P::idle, kGuarding},
                    PoseCase{"processing", false, true, false, true, S::processing, std::nullopt, P::thinking,
                             QStringLiteral("处理中")},
                    PoseCase{"disconnectedWhatever", false, true, false, true, S::disconnected, kNudge, P::sleepy,
                             kPaused},
                    PoseCase{"idle", false, true, false, false, S::idle, std::nullopt, P::idle, kGuarding}),
    CaseName());

TEST_F(PetPanelModelTest, ATapOpensTheMenuAndPlaysHappyForItsLength)
{
    WexoraFloatingPetContext context = modelChat();
    context.isProtected = false;
    modelSettle(context);
    ASSERT_EQ(model.pose(), WexoraPetPose::sleepy);
    model.petTapped(now());
    EXPECT_TRUE(model.menuOpen());
    EXPECT_EQ(model.pose(), WexoraPetPose::happy);
    EXPECT_EQ(model.bubble(), QStringLiteral("还没罩这个会话")) << "the line stays";
    EXPECT_EQ(model.transientTimer().interval(), catalog.lengthMs(WexoraPetPose::happy));
    advance(catalog.lengthMs(WexoraPetPose::happy) / 1000.0);
    model.expireTransientPose();
    EXPECT_EQ(model.pose(), WexoraPetPose::sleepy);
}

TEST_F(PetPanelModelTest, WithoutArtworkATapOnlyOpensTheMenu)
{
    const WexoraPetAnimationCatalog none{{QStringLiteral("/nonexistent")}};
    WexoraPetPanelModel bare(clock, &none);
    bare.petTapped(now());
    EXPECT_TRUE(bare.menuOpen());
    EXPECT_EQ(bare.pose(), WexoraPetPose::sleepy);
}

TEST_F(PetPanelModelTest, OutsideClicksCloseTheMenuOnlyOutsideThePetAndMenu)
{
    modelSettle(modelChat());
    model.setMenuOpen(true);
    model.requestProtection(true);
    model.handleOutsideClick({200, 60}); // on the pet
    model.handleOutsideClick({20, 200}); // on the menu
    EXPECT_TRUE(model.menuOpen());
    model.handleOutsideClick({20, 60}); // the empty corner left of the pet
    EXPECT_FALSE(model.menuOpen());
    EXPECT_FALSE(model.protectionConfirmation());
}

TEST_F(PetPanelModelTest, InteractiveRectsFollowThePlacement)
{
    EXPECT_EQ(WexoraPetPanelModel::interactiveRects(false, false), QList<QRectF>{QRectF(134, 6, 128, 128)});
    EXPECT_EQ(WexoraPetPanelModel::interactiveRects(true, false),
              (QList<QRectF>{QRectF(134, 6, 128, 128), QRectF(3, 146, 262, 238)}));
    EXPECT_EQ(WexoraPetPanelModel::interactiveRects(true, true),
              (QList<QRectF>{QRectF(134, 256, 128, 128), QRectF(3, 6, 262, 238)}));
}

TEST_F(PetPanelModelTest, ConfirmationsCallTheActions)
{
    int protects = 0, unprotects = 0;
    WexoraFloatingPetContext context = modelChat();
    context.isProtected = false;
    context.actions.protect = [&] { ++protects; };
    context.actions.unprotect = [&] { ++unprotects; };
    modelSettle(context);
    model.requestProtection(false);
    EXPECT_FALSE(model.protectionConfirmation()) << "nothing to remove";
    model.requestProtection(true);
    model.confirmProtection(now());
    EXPECT_EQ(protects, 1);
    EXPECT_FALSE(model.protectionConfirmation());
    EXPECT_EQ(model.bubble(), QStringLiteral("嘿，我在这"));
    context.isProtected = true;
    model.apply(context, now());
    model.requestProtection(false);
    model.confirmProtection(now());
    EXPECT_EQ(unprotects, 1);
    model.confirmProtection(now());
    EXPECT_EQ(unprotects + protects, 2) << "nothing pending: nothing happens";
}

TEST_F(PetPanelModelTest, LevelsChangeOnlyForProtectedChats)
{
    QList<SoftenLevel> set;
    WexoraFloatingPetContext context = modelChat();
    context.isProtected = false;
    context.actions.setLevel = [&](SoftenLevel level) { set.append(level); };
    modelSettle(context);
    model.selectLevel(SoftenLevel::points);
    EXPECT_TRUE(set.isEmpty());
    EXPECT_EQ(model.level(), SoftenLevel::mid);
    context.isProtected = true;
    model.apply(context, now());
    model.selectLevel(SoftenLevel::points);
    EXPECT_EQ(set, QList<SoftenLevel>{SoftenLevel::points});
    EXPECT_EQ(model.level(), SoftenLevel::points);
}

TEST_F(PetPanelModelTest, PersistentActionsOutliveTheChat)
{
    int openApp = 0, counter = 0;
    model.persistentActions.openApp = [&] { ++openApp; };
    model.applyPersistentActions();
    WexoraFloatingPetContext context = modelChat();
    context.actions.openApp = [] { FAIL() << "the chat's openApp is replaced"; };
    context.actions.openCounter = [&] { ++counter; };
    modelSettle(context);
    model.actions().openApp();
    model.actions().openCounter();
    model.apply(std::nullopt, now());
    model.actions().openApp();
    model.actions().openCounter();
    EXPECT_EQ(openApp, 2);
    EXPECT_EQ(counter, 1) << "without a chat only the persistent actions act";
}

TEST_F(PetPanelModelTest, MenuTextsFollowTheStatus)
{
    WexoraFloatingPetContext context = modelChat();
    context.appName = QStringLiteral("钉钉");
    context.status = NativePetStatus::paused;
    modelSettle(context);
    EXPECT_EQ(model.statusCaption(), QStringLiteral("钉钉 · 防护已暂停"));
    context.status = NativePetStatus::idle;
    model.apply(context, now());
    EXPECT_EQ(model.statusCaption(), QStringLiteral("钉钉"));
    EXPECT_TRUE(model.showsOpenApp());
    context.source = ChatSource::feishu;
    model.apply(context, now());
    EXPECT_FALSE(model.showsOpenApp());
}

// A blocked shield stops every chat reader, so the last chat's name, status and pose would tell of a watch no
// longer kept: the title line gives the reason and the pet sleeps, until the shield may run again.
TEST_F(PetPanelModelTest, ABlockedShieldShowsItsReasonInsteadOfTheLastChat)
{
    WexoraFloatingPetContext context = modelChat();
    context.appName = QStringLiteral("钉钉");
    context.status = NativePetStatus::thorn;
    modelSettle(context);
    ASSERT_EQ(model.pose(), WexoraPetPose::protect);
    model.apply(std::nullopt, now()); // the controllers stop: no chat any more
    int changes = 0;
    QObject::connect(&model, &WexoraPetPanelModel::changed, [&] { ++changes; });

    for (const QString& reason : {QStringLiteral("已关闭"), QStringLiteral("需要升级"),
                                  QStringLiteral("需要辅助功能权限"), QStringLiteral("完成引导后开启")}) {
        SCOPED_TRACE(reason.toStdString());
        model.setBlockedReason(reason);
        EXPECT_EQ(model.blockedReason(), reason);
        EXPECT_EQ(model.statusCaption(), QStringLiteral("护罩未开启 · ") + reason);
        EXPECT_EQ(model.pose(), WexoraPetPose::sleepy);
    }
    EXPECT_EQ(changes, 4) << "one notice per new reason";
    model.setBlockedReason(QStringLiteral("完成引导后开启"));
    EXPECT_EQ(changes, 4) << "the same reason again changes nothing";

    // Unblocked: the chat is back with its own state, and the greeting plays as for any first chat.
    model.setBlockedReason(std::nullopt);
    EXPECT_EQ(model.statusCaption(), QStringLiteral("钉钉"));
    modelSettle(context);
    EXPECT_EQ(model.pose(), WexoraPetPose::protect);
    EXPECT_EQ(model.statusCaption(), QStringLiteral("钉钉"));
}

TEST_F(PetPanelModelTest, RepeatedContextsPublishNothing)
{
    modelSettle(modelChat());
    int changes = 0;
    QObject::connect(&model, &WexoraPetPanelModel::changed, [&] { ++changes; });
    for (int i = 0; i < 10; ++i)
        model.apply(modelChat(), now());
    EXPECT_EQ(changes, 0);
    WexoraFloatingPetContext context = modelChat();
    context.status = NativePetStatus::processing;
    model.apply(context, now());
    EXPECT_EQ(changes, 1) << "one notice per apply that changed something";
}

} // namespace
} // namespace wexora

#include "workspace/AgencyController.h"

#include "AgencyWorkspaceFixture.h"
#include "design/AgencyThemed.h"
#include "doubles/MemoryPasteboard.h"
#include "moment/MomentSession.h"
#include "overlay/NativeShieldCoordinator.h"
#include "session/unit/ScriptedSession.h"
#include "workspace/AgencyGuideCard.h"
#include "workspace/AgencyLabel.h"
#include "workspace/AgencyQuickReplyController.h"
#include "workspace/AgencySheetView.h"
#include "workspace/AgencyStore.h"
#include "workspace/PermissionWording.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

namespace wexora {
namespace {

// The workspace controller over a real account service: the identity provider and the backend answer on
// the loopback server, the login window is scripted.
class AgencySignInTest : public AgencyWorkspaceFixture {
protected:
    AgencySignInTest() { makeAgency(config()); }
};

TEST_F(AgencySignInTest, SignInWithTheModelOnClosesTheSheetAndRunsTheWaitingSubmit)
{
    setModelActive();
    agency->moment().setSource(QStringLiteral("明天能交吗？"));
    agency->moment().submit();
    ASSERT_TRUE(agency->moment().pendingSubmit());
    ASSERT_EQ(agency->sheet(), AgencySheet::login());

    agency->setLoginConsented(true);
    agency->signIn();
    EXPECT_TRUE(agency->loginBusy());
    EXPECT_TRUE(store->settings().consentAt.has_value());
    ASSERT_TRUE(waitUntil([this] { return !agency->loginBusy(); }));
    EXPECT_EQ(account->userId(), QStringLiteral("user-1"));
    EXPECT_FALSE(agency->sheet().has_value());
    EXPECT_EQ(agency->toast(), QStringLiteral("已登录Wexora"));
    EXPECT_FALSE(agency->moment().pendingSubmit());
    EXPECT_TRUE(agency->moment().service() != nullptr);
    EXPECT_TRUE(agency->quickReply().service != nullptr);
}

TEST_F(AgencySignInTest, SignInWithoutModelConsentAsksForItAndConsentIsRecordedOnce)
{
    agency->setSheet(AgencySheet::login());
    agency->setLoginConsented(true);
    agency->signIn();
    ASSERT_TRUE(waitUntil([this] { return agency->needsModelConsent(); }));
    EXPECT_EQ(agency->sheet(), AgencySheet::login());
    EXPECT_EQ(agency->moment().service(), nullptr);

    agency->acceptModelConsent();
    const auto consentAt = store->settings().llmConsentAt;
    EXPECT_TRUE(consentAt.has_value());
    EXPECT_FALSE(agency->sheet().has_value());
    EXPECT_NE(agency->moment().service(), nullptr);
    clock.advanceSeconds(60);
    agency->acceptModelConsent();
    EXPECT_EQ(store->settings().llmConsentAt, consentAt);
}

TEST_F(AgencySignInTest, SignInWithoutTheTermsAcceptedDoesNothing)
{
    agency->signIn();
    EXPECT_FALSE(agency->loginBusy());
    EXPECT_TRUE(authenticator->authenticated.isEmpty());
}

// A sign-in that finishes after the sheet was closed leaves no consent question without a sheet.
TEST_F(AgencySignInTest, ClosingTheSheetEndsTheSignInInFlight)
{
    authenticator->hold = true;
    agency->setSheet(AgencySheet::login());
    agency->setLoginConsented(true);
    agency->signIn();
    ASSERT_TRUE(waitUntil([this] { return !authenticator->authenticated.isEmpty(); }));
    const int focus = agency->moment().focusToken();

    agency->cancelSignIn();
    EXPECT_FALSE(agency->sheet().has_value());
    EXPECT_FALSE(agency->loginBusy());
    EXPECT_EQ(agency->moment().focusToken(), focus + 1);

    authenticator->release();
    ASSERT_TRUE(waitUntil([this] { return account->userId().has_value(); }));
    waitUntil([this] { return !account->isBusy(); });
    EXPECT_FALSE(agency->needsModelConsent());
    EXPECT_FALSE(agency->sheet().has_value());
    EXPECT_FALSE(agency->toast().has_value());
}

TEST_F(AgencySignInTest, SignOutIsConfirmedWithAToast)
{
    setModelActive();
    agency->setLoginConsented(true);
    agency->signIn();
    ASSERT_TRUE(waitUntil([this] { return account->userId().has_value() && !agency->loginBusy(); }));
    server.respond("POST", "/v1/auth/logout", ScriptedResponse::json(200, "{}"));
    agency->signOut();
    ASSERT_TRUE(waitUntil([this] { return agency->toast() == QStringLiteral("已退出登录"); }));
    EXPECT_FALSE(account->userId().has_value());
    EXPECT_EQ(agency->moment().service(), nullptr);
}

} // namespace
} // namespace wexora

namespace wexora {
namespace {

QString sheetRenderPath(const QString& name)
{
    const QString dir = QStringLiteral(WEXORA_WORKSPACE_RENDER_DIR);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

class AgencySheetsTest : public AgencySignInTest {
protected:
    void render(AgencySheet sheet, AgencyAppearance appearance, const QString& name)
    {
        AgencyThemed themed(appearance, new AgencySheetView(*agency, sheet));
        QWidget* view = themed.content();
        const int height =
            view->hasHeightForWidth() ? view->heightForWidth(AgencySheetView::kWidth) : view->sizeHint().height();
        themed.resize(AgencySheetView::kWidth, height);
        themed.show();
        QCoreApplication::processEvents();
        themed.resize(AgencySheetView::kWidth, view->minimumSizeHint().height());
        QCoreApplication::processEvents();
        QImage image(themed.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        themed.render(&painter);
        painter.end();
        EXPECT_TRUE(image.save(sheetRenderPath(name)));
    }
};

TEST_F(AgencySheetsTest, PermissionSheetsSpeakOfThisDesktopAndRender)
{
    for (AgencyAppearance appearance : {AgencyAppearance::light, AgencyAppearance::dark}) {
        const QString scheme = appearance == AgencyAppearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        render(AgencySheet::permission(ChatSource::wecom), appearance, QStringLiteral("sheet-permission-") + scheme);
        render(AgencySheet::permission(ChatSource::feishu), appearance,
               QStringLiteral("sheet-permission-feishu-") + scheme);
        render(AgencySheet::denied(ChatSource::wecom), appearance, QStringLiteral("sheet-denied-") + scheme);
        render(AgencySheet::connections(), appearance, QStringLiteral("sheet-connections-") + scheme);
    }
    EXPECT_EQ(permission_wording::title(ChatSource::wecom), QStringLiteral("为企业微信开启辅助功能"));
    for (const QString& text :
         {permission_wording::title(ChatSource::feishu), permission_wording::settingsPath(),
          permission_wording::explanation(), permission_wording::deniedTitle(), permission_wording::rowCaption()}) {
        EXPECT_FALSE(text.contains(QStringLiteral("Mac"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("系统设置"))) << text.toStdString();
    }
}

TEST_F(AgencySheetsTest, PermissionSheetsMoveAsTheUserAnswers)
{
    agency->requestAccessibility(ChatSource::dingtalk);
    EXPECT_EQ(agency->sheet(), AgencySheet::permission(ChatSource::dingtalk));
    EXPECT_EQ(agency->sheet()->id(), QStringLiteral("permission-dingtalk"));

    agency->recheckAccessibility(ChatSource::dingtalk);
    EXPECT_EQ(agency->toast(), QStringLiteral("还没检测到权限。开启后稍等几秒再检查。"));
    EXPECT_EQ(agency->sheet(), AgencySheet::permission(ChatSource::dingtalk));

    native->setTrusted(true);
    agency->recheckAccessibility(ChatSource::dingtalk);
    EXPECT_FALSE(agency->sheet().has_value());
    EXPECT_EQ(agency->toast(), QStringLiteral("权限已开启。去钉钉里选一条消息。"));

    agency->setSheet(AgencySheet::denied(ChatSource::feishu));
    EXPECT_EQ(agency->sheet()->id(), QStringLiteral("denied-feishu"));
    agency->setPage(AgencyPage::help);
    const int focus = agency->moment().focusToken();
    agency->pasteManually();
    EXPECT_FALSE(agency->sheet().has_value());
    EXPECT_EQ(agency->page(), AgencyPage::moment);
    EXPECT_EQ(agency->moment().focusToken(), focus + 1);
}

} // namespace
} // namespace wexora

namespace wexora {
namespace {

class AgencyGuideCardTest : public AgencySignInTest {};

TEST_F(AgencyGuideCardTest, StepsOpenTheirSheetsAndCollapseCompletesTheGuide)
{
    for (AgencyAppearance appearance : {AgencyAppearance::light, AgencyAppearance::dark}) {
        AgencyThemed themed(appearance, new AgencyGuideCard(*agency));
        themed.resize(320, themed.content()->sizeHint().height());
        themed.show();
        QCoreApplication::processEvents();
        QImage image(themed.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        themed.render(&painter);
        painter.end();
        EXPECT_TRUE(
            image.save(sheetRenderPath(appearance == AgencyAppearance::dark ? QStringLiteral("guide-card-dark")
                                                                            : QStringLiteral("guide-card-light"))));
    }

    AgencyGuideCard card(*agency);
    EXPECT_TRUE(card.showsSignIn());
    auto buttons = card.findChildren<QAbstractButton*>();
    auto named = [&buttons](const QString& name) -> QAbstractButton* {
        for (QAbstractButton* button : buttons) {
            if (button->accessibleName() == name)
                return button;
        }
        return nullptr;
    };
    ASSERT_NE(named(QStringLiteral("连接聊天应用")), nullptr);
    ASSERT_FALSE(store->settings().onboardingDone);
    named(QStringLiteral("连接聊天应用"))->click();
    EXPECT_EQ(agency->sheet(), AgencySheet::connections());
    EXPECT_TRUE(store->settings().onboardingDone) << "the connect step ends the first run";
    EXPECT_FALSE(agency->agency().guideHidden()) << "the card stays until collapsed";
    named(QStringLiteral("注册或登录Wexora"))->click();
    EXPECT_EQ(agency->sheet(), AgencySheet::login());

    named(QStringLiteral("收起引导"))->click();
    EXPECT_TRUE(agency->agency().guideHidden());
    EXPECT_TRUE(store->settings().onboardingDone);
}

} // namespace
} // namespace wexora

namespace wexora {
namespace {

QStringList sheetTexts(QWidget* root)
{
    QStringList texts;
    for (const AgencyLabel* label : root->findChildren<AgencyLabel*>()) {
        if (label->isVisibleTo(root))
            texts.append(label->text());
    }
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(root))
            texts.append(button->text());
    }
    return texts;
}

// The open connections sheet follows the trust flag and the sign-in: rows turn "权限已开启" (in the success
// colour) once access is granted, and "退出登录" goes with the sign-out.
TEST_F(AgencySheetsTest, TheConnectionsSheetFollowsTrustAndSignInWhileOpen)
{
    setModelActive();
    agency->setLoginConsented(true);
    agency->signIn();
    ASSERT_TRUE(waitUntil([this] { return account->userId().has_value() && !agency->loginBusy(); }));
    native->setTrusted(false);

    AgencyThemed themed(AgencyAppearance::dark, new AgencySheetView(*agency, AgencySheet::connections()));
    auto* sheet = static_cast<AgencySheetView*>(themed.content());
    themed.resize(AgencySheetView::kWidth, sheet->sizeHint().height());
    themed.show();
    ASSERT_NE(sheet->connections(), nullptr);
    EXPECT_EQ(sheetTexts(sheet).count(QStringLiteral("未开启")), 3);
    EXPECT_TRUE(sheetTexts(sheet).contains(QStringLiteral("退出登录")));

    native->setTrusted(true);
    // New rows in a shown sheet appear on the loop's next turn.
    QCoreApplication::processEvents();
    const QStringList trusted = sheetTexts(sheet);
    EXPECT_EQ(trusted.count(QStringLiteral("权限已开启")), 3);
    EXPECT_EQ(trusted.count(QStringLiteral("管理")), 3);
    EXPECT_FALSE(trusted.contains(QStringLiteral("未开启")));
    for (const AgencyLabel* label : sheet->findChildren<AgencyLabel*>()) {
        if (label->text() == QStringLiteral("权限已开启") && label->isVisibleTo(sheet)) {
            EXPECT_EQ(label->tone(), AgencyLabel::Tone::success);
        }
    }

    server.respond("POST", "/v1/auth/logout", ScriptedResponse::json(200, "{}"));
    agency->signOut();
    ASSERT_TRUE(waitUntil([this] { return !account->userId().has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheetTexts(sheet).contains(QStringLiteral("退出登录")));
    EXPECT_EQ(sheetTexts(sheet).count(QStringLiteral("权限已开启")), 3) << "the trust flag is unchanged";
    themed.resize(AgencySheetView::kWidth, sheet->sizeHint().height());
    QCoreApplication::processEvents();
    QImage image(themed.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    themed.render(&painter);
    painter.end();
    EXPECT_TRUE(image.save(sheetRenderPath(QStringLiteral("sheet-connections-followed-dark"))));
}

} // namespace
} // namespace wexora

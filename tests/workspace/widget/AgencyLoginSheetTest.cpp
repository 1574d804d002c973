#include "workspace/AgencyRootView.h"

#include "AgencyWorkspaceFixture.h"
#include "backend/BackendConfig.h"
#include "design/AgencyNotice.h"
#include "design/StyledButton.h"
#include "doubles/MemoryPasteboard.h"
#include "moment/MomentSession.h"
#include "overlay/NativeShieldCoordinator.h"
#include "session/unit/ScriptedSession.h"
#include "workspace/AgencyController.h"
#include "workspace/AgencyLabel.h"
#include "workspace/AgencySheetView.h"
#include "workspace/AgencyStore.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>

namespace wexora {
using namespace Qt::StringLiterals;
namespace {

// The sign-in sheet as the main window shows it, over a real account service whose identity provider and
// backend answer on the loopback server.
class LoginSheetTest : public AgencyWorkspaceFixture {
protected:
    void build(std::optional<BackendConfig> configuration)
    {
        makeAgency(std::move(configuration));
        agency->openLink = [this](const QUrl& url) { openedLinks.append(url); };
        showRoot();
        agency->setSheet(AgencySheet::login());
        QCoreApplication::processEvents();
    }
    void build() { build(config()); }

    AgencySheetView& sheet() const
    {
        AgencySheetView* view = root->shell()->sheetView();
        if (view == nullptr)
            throw std::runtime_error("no sheet is shown");
        return *view;
    }
    template <typename Widget = QAbstractButton>
    Widget* named(const QString& name) const
    {
        for (Widget* widget : sheet().findChildren<Widget*>()) {
            if (widget->accessibleName() == name && widget->isVisibleTo(&sheet()))
                return widget;
        }
        return nullptr;
    }
    StyledButton* signInButton() const
    {
        for (auto* button : sheet().findChildren<StyledButton*>()) {
            if (button->style() == ButtonStyle::agencyPrimary && button->isVisibleTo(&sheet()))
                return button;
        }
        return nullptr;
    }
    QCheckBox* termsBox() const { return named<QCheckBox>(u"我已阅读并同意服务条款与隐私政策"_s); }
    bool showsText(const QString& text) const
    {
        for (auto* label : sheet().findChildren<AgencyLabel*>()) {
            if (label->text() == text && label->isVisibleTo(&sheet()))
                return true;
        }
        return false;
    }
    AgencyNotice* notice() const
    {
        auto* found = sheet().findChild<AgencyNotice*>();
        return found != nullptr && found->isVisibleTo(&sheet()) ? found : nullptr;
    }
    void renderAll(const QString& form)
    {
        for (const AgencyAppearance appearance : {AgencyAppearance::light, AgencyAppearance::dark}) {
            const QString scheme = appearance == AgencyAppearance::dark ? u"dark"_s : u"light"_s;
            for (const int width : {1420, 760})
                render(appearance, width, u"sheet-login-%1-%2-%3"_s.arg(form, scheme).arg(width));
        }
    }
    // The sheet is laid out whole: as tall as its content asks and centred in the window.
    void expectWholeAndCentred()
    {
        const QRect frame = sheet().geometry();
        EXPECT_EQ(frame.height(), sheet().sizeHint().height());
        EXPECT_EQ(frame.width(), AgencySheetView::kWidth);
        EXPECT_NEAR(frame.center().y(), root->shell()->height() / 2, 1);
    }

    QList<QUrl> openedLinks;
};

TEST_F(LoginSheetTest, TheSignInButtonWaitsForTheTermsAndABackend)
{
    struct Case {
        const char* name;
        bool configured;
        bool consentOnRecord;
        bool tick;
        bool enabled;
    };
    const Case cases[] = {
        {"unticked", true, false, false, false},
        {"ticked here", true, false, true, true},
        {"consent on record starts ticked", true, true, false, true},
        {"no backend", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.reset();
        agency.reset();
        store->updateSettings([&](ShieldSettings& settings) {
            settings.consentAt = c.consentOnRecord ? std::optional(clock.now()) : std::nullopt;
        });
        c.configured ? build() : build(std::nullopt);
        ASSERT_NE(termsBox(), nullptr);
        EXPECT_EQ(termsBox()->isChecked(), c.consentOnRecord);
        if (c.tick)
            termsBox()->click();
        EXPECT_EQ(agency->loginConsented(), c.consentOnRecord || c.tick);
        ASSERT_NE(signInButton(), nullptr);
        EXPECT_EQ(signInButton()->text(), u"注册或登录"_s);
        EXPECT_EQ(signInButton()->isEnabled(), c.enabled);
        EXPECT_EQ(showsText(u"登录服务还没配置好。可以先用示例体验。"_s), !c.configured);
        // Ticking writes nothing: the consent date is recorded when a sign-in starts.
        EXPECT_EQ(store->settings().consentAt.has_value(), c.consentOnRecord);
    }
}

TEST_F(LoginSheetTest, SigningInWithoutModelConsentTurnsTheSheetIntoTheConsentFormInPlace)
{
    authenticator->hold = true;
    build();
    renderAll(u"signin"_s);
    termsBox()->click();
    signInButton()->click();
    EXPECT_TRUE(store->settings().consentAt.has_value());
    ASSERT_TRUE(waitUntil([this] { return !authenticator->authenticated.isEmpty(); }));
    // Busy: the button says so and cannot start a second sign-in.
    EXPECT_EQ(signInButton()->text(), u"正在打开登录…"_s);
    EXPECT_FALSE(signInButton()->isEnabled());
    render(AgencyAppearance::light, 1420, u"sheet-login-busy-light-1420"_s);

    AgencySheetView* before = &sheet();
    authenticator->release();
    ASSERT_TRUE(waitUntil([this] { return agency->needsModelConsent(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(&sheet(), before) << "the same sheet changes its form";
    EXPECT_TRUE(showsText(u"允许模型辅助改写"_s));
    EXPECT_FALSE(showsText(u"注册或登录Wexora"_s));
    expectWholeAndCentred();
    renderAll(u"consent"_s);

    ASSERT_NE(named(u"允许并继续"_s), nullptr);
    named(u"允许并继续"_s)->click();
    EXPECT_TRUE(store->settings().llmEnabled);
    EXPECT_TRUE(store->settings().llmConsentAt.has_value());
    EXPECT_FALSE(agency->sheet().has_value());
    EXPECT_EQ(root->shell()->sheetView(), nullptr);
    EXPECT_EQ(agency->toast(), u"已登录Wexora"_s);
}

TEST_F(LoginSheetTest, DecliningModelConsentClosesTheSheetAndWritesNothing)
{
    build();
    termsBox()->click();
    signInButton()->click();
    ASSERT_TRUE(waitUntil([this] { return agency->needsModelConsent(); }));
    const int focus = agency->moment().focusToken();
    named(u"暂不允许"_s)->click();
    EXPECT_FALSE(agency->sheet().has_value());
    EXPECT_FALSE(store->settings().llmEnabled);
    EXPECT_FALSE(store->settings().llmConsentAt.has_value());
    EXPECT_TRUE(account->userId().has_value());
    EXPECT_EQ(agency->moment().focusToken(), focus + 1);
}

TEST_F(LoginSheetTest, WithTheModelOnASignInClosesTheSheet)
{
    setModelActive();
    build();
    termsBox()->click();
    signInButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !agency->sheet().has_value(); }));
    EXPECT_EQ(account->userId(), u"user-1"_s);
    EXPECT_EQ(agency->toast(), u"已登录Wexora"_s);
}

TEST_F(LoginSheetTest, AFailedSignInShowsTheAccountsTextAndTheButtonsWorkAgain)
{
    authenticator->answer = [](const QUrl&) -> WebAuthenticator::Result {
        return std::unexpected(AccountError::loginFailed);
    };
    build();
    EXPECT_EQ(notice(), nullptr);
    const int heightBefore = sheet().height();
    termsBox()->click();
    signInButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !agency->loginBusy(); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(account->errorMessage().has_value());
    ASSERT_NE(notice(), nullptr);
    EXPECT_TRUE(agency->sheet().has_value());
    EXPECT_TRUE(signInButton()->isEnabled());
    EXPECT_EQ(signInButton()->text(), u"注册或登录"_s);
    // The notice's layout and the sheet's new height each come on a turn of the event loop of their own.
    EXPECT_TRUE(waitUntil([this] { return sheet().height() == sheet().sizeHint().height(); }));
    EXPECT_GT(sheet().height(), heightBefore);
    expectWholeAndCentred();
    renderAll(u"failed"_s);
}

TEST_F(LoginSheetTest, GuestModeAndTheCloseButtonLeaveUnsignedWithoutWritingAnything)
{
    for (const QString& name : {u"先以访客模式使用"_s, u"关闭"_s}) {
        SCOPED_TRACE(name.toStdString());
        root.reset();
        agency.reset();
        build();
        termsBox()->click();
        ASSERT_NE(named(name), nullptr);
        named(name)->click();
        EXPECT_FALSE(agency->sheet().has_value());
        EXPECT_FALSE(account->userId().has_value());
        EXPECT_FALSE(store->settings().consentAt.has_value());
        EXPECT_TRUE(authenticator->authenticated.isEmpty());
    }
}

TEST_F(LoginSheetTest, TheTermsAndPrivacyLinksOpenTheirPages)
{
    build();
    named(u"服务条款"_s)->click();
    named(u"隐私政策"_s)->click();
    ASSERT_EQ(openedLinks.size(), 2);
    EXPECT_EQ(openedLinks[0], BackendConfig::termsURL());
    EXPECT_TRUE(openedLinks[0].path().endsWith(u"/terms.html"_s));
    EXPECT_EQ(openedLinks[1], BackendConfig::privacyURL());
    EXPECT_TRUE(openedLinks[1].path().endsWith(u"/privacy.html"_s));
    EXPECT_FALSE(agency->loginConsented()) << "a link is not the check box";
}

} // namespace
} // namespace wexora

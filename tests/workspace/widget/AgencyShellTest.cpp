#include "workspace/AgencyRootView.h"

#include "AgencyWorkspaceFixture.h"
#include "chatapps/FeishuDesktopQuickReply.h"
#include "design/AgencyEditor.h"
#include "design/AgencyNotice.h"
#include "design/AgencySegmented.h"
#include "design/AgencyTextField.h"
#include "design/AgencyThemed.h"
#include "design/AgencyToast.h"
#include "design/StyledButton.h"
#include "doubles/MemoryPasteboard.h"
#include "doubles/SimulatedWorkspace.h"
#include "moment/MomentPage.h"
#include "moment/MomentPageContent.h"
#include "moment/MomentResultOverlay.h"
#include "moment/MomentSession.h"
#include "overlay/NativeIMApp.h"
#include "overlay/NativeShieldCoordinator.h"
#include "session/unit/ScriptedSession.h"
#include "support/RunTask.h"
#include "workspace/AgencyController.h"
#include "workspace/AgencyGuideCard.h"
#include "workspace/AgencyLabel.h"
#include "workspace/AgencySheetView.h"
#include "workspace/AgencyStore.h"
#include "workspace/HelpPage.h"
#include "workspace/IdeasPage.h"
#include "workspace/MakePage.h"
#include "workspace/VoicePage.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace wexora {
using namespace Qt::StringLiterals;
namespace {

const QString kShellSignedInVault = QStringLiteral(
    R"({"session":{"userId":"u1","accessToken":"a1","refreshToken":"r1"},"secrets":{"u1":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="}})");

// The main window's root view over the workspace controller and a real account service.
class AgencyShellTest : public AgencyWorkspaceFixture {
protected:
    void build()
    {
        makeAgency(config(), workspace);
        showRoot();
    }

    AgencyShell& shell() const { return *root->shell(); }

    std::shared_ptr<SimulatedWorkspace> workspace = std::make_shared<SimulatedWorkspace>();
};

// The width a label asks for follows its text and its spacing, however often layouts asked before.
TEST(AgencyLabelTest, ItsWidthFollowsTextAndSpacing)
{
    AgencyLabel label(u"工作区"_s, 13, FontWeight::regular, AgencyLabel::Tone::ink);
    const int short_ = label.sizeHint().width();
    EXPECT_EQ(label.sizeHint().width(), short_);
    label.setText(u"工作区与全部会话"_s);
    const int longer = label.sizeHint().width();
    EXPECT_GT(longer, short_);
    label.setLetterSpacing(2);
    EXPECT_GT(label.sizeHint().width(), longer);
}

TEST_F(AgencyShellTest, ClickingASidebarRowShowsItsPageAndTitle)
{
    build();
    const struct {
        AgencyPage page;
        QString title;
    } cases[] = {{AgencyPage::ideas, u"我的想法"_s},
                 {AgencyPage::voice, u"我的方式"_s},
                 {AgencyPage::make, u"去实现"_s},
                 {AgencyPage::help, u"使用帮助"_s},
                 {AgencyPage::moment, u"此刻"_s}};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.title.toStdString());
        QTest::mouseClick(shell().navRow(item.page), Qt::LeftButton);
        EXPECT_EQ(agency->page(), item.page);
        EXPECT_EQ(shell().breadcrumbTitle(), item.title);
        EXPECT_EQ(shell().navRow(item.page)->accessibleName(), item.title);
        for (AgencyPage other :
             {AgencyPage::moment, AgencyPage::ideas, AgencyPage::voice, AgencyPage::make, AgencyPage::help})
            EXPECT_EQ(shell().navRow(other)->isSelected(), other == item.page);
        EXPECT_EQ(shell().momentPage() != nullptr, item.page == AgencyPage::moment);
        ASSERT_NE(shell().pageView(), nullptr);
        EXPECT_TRUE(shell().pageView()->isVisible());
    }
}

TEST_F(AgencyShellTest, HelpSitsBelowTheListAndTheSidebarIsFixedWidth)
{
    build();
    const int helpTop = shell().navRow(AgencyPage::help)->mapTo(&shell(), QPoint()).y();
    for (AgencyPage page : {AgencyPage::moment, AgencyPage::ideas, AgencyPage::voice, AgencyPage::make})
        EXPECT_LT(shell().navRow(page)->mapTo(&shell(), QPoint()).y(), helpTop);
    EXPECT_LT(helpTop, shell().accountRow()->mapTo(&shell(), QPoint()).y());
    EXPECT_EQ(shell().navRow(AgencyPage::moment)->height(), AgencyNavRow::kRowHeight);
    EXPECT_EQ(shell().pageView()->mapTo(&shell(), QPoint()).x(), AgencyShell::kSidebarWidth);
    EXPECT_EQ(shell().pageView()->mapTo(&shell(), QPoint()).y(), AgencyShell::kBreadcrumbHeight);
}

// The page the controller moves to from elsewhere (the hot key, a saved draft) shows too.
TEST_F(AgencyShellTest, APageSetByTheControllerIsShownAndTheMomentPageGetsTheStoreState)
{
    build();
    agency->setPage(AgencyPage::voice);
    EXPECT_EQ(shell().breadcrumbTitle(), u"我的方式"_s);
    agency->showMomentPage();
    ASSERT_NE(shell().momentPage(), nullptr);
    agency->agency().saveDraft(u"周五前给初稿"_s, MomentMode::reply);
    ASSERT_EQ(shell().momentPage()->state().drafts.size(), 1);
    EXPECT_EQ(shell().momentPage()->state().drafts.first().text, u"周五前给初稿"_s);
    EXPECT_FALSE(shell().momentPage()->state().canGenerate);
    agency->collapseGuide();
    EXPECT_TRUE(shell().momentPage()->state().guideHidden);
}

TEST_F(AgencyShellTest, TheAccountRowOpensSignInWhenSignedOutAndConnectionsWhenSignedIn)
{
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn);
        root.reset();
        agency.reset();
        secrets->values.clear();
        if (signedIn)
            storeVault(kShellSignedInVault);
        build();
        ASSERT_EQ(account->userId().has_value(), signedIn);
        QTest::mouseClick(shell().accountRow(), Qt::LeftButton);
        const AgencySheet expected = signedIn ? AgencySheet::connections() : AgencySheet::login();
        EXPECT_EQ(agency->sheet(), expected);
        ASSERT_NE(shell().sheetView(), nullptr);
        EXPECT_EQ(shell().sheetView()->sheet(), expected);
        EXPECT_TRUE(shell().sheetView()->isVisible());
        agency->setSheet(std::nullopt);
        EXPECT_EQ(shell().sheetView(), nullptr);
    }
}

// A sheet holds the keyboard while shown: Tab goes round its own controls, typing and the page's keys never
// reach the page under the scrim, and Esc closes it (the sign-in sheet as its close button does).
TEST_F(AgencyShellTest, ASheetTakesTheKeyboardAndEscClosesIt)
{
    build();
    QApplication::setActiveWindow(root.get());
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == root.get(); }));
    MomentSession& moment = agency->moment();
    moment.setSource(QStringLiteral("原文"));
    for (const AgencySheet sheet : {AgencySheet::connections(), AgencySheet::login()}) {
        SCOPED_TRACE(sheet.id().toStdString());
        agency->setSheet(sheet);
        AgencySheetView* view = shell().sheetView();
        ASSERT_NE(view, nullptr);
        const auto focusInSheet = [&] {
            QWidget* focus = QApplication::focusWidget();
            return focus != nullptr && (focus == view || view->isAncestorOf(focus));
        };
        ASSERT_TRUE(waitUntil(focusInSheet));
        for (int press = 0; press < 12; ++press) {
            QTest::keyClick(QApplication::focusWidget(), press % 2 ? Qt::Key_Tab : Qt::Key_Backtab);
            EXPECT_TRUE(focusInSheet()) << "after " << press + 1 << " presses";
        }
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(moment.source(), QStringLiteral("原文"));
        EXPECT_EQ(moment.step(), MomentSession::Step::input);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(agency->sheet(), std::nullopt);
        EXPECT_EQ(shell().sheetView(), nullptr);
    }
}

// The sample worked through intent and anchors ends on drafts, not an empty card; Esc puts the result aside
// after every step change, without a click inside first.
TEST_F(AgencyShellTest, TheSamplesDraftStepHasDraftsAndEscClosesTheOverlayAtAnyStep)
{
    build();
    QApplication::setActiveWindow(root.get());
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == root.get(); }));
    MomentSession& moment = agency->moment();
    const QList<MomentSession::Step> steps{MomentSession::Step::quick, MomentSession::Step::intent,
                                           MomentSession::Step::anchor, MomentSession::Step::draft};
    for (qsizetype until = 0; until < steps.size(); ++until) {
        SCOPED_TRACE(int(until));
        moment.startSample();
        ASSERT_EQ(moment.step(), MomentSession::Step::quick);
        for (qsizetype step = 1; step <= until; ++step) {
            moment.setStep(steps[step]);
            if (steps[step] == MomentSession::Step::draft)
                moment.generateCandidates();
            QCoreApplication::processEvents();
        }
        if (steps[until] == MomentSession::Step::draft) {
            ASSERT_TRUE(moment.draftState().isReady());
            ASSERT_FALSE(moment.candidates().isEmpty());
            EXPECT_FALSE(moment.candidates().value(MomentSession::CandidateKind::close).text.isEmpty());
            render(AgencyAppearance::light, 1420, QStringLiteral("sample-draft-step"));
        }
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_EQ(moment.step(), MomentSession::Step::input);
    }
}

// The account publishes a required version only when it is newer than this build (1.5.0 here).
TEST_F(AgencyShellTest, TheUpdateNoticeShowsWhileTheAccountRequiresANewerVersion)
{
    const struct {
        std::optional<QString> stored;
        bool shown;
    } cases[] = {{std::nullopt, false}, {u"2.0.0"_s, true}, {u"1.0.0"_s, false}};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.stored.value_or(u"(none)"_s).toStdString());
        root.reset();
        agency.reset();
        if (item.stored)
            prefs.setValue(AccountService::requiredVersionKey(), *item.stored);
        else
            prefs.removeValue(AccountService::requiredVersionKey());
        build();
        ASSERT_EQ(account->requiredVersion().has_value(), item.shown);
        EXPECT_EQ(shell().notice() != nullptr, item.shown);
        if (item.shown) {
            EXPECT_TRUE(shell().notice()->isVisible());
            int opened = 0;
            agency->openSettings = [&opened] { ++opened; };
            ASSERT_NE(shell().notice()->actionButton(), nullptr);
            shell().notice()->actionButton()->click();
            EXPECT_EQ(opened, 1);
        }
    }
}

TEST_F(AgencyShellTest, ASecondToastReplacesTheFirstWithoutAGap)
{
    build();
    agency->showToast(u"已保存草稿"_s);
    ASSERT_NE(shell().toastView(), nullptr);
    EXPECT_TRUE(shell().toastView()->isVisible());
    QObject::connect(agency.get(), &AgencyController::toastChanged, [this] {
        // Whenever the controller publishes a toast, the shell shows one.
        EXPECT_EQ(shell().toastView() != nullptr, agency->toast().has_value());
    });
    agency->showToast(u"已复制"_s);
    ASSERT_NE(shell().toastView(), nullptr);
    EXPECT_TRUE(shell().toastView()->isVisible());
    // Centred over the content column, 24 points above the bottom (the capsule's shadow margin aside).
    const QRect toast = shell().toastView()->geometry();
    EXPECT_NEAR(toast.center().x(), AgencyShell::kSidebarWidth + (shell().width() - AgencyShell::kSidebarWidth) / 2, 1);
    agency->expireToast(agency->toastToken());
    EXPECT_EQ(shell().toastView(), nullptr);
}

TEST_F(AgencyShellTest, TheReplaceQuestionCancelKeepsTheInputAndReplaceOpensTheDraft)
{
    build();
    agency->agency().saveDraft(u"把排期改到下周一"_s, MomentMode::rewrite);
    const SavedDraft draft = agency->agency().drafts().first();
    agency->setPage(AgencyPage::ideas);
    agency->moment().setSource(u"正在写的内容"_s);

    agency->openSavedDraft(draft);
    ASSERT_NE(shell().resumeAlert(), nullptr);
    EXPECT_EQ(shell().resumeAlert()->text(), u"输入框里已有内容。打开这条草稿会替换它。"_s);
    QAbstractButton* cancel = nullptr;
    for (QAbstractButton* button : shell().resumeAlert()->buttons()) {
        if (button->text() == u"取消"_s)
            cancel = button;
    }
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_FALSE(agency->draftResumeConfirm().has_value());
    EXPECT_EQ(agency->moment().source(), u"正在写的内容"_s);
    EXPECT_EQ(agency->page(), AgencyPage::ideas);

    agency->openSavedDraft(draft);
    ASSERT_NE(shell().resumeAlert(), nullptr);
    QAbstractButton* replace = nullptr;
    for (QAbstractButton* button : shell().resumeAlert()->buttons()) {
        if (button->text() == u"替换"_s)
            replace = button;
    }
    ASSERT_NE(replace, nullptr);
    replace->click();
    EXPECT_FALSE(agency->draftResumeConfirm().has_value());
    EXPECT_EQ(agency->page(), AgencyPage::moment);
    EXPECT_EQ(agency->moment().source(), draft.text);
    EXPECT_EQ(agency->moment().mode(), MomentMode::rewrite);
    EXPECT_EQ(shell().breadcrumbTitle(), u"此刻"_s);
}

TEST_F(AgencyShellTest, RendersLightAndDarkAtBothWidths)
{
    prefs.setValue(AccountService::requiredVersionKey(), u"2.0.0"_s);
    build();
    for (const AgencyAppearance appearance : {AgencyAppearance::light, AgencyAppearance::dark}) {
        const QString scheme = appearance == AgencyAppearance::dark ? u"dark"_s : u"light"_s;
        for (const int width : {1420, 760}) {
            const QImage image = render(appearance, width, u"shell-moment-%1-%2"_s.arg(scheme).arg(width));
            // The sidebar is painted in the palette's sidebar colour.
            const AgencyPalette& palette =
                appearance == AgencyAppearance::dark ? AgencyPalette::dark() : AgencyPalette::light();
            EXPECT_EQ(image.pixelColor(2 * 110, 2 * 500).rgb(), palette.sidebar.rgb());
        }
    }
    agency->agency().setAppearance(AgencyAppearance::light);
    agency->showToast(u"已保存草稿"_s);
    ASSERT_TRUE(waitUntil([this] { return shell().toastProgress() == 1; }));
    agency->setSheet(AgencySheet::connections());
    render(AgencyAppearance::light, 1420, u"shell-sheet-toast-light-1420"_s);
}

// A moment page taller than the narrow window (the update notice above it, the side cards below) scrolls;
// its editor and the guide card keep their natural height instead of being squeezed until texts overlap.
TEST_F(AgencyShellTest, TheNarrowMomentPageScrollsInsteadOfSqueezingItsCards)
{
    prefs.setValue(AccountService::requiredVersionKey(), u"2.0.0"_s);
    build();
    for (const int width : {760, 1420}) {
        SCOPED_TRACE(width);
        root->resize(width, 700);
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        auto* page = root->findChild<MomentPage*>();
        ASSERT_NE(page, nullptr);
        for (const QWidget* card : std::initializer_list<const QWidget*>{page->content()->editorCard(),
                                                                         root->findChild<AgencyGuideCard*>()}) {
            ASSERT_NE(card, nullptr);
            ASSERT_TRUE(card->isVisible());
            EXPECT_GE(card->height(), card->sizeHint().height()) << card->metaObject()->className();
        }
        EXPECT_GT(page->findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0);
    }
}

TEST_F(AgencyShellTest, AToastEntersFromTheBottomEdgeFadingInAndLeavesTheSameWay)
{
    struct Case {
        double progress;
        int drop;
        double opacity;
    };
    const QRect placed(300, 800, 200, 60);
    for (const Case& c : {Case{0, 100, 0}, Case{0.25, 75, 0.25}, Case{1, 0, 1}, Case{1.5, 0, 1}, Case{-1, 100, 0}}) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(AgencyShell::toastFrameAt(placed, 900, c.progress), placed.translated(0, c.drop));
        EXPECT_DOUBLE_EQ(AgencyShell::toastOpacityAt(c.progress), c.opacity);
    }

    build();
    agency->showToast(u"已保存草稿"_s);
    ASSERT_NE(shell().toastView(), nullptr);
    EXPECT_LT(shell().toastProgress(), 1);
    ASSERT_TRUE(waitUntil([this] { return shell().toastProgress() == 1; }));
    // In place: 24 points above the bottom, the capsule's shadow margin aside.
    EXPECT_EQ(shell().toastView()->geometry().bottom() + 1, shell().height() - 24 + AgencyToast::kShadowMargin);
    render(AgencyAppearance::dark, 760, u"shell-toast-dark-760"_s);

    agency->expireToast(agency->toastToken());
    EXPECT_EQ(shell().toastView(), nullptr);
    const QList<AgencyToast*> leaving = shell().findChildren<AgencyToast*>();
    ASSERT_EQ(leaving.size(), 1);
    const QPointer<AgencyToast> gone = leaving.first();
    ASSERT_TRUE(waitUntil([&gone] { return gone.isNull(); }));
}

// "查看会话" on the selected-message card brings the chat client it came from to the front; Feishu is
// launched when it is not running, any other client only activated when it runs.
TEST_F(AgencyShellTest, ShowConversationBringsTheNamedChatClientForward)
{
    struct Case {
        const char* name;
        QString source;
        std::optional<RunningApplication> running;
        QList<qint64> activated;
        QStringList opened;
    };
    const RunningApplication feishu{
        .pid = 30, .bundleIdentifier = QString::fromLatin1(FeishuDesktopQuickReply::kBundleIdentifier)};
    const RunningApplication wecom{.pid = 31, .bundleIdentifier = bundleIdentifier(NativeIMApp::wecom)};
    const Case cases[] = {
        {"Feishu running", u"飞书"_s, feishu, {30}, {}},
        {"Feishu installed, not running", u"飞书"_s, std::nullopt, {}, {u"/opt/feishu/feishu"_s}},
        {"WeCom running", u"企业微信"_s, wecom, {31}, {}},
        {"WeCom not running", u"企业微信"_s, std::nullopt, {}, {}},
        {"an unknown client", u"别的应用"_s, wecom, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.reset();
        agency.reset();
        workspace = std::make_shared<SimulatedWorkspace>();
        workspace->setInstalled(QString::fromLatin1(FeishuDesktopQuickReply::kBundleIdentifier),
                                u"/opt/feishu/feishu"_s);
        if (c.running)
            workspace->addApplication(*c.running);
        build();
        agency->moment().openFromChat(u"明天能交吗？"_s, c.source);
        QCoreApplication::processEvents();
        StyledButton* show = nullptr;
        for (auto* button : root->findChild<MomentPage*>()->findChildren<StyledButton*>()) {
            if (button->text() == u"查看会话"_s && button->isVisible())
                show = button;
        }
        ASSERT_NE(show, nullptr);
        show->click();
        EXPECT_EQ(workspace->activations(), c.activated);
        EXPECT_EQ(workspace->openedLocations(), c.opened);
    }
}

// The ideas page as the shell shows it after a sidebar click.
class IdeasPageTest : public AgencyShellTest {
protected:
    IdeasPage& open()
    {
        build();
        QTest::mouseClick(shell().navRow(AgencyPage::ideas), Qt::LeftButton);
        auto* page = shell().pageView()->findChild<IdeasPage*>();
        EXPECT_NE(page, nullptr);
        return *page;
    }

    QStringList rowTexts(IdeasPage& page)
    {
        QStringList texts;
        for (QWidget* row : page.rows())
            texts.append(row->property("ideaText").toString());
        return texts;
    }
};

TEST_F(IdeasPageTest, SavingTrimsTheIdeaToastsAndEmptiesTheEditor)
{
    IdeasPage& page = open();
    EXPECT_EQ(page.countText(), u"0 条"_s);
    EXPECT_TRUE(page.showsEmptyState());
    EXPECT_TRUE(page.rows().isEmpty());

    const struct {
        QString typed;
        bool enabled;
    } cases[] = {{QString(), false}, {u"  \n\t \n"_s, false}, {u"\n\n  先对齐再动手  \n"_s, true}};
    for (const auto& item : cases) {
        page.editor()->setText(item.typed);
        EXPECT_EQ(page.saveButton()->isEnabled(), item.enabled) << item.typed.toStdString();
    }
    page.saveButton()->click();
    ASSERT_EQ(agency->agency().ideas().size(), 1);
    EXPECT_EQ(agency->agency().ideas().first().text, u"先对齐再动手"_s);
    EXPECT_EQ(agency->toast(), u"已保存到「我的想法」"_s);
    EXPECT_TRUE(page.editor()->text().isEmpty());
    EXPECT_FALSE(page.saveButton()->isEnabled());
    EXPECT_EQ(page.countText(), u"1 条"_s);
    EXPECT_FALSE(page.showsEmptyState());
    EXPECT_EQ(rowTexts(page), QStringList{u"先对齐再动手"_s});
}

TEST_F(IdeasPageTest, DeletingTheMiddleIdeaKeepsTheOthersInOrderWithoutAQuestion)
{
    IdeasPage& page = open();
    for (const QString& text : {u"第一条"_s, u"第二条"_s, u"第三条"_s})
        agency->agency().saveIdea(text);
    ASSERT_EQ(rowTexts(page), (QStringList{u"第三条"_s, u"第二条"_s, u"第一条"_s}));
    QList<QAbstractButton*> trash;
    for (QAbstractButton* button : page.rows().at(1)->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == u"删除这条想法"_s)
            trash.append(button);
    }
    ASSERT_EQ(trash.size(), 1);
    QTest::mouseClick(trash.first(), Qt::LeftButton);
    EXPECT_EQ(rowTexts(page), (QStringList{u"第三条"_s, u"第一条"_s}));
    EXPECT_EQ(agency->agency().ideas().size(), 2);
    EXPECT_EQ(page.countText(), u"2 条"_s);
    EXPECT_EQ(shell().resumeAlert(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(IdeasPageTest, HandingAnIdeaOnOpensTheMakePageWithItAndKeepsIt)
{
    IdeasPage& page = open();
    int raised = 0;
    agency->openMomentWindow = [&raised] { ++raised; };
    agency->agency().saveIdea(u"把周报做成一页纸"_s);
    StyledButton* make = nullptr;
    for (StyledButton* button : page.rows().first()->findChildren<StyledButton*>()) {
        if (button->text() == u"去实现"_s)
            make = button;
    }
    ASSERT_NE(make, nullptr);
    make->click();
    EXPECT_EQ(agency->makeSeed(), u"把周报做成一页纸"_s);
    EXPECT_EQ(agency->page(), AgencyPage::make);
    EXPECT_EQ(shell().breadcrumbTitle(), u"去实现"_s);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(agency->agency().ideas().size(), 1);
}

TEST_F(IdeasPageTest, RendersLightAndDarkAtBothWidths)
{
    IdeasPage& page = open();
    render(AgencyAppearance::light, 1420, u"ideas-empty-light-1420"_s);
    agency->agency().saveIdea(u"先对齐目标，再动手做。"_s);
    agency->agency().saveIdea(u"开会前先把问题写下来，带着问题去开会，会后十分钟内把结论和负责人发到群里，"
                              u"不然大家各自理解，下周还得再开一次同样的会。"_s);
    agency->agency().saveIdea(u"拒绝的时候给出替代方案。"_s);
    page.editor()->setText(u"少即是多"_s);
    for (const AgencyAppearance appearance : {AgencyAppearance::light, AgencyAppearance::dark}) {
        const QString scheme = appearance == AgencyAppearance::dark ? u"dark"_s : u"light"_s;
        for (const int width : {1420, 760}) {
            const QImage image = render(appearance, width, u"ideas-%1-%2"_s.arg(scheme).arg(width));
            const AgencyPalette& palette =
                appearance == AgencyAppearance::dark ? AgencyPalette::dark() : AgencyPalette::light();
            EXPECT_EQ(image.pixelColor(2 * (width - 4), 2 * 880).rgb(), palette.canvas.rgb());
        }
    }
}

// The voice page as the shell shows it after a sidebar click.
class VoicePageTest : public AgencyShellTest {
protected:
    VoicePage& open()
    {
        build();
        QTest::mouseClick(shell().navRow(AgencyPage::voice), Qt::LeftButton);
        auto* page = shell().pageView()->findChild<VoicePage*>();
        EXPECT_NE(page, nullptr);
        return *page;
    }

    static QAbstractButton* buttonNamed(QMessageBox* box, const QString& text)
    {
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
};

TEST_F(VoicePageTest, BoundariesAreAddedTrimmedAndRemovedByPosition)
{
    VoicePage& page = open();
    page.boundaryField()->setText(u"   "_s);
    EXPECT_FALSE(page.addButton()->isEnabled());
    emit page.boundaryField()->submitted();
    EXPECT_TRUE(agency->agency().voice().boundaries.isEmpty());
    EXPECT_EQ(page.boundaryField()->text(), u"   "_s);

    for (int i = 0; i < 2; ++i) {
        page.boundaryField()->setText(u"  不替别人兜底  "_s);
        EXPECT_TRUE(page.addButton()->isEnabled());
        QTest::keyClick(page.boundaryField()->field(), Qt::Key_Return);
        EXPECT_TRUE(page.boundaryField()->text().isEmpty());
    }
    page.boundaryField()->setText(u"不在周末回工作消息"_s);
    page.addButton()->click();
    const QStringList expected{u"不替别人兜底"_s, u"不替别人兜底"_s, u"不在周末回工作消息"_s};
    EXPECT_EQ(agency->agency().voice().boundaries, expected);
    EXPECT_EQ(page.boundaryRows(), expected);
    // Stored at once: a store over the same preferences reads it back.
    AgencyStore reread(agency->agency().defaults(), clock, nullptr);
    EXPECT_EQ(reread.voice().boundaries, expected);

    QCoreApplication::processEvents();
    QList<QAbstractButton*> removes;
    for (QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == u"删除边界"_s && button->isVisible())
            removes.append(button);
    }
    ASSERT_EQ(removes.size(), 3);
    std::sort(removes.begin(), removes.end(), [&page](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(&page, QPoint()).y() < b->mapTo(&page, QPoint()).y();
    });
    removes.at(1)->click();
    EXPECT_EQ(agency->agency().voice().boundaries, (QStringList{u"不替别人兜底"_s, u"不在周末回工作消息"_s}));
    page.removeBoundary(7);
    EXPECT_EQ(agency->agency().voice().boundaries.size(), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(VoicePageTest, ConfirmSwitchAndResetMoveThroughTheThreeStates)
{
    VoicePage& page = open();
    EXPECT_FALSE(page.confirmButton()->isEnabled());
    EXPECT_TRUE(page.statusText().isEmpty());
    page.styleEditor()->setText(u"  "_s);
    EXPECT_TRUE(page.confirmButton()->isEnabled());
    page.styleEditor()->setText(u"直接、清楚，保留我的边界。"_s);
    EXPECT_EQ(agency->agency().voice().style, u"直接、清楚，保留我的边界。"_s);
    EXPECT_FALSE(agency->agency().voice().confirmed);

    page.confirmButton()->click();
    EXPECT_EQ(agency->toast(), u"已保存你确认的表达偏好"_s);
    EXPECT_EQ(page.statusText(), u"已参与生成"_s);
    EXPECT_TRUE(page.useSwitch()->isChecked());

    page.styleEditor()->setText(u"更简短一些。"_s);
    EXPECT_EQ(page.statusText(), u"已参与生成"_s);
    EXPECT_EQ(agency->agency().voice().style, u"更简短一些。"_s);

    page.useSwitch()->click();
    EXPECT_FALSE(agency->agency().voice().enabled);
    EXPECT_TRUE(agency->agency().voice().confirmed);
    EXPECT_EQ(page.statusText(), u"已确认，未启用"_s);

    page.useSwitch()->click();
    page.styleEditor()->setText(QString());
    EXPECT_EQ(page.statusText(), u"已确认，未启用"_s);

    page.resetButton()->click();
    EXPECT_TRUE(page.statusText().isEmpty());
    EXPECT_TRUE(page.styleEditor()->text().isEmpty());
    EXPECT_FALSE(page.useSwitch()->isChecked());
    EXPECT_EQ(agency->agency().voice(), VoicePreference{});
}

TEST_F(VoicePageTest, ClearingAsksFirstAndKeepsTheAppearance)
{
    VoicePage& page = open();
    agency->agency().saveIdea(u"一个想法"_s);
    agency->agency().saveDraft(u"一份草稿"_s, MomentMode::reply);
    agency->agency().setAppearance(AgencyAppearance::dark);

    page.askToClear();
    ASSERT_NE(page.clearAlert(), nullptr);
    EXPECT_EQ(page.clearAlert()->text(), u"会删除所有主动保存的草稿、想法和表达偏好。无法恢复。"_s);
    buttonNamed(page.clearAlert(), u"取消"_s)->click();
    EXPECT_EQ(agency->agency().ideas().size(), 1);
    EXPECT_EQ(agency->agency().drafts().size(), 1);

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    page.askToClear();
    ASSERT_NE(page.clearAlert(), nullptr);
    buttonNamed(page.clearAlert(), u"清空"_s)->click();
    EXPECT_TRUE(agency->agency().ideas().isEmpty());
    EXPECT_TRUE(agency->agency().drafts().isEmpty());
    EXPECT_EQ(agency->agency().appearance(), AgencyAppearance::dark);
}

TEST_F(VoicePageTest, ThePickerStoresTheAppearance)
{
    VoicePage& page = open();
    const struct {
        int index;
        AgencyAppearance stored;
    } cases[] = {{2, AgencyAppearance::dark}, {1, AgencyAppearance::light}, {0, AgencyAppearance::system}};
    for (const auto& item : cases) {
        AgencySegmented* picker = page.appearancePicker();
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRects().at(item.index).center().toPoint());
        EXPECT_EQ(agency->agency().appearance(), item.stored);
        EXPECT_EQ(picker->selection(), item.index);
        EXPECT_EQ(root->themed()->appearance(), item.stored);
    }
}

TEST_F(VoicePageTest, RendersLightAndDarkAtBothWidths)
{
    VoicePage& page = open();
    page.styleEditor()->setText(u"我喜欢直接、清楚。需要拒绝时给出理由和替代方案。"_s);
    for (const QString& text : {u"不替别人兜底"_s, u"不在周末回工作消息"_s}) {
        page.boundaryField()->setText(text);
        page.addBoundary();
    }
    page.confirm();
    agency->expireToast(agency->toastToken());
    for (const AgencyAppearance appearance : {AgencyAppearance::light, AgencyAppearance::dark}) {
        const QString scheme = appearance == AgencyAppearance::dark ? u"dark"_s : u"light"_s;
        for (const int width : {1420, 760})
            render(appearance, width, u"voice-%1-%2"_s.arg(scheme).arg(width));
    }
    EXPECT_EQ(page.statusText(), u"已参与生成"_s);
}

// The help page as the shell shows it after a click on the help row.
class HelpPageTest : public AgencyShellTest {
protected:
    HelpPage& open()
    {
        build();
        QTest::mouseClick(shell().navRow(AgencyPage::help), Qt::LeftButton);
        auto* page = shell().pageView()->findChild<HelpPage*>();
        EXPECT_NE(page, nullptr);
        return *page;
    }

    QAbstractButton* action(HelpPage& page, const QString& title)
    {
        for (QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
            if (button->accessibleName() == title)
                return button;
        }
        return nullptr;
    }
};

TEST_F(HelpPageTest, EachEntryLeadsWhereItsTaskIsDone)
{
    const struct {
        QString action;
        AgencyPage page;
        std::optional<AgencySheet> sheet;
    } cases[] = {{u"查看聊天连接"_s, AgencyPage::help, AgencySheet::connections()},
                 {u"打开此刻"_s, AgencyPage::moment, std::nullopt},
                 {u"设置我的方式"_s, AgencyPage::voice, std::nullopt},
                 {u"查看我的想法"_s, AgencyPage::ideas, std::nullopt}};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.action.toStdString());
        root.reset();
        agency.reset();
        HelpPage& page = open();
        int raised = 0;
        agency->openMomentWindow = [&raised] { ++raised; };
        const int focus = agency->moment().focusToken();
        QAbstractButton* button = action(page, item.action);
        ASSERT_NE(button, nullptr);
        button->click();
        EXPECT_EQ(agency->page(), item.page);
        EXPECT_EQ(agency->sheet(), item.sheet);
        const bool toMoment = item.page == AgencyPage::moment;
        EXPECT_EQ(raised, toMoment ? 1 : 0);
        EXPECT_EQ(agency->moment().focusToken(), focus + (toMoment ? 1 : 0));
    }
}

TEST_F(HelpPageTest, TheColumnStopsAt1050AndTheCardsShareTheRows)
{
    HelpPage& page = open();
    root->resize(2600, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.column()->width(), HelpPage::kHelpColumnWidth);
    for (const int width : {1420, 760}) {
        root->resize(width, 900);
        QCoreApplication::processEvents();
        const QList<QWidget*> cards = page.entryCards();
        ASSERT_EQ(cards.size(), 4);
        EXPECT_EQ(cards[0]->y(), cards[1]->y());
        EXPECT_LT(cards[0]->x(), cards[1]->x());
        EXPECT_EQ(cards[0]->width(), cards[1]->width());
        EXPECT_GT(cards[2]->y(), cards[0]->y());
        EXPECT_LE(page.column()->width(), HelpPage::kHelpColumnWidth);
    }
    // A click on a card away from its button does nothing.
    QTest::mouseClick(page.entryCards().first(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(agency->page(), AgencyPage::help);
    EXPECT_FALSE(agency->sheet().has_value());
}

TEST_F(HelpPageTest, RendersLightAndDarkAtBothWidths)
{
    open();
    for (const AgencyAppearance appearance : {AgencyAppearance::light, AgencyAppearance::dark}) {
        const QString scheme = appearance == AgencyAppearance::dark ? u"dark"_s : u"light"_s;
        for (const int width : {1420, 760})
            render(appearance, width, u"help-%1-%2"_s.arg(scheme).arg(width));
    }
    EXPECT_TRUE(shell().navRow(AgencyPage::help)->isSelected());
}

// The make page as the shell shows it after a sidebar click.
class MakePageTest : public AgencyShellTest {
protected:
    MakePage* page() const { return shell().pageView()->findChild<MakePage*>(); }

    MakePage& open()
    {
        build();
        QTest::mouseClick(shell().navRow(AgencyPage::make), Qt::LeftButton);
        EXPECT_NE(page(), nullptr);
        return *page();
    }
};

TEST_F(MakePageTest, TheScaffoldNamesTheTrimmedGoalAndCopiesItself)
{
    MakePage& make = open();
    for (const QString& blank : {QString(), u"  \n  "_s}) {
        make.editor()->setText(blank);
        EXPECT_FALSE(make.scaffoldButton()->isEnabled());
        EXPECT_FALSE(make.momentButton()->isEnabled());
    }
    EXPECT_FALSE(make.showsResult());
    make.editor()->setText(u"\n写一篇文章\n"_s);
    make.scaffoldButton()->click();
    const QString expected = u"你想做的是：“写一篇文章”。可以先写清楚：这件事为什么对你重要、你想保留什么样的风格、"
                             u"第一份可见的成果是什么。"_s;
    EXPECT_EQ(make.result(), expected);
    EXPECT_TRUE(make.showsResult());
    EXPECT_EQ(agency->toast(), u"已生成起步结构"_s);
    EXPECT_EQ(make.editor()->text(), u"\n写一篇文章\n"_s);

    make.copyScaffold();
    EXPECT_EQ(pasteboard->string(), expected);
    EXPECT_EQ(agency->toast(), u"已复制。回到会话粘贴后，你可以再改。"_s);
    make.keepGoal();
    ASSERT_EQ(agency->agency().ideas().size(), 1);
    EXPECT_EQ(agency->agency().ideas().first().text, u"写一篇文章"_s);
    EXPECT_EQ(agency->toast(), u"已保存到「我的想法」"_s);
}

TEST_F(MakePageTest, ASeedFillsOnlyAnEmptyEditorAndComesBackAfterLeaving)
{
    MakePage& make = open();
    make.editor()->setText(u" "_s);
    agency->setMakeSeed(u"  把周报做成一页纸  "_s);
    EXPECT_EQ(make.editor()->text(), u" "_s);

    agency->setPage(AgencyPage::ideas);
    agency->setPage(AgencyPage::make);
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(page()->editor()->text(), u"把周报做成一页纸"_s);
    page()->editor()->setText(u"另一件事"_s);
    page()->buildScaffold();
    agency->setPage(AgencyPage::voice);
    agency->setPage(AgencyPage::make);
    EXPECT_EQ(page()->editor()->text(), u"把周报做成一页纸"_s);
    EXPECT_FALSE(page()->showsResult());
}

TEST_F(MakePageTest, StartingFromTheTextOpensTheMomentPageInRewriteMode)
{
    MakePage& make = open();
    make.editor()->setText(u"  我想写一篇文章  "_s);
    make.momentButton()->click();
    EXPECT_EQ(agency->page(), AgencyPage::moment);
    EXPECT_EQ(agency->moment().source(), u"  我想写一篇文章  "_s);
    EXPECT_EQ(agency->moment().mode(), MomentMode::rewrite);
    EXPECT_NE(shell().momentPage(), nullptr);
}

TEST_F(MakePageTest, RendersLightAndDarkAtBothWidths)
{
    MakePage& make = open();
    make.editor()->setText(u"我想写一篇文章，讲清我对 AI 的看法。"_s);
    make.buildScaffold();
    agency->expireToast(agency->toastToken());
    for (const AgencyAppearance appearance : {AgencyAppearance::light, AgencyAppearance::dark}) {
        const QString scheme = appearance == AgencyAppearance::dark ? u"dark"_s : u"light"_s;
        for (const int width : {1420, 760})
            render(appearance, width, u"make-%1-%2"_s.arg(scheme).arg(width));
    }
    EXPECT_TRUE(make.showsResult());
}

} // namespace
} // namespace wexora

#include "MomentTestSupport.h"

#include "design/AgencyAppearance.h"
#include "design/AgencyEditor.h"
#include "design/AgencyThemed.h"
#include "design/ColorOpacity.h"
#include "design/StyledButton.h"
#include "doubles/MemoryPasteboard.h"
#include "moment/MomentPage.h"
#include "moment/MomentPageContent.h"
#include "moment/MomentResultOverlay.h"
#include "moment/MomentSession.h"
#include "moment/MomentWidgets.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace wexora {

namespace {

using Step = MomentSession::Step;

QString renderPath(const QString& name)
{
    const QString dir = QStringLiteral(WEXORA_MOMENT_RENDER_DIR);
    QDir().mkpath(dir);
    return dir + u'/' + name + u".png"_s;
}

QList<SavedDraft> drafts(int count)
{
    QList<SavedDraft> list;
    for (int i = 0; i < count; ++i) {
        list.append({QUuid::createUuid(), u"第 %1 份草稿：周四前先同步进度，再确认发出时间。"_s.arg(count - i),
                     i % 2 ? MomentMode::rewrite : MomentMode::reply, dateFromReferenceSeconds(819108000 - i * 3600.0),
                     std::nullopt});
    }
    return list;
}

// A stand-in for the workspace's guide card, which the page is handed as a widget.
QWidget* guideStandIn()
{
    auto* card = new QWidget;
    card->setObjectName(u"guide"_s);
    card->setMinimumHeight(120);
    auto* layout = new QVBoxLayout(card);
    layout->addWidget(new QLabel(u"第一次使用？试试示例"_s, card));
    return card;
}

class MomentPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.onToast = [this](const QString& text) { toasts << text; };
        actions.saveDraft = [this](const QString& text, MomentMode mode) {
            saved.append({text, mode});
            return saveSucceeds && !text.trimmed().isEmpty();
        };
        actions.showToast = [this](const QString& text) { toasts << text; };
        actions.resumeDraft = [this](const SavedDraft& draft) { resumed << draft.text; };
        actions.deleteDraft = [this](const SavedDraft& draft) {
            QList<SavedDraft> kept = page->state().drafts;
            kept.removeIf([&](const SavedDraft& d) { return d.id == draft.id; });
            MomentPageState next = page->state();
            next.drafts = kept;
            page->setState(next);
        };
        actions.openVoicePage = [this] { ++voicePages; };
        actions.showChatApplication = [this](const QString& name) { shownChats << name; };
    }
    void TearDown() override
    {
        service->finishAll();
        themed.reset();
    }

    void build(int width, AgencyAppearance appearance = AgencyAppearance::light)
    {
        themed = std::make_unique<AgencyThemed>(appearance);
        page = new MomentPage(session, actions);
        themed->setContent(page);
        themed->resize(width, 1000);
        themed->show();
        QApplication::processEvents();
    }

    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    QImage render(const QString& name)
    {
        settle();
        const QImage image = themed->grab().toImage();
        image.save(renderPath(name));
        return image;
    }

    MemoryPasteboard pasteboard;
    testing::RecordingLog log;
    MomentSession session{pasteboard, log};
    std::shared_ptr<testing::HeldMomentService> service = std::make_shared<testing::HeldMomentService>();
    MomentPageActions actions;
    std::unique_ptr<AgencyThemed> themed;
    MomentPage* page = nullptr;
    QStringList toasts;
    QList<std::pair<QString, MomentMode>> saved;
    bool saveSucceeds = true;
    QStringList resumed;
    QStringList shownChats;
    int voicePages = 0;
};

} // namespace

TEST(MomentPageGeometry, Table)
{
    const struct {
        double width;
        bool twoColumns;
        double side;
        double editor;
        bool sideGrid;
        bool compact;
        bool wide;
    } cases[] = {
        {646, true, 230, 340, false, true, true}, // b = 590
        {645, false, 0, 589, true, false, true},  // b = 589
        {380, false, 0, 324, false, true, true},  // b = 324: cards one under another
        {381, false, 0, 325, true, true, true},   // b = 325
        {1420, true, 1124 / 3.55, 1124 - 1124 / 3.55, false, false, true},
        {892.5, true, 230, 586.5, false, false, true}, // c = 816.5: both side rules meet
        {379, false, 0, 323, false, true, false},      // W + 220 = 599
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const auto g = MomentPageGeometry::forWidth(c.width);
        EXPECT_EQ(g.twoColumns, c.twoColumns);
        if (c.twoColumns) {
            EXPECT_DOUBLE_EQ(g.sideWidth, c.side);
        }
        EXPECT_DOUBLE_EQ(g.editorWidth, c.editor);
        EXPECT_EQ(g.sideGrid, c.sideGrid);
        EXPECT_EQ(g.compact, c.compact);
        EXPECT_EQ(g.wide, c.wide);
    }
    EXPECT_TRUE(MomentPageGeometry::forWidth(380).wide);
    EXPECT_DOUBLE_EQ(MomentPageGeometry::forWidth(400).titleSize, 35);
    EXPECT_DOUBLE_EQ(MomentPageGeometry::forWidth(1200).titleSize, 1420 * 0.0345);
    EXPECT_DOUBLE_EQ(MomentPageGeometry::forWidth(1600).titleSize, 52);
    EXPECT_DOUBLE_EQ(MomentPageGeometry::forWidth(2000).contentWidth, 1144);
}

TEST(MomentPageDrawings, SignalBarsAndCardDots)
{
    const auto bars = HomeSignal::bars(420, 136, HomeSignal::standardHeights());
    ASSERT_EQ(bars.size(), 29);
    EXPECT_DOUBLE_EQ(HomeSignal::rowWidth(29), 201);
    EXPECT_DOUBLE_EQ(bars.first().rect.left(), (420 - 201) / 2.0);
    EXPECT_DOUBLE_EQ(bars.last().rect.right(), (420 + 201) / 2.0);
    for (int i = 0; i < bars.size(); ++i) {
        const bool accent = i == 11 || i == 15 || i == 16;
        EXPECT_EQ(bars[i].accent, accent) << i;
        EXPECT_DOUBLE_EQ(bars[i].rect.width(), accent ? 3 : 2);
        EXPECT_DOUBLE_EQ(bars[i].rect.center().y(), 68);
        if (!accent) {
            EXPECT_DOUBLE_EQ(bars[i].opacity, i % 4 == 0 ? 0.3 : 0.61);
        }
    }
    EXPECT_EQ(bars[15].rect.height(), 80);
    EXPECT_TRUE(HomeSignal::bars(420, 136, {}).isEmpty());

    EXPECT_TRUE(VoiceCardDots::dots(200, 5).isEmpty());
    const auto dots = VoiceCardDots::dots(230, 128);
    ASSERT_FALSE(dots.isEmpty());
    for (const auto& dot : dots) {
        // None in the lower left.
        EXPECT_FALSE(dot.centre.x() < 40 && dot.centre.y() > 100);
        EXPECT_GT(dot.opacity, 0.01);
    }
}

TEST(MomentPageText, VoiceStatusLine)
{
    const struct {
        VoicePreference voice;
        QString expected;
    } cases[] = {
        {{true, true, u"直接"_s, {}, {}}, u"已保存表达偏好"_s},
        {{true, true, {}, {u"不加班"_s}, {}}, u"已保存表达偏好"_s},
        {{true, true, {}, {}, {}}, u"表达偏好已暂停"_s},
        {{false, true, u"直接"_s, {}, {}}, u"表达偏好已暂停"_s},
        {{true, false, u"直接"_s, {}, {}}, u"设置你喜欢的语气和边界"_s},
        {{}, u"设置你喜欢的语气和边界"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(voiceStatusLine(c.voice), c.expected);
}

TEST_F(MomentPageTest, DraftsCardCollapsesToTheNewestThree)
{
    build(1420);
    const auto content = page->content();
    page->setState({drafts(3), {}, false, true});
    EXPECT_EQ(content->draftRows().size(), 3);
    EXPECT_EQ(content->draftsToggle(), nullptr);
    EXPECT_TRUE(content->deleteButtons().isEmpty());

    page->setState({drafts(4), {}, false, true});
    ASSERT_EQ(content->draftRows().size(), 3);
    EXPECT_EQ(content->draftRows()[0]->text(), page->state().drafts[0].text);
    ASSERT_NE(content->draftsToggle(), nullptr);
    EXPECT_EQ(content->draftsToggle()->text(), u"查看全部"_s);

    content->draftsToggle()->click();
    EXPECT_EQ(content->draftRows().size(), 4);
    EXPECT_EQ(content->deleteButtons().size(), 4);
    EXPECT_EQ(content->draftsToggle()->text(), u"收起"_s);
    render(u"page-drafts-expanded-light-1420"_s);

    // Down to three: the toggle goes, the list stays expanded with its delete buttons.
    content->deleteButtons()[1]->click();
    settle();
    EXPECT_EQ(content->draftRows().size(), 3);
    EXPECT_EQ(content->deleteButtons().size(), 3);
    EXPECT_EQ(content->draftsToggle(), nullptr);

    content->draftRows()[0]->click();
    EXPECT_EQ(resumed, QStringList{page->state().drafts[0].text});

    page->setState({{}, {}, false, true});
    EXPECT_TRUE(content->draftRows().isEmpty());
}

TEST_F(MomentPageTest, SignInNoteSampleBannerAndChatCard)
{
    build(1420);
    const auto content = page->content();
    EXPECT_TRUE(content->signInNote()->isVisible());
    page->setState({{}, {}, false, true});
    EXPECT_FALSE(content->signInNote()->isVisible());
    page->setState({{}, {}, false, false});

    session.startSample();
    settle();
    EXPECT_TRUE(content->banner()->isVisible());
    EXPECT_FALSE(content->signInNote()->isVisible()) << "nobody sees it in the sample";
    session.putAside();
    render(u"page-sample-light-1420"_s);

    session.openFromChat(u"周五前能把方案发我吗？"_s, u"企业微信"_s);
    session.setStep(Step::input);
    settle();
    EXPECT_FALSE(content->banner()->isVisible());
    EXPECT_TRUE(content->chatCard()->isVisible());
    for (auto* b : content->chatCard()->findChildren<StyledButton*>()) {
        if (b->text() == u"查看会话"_s)
            b->click();
    }
    EXPECT_EQ(shownChats, QStringList{u"企业微信"_s});
    render(u"page-chat-light-760"_s);
    for (auto* b : content->chatCard()->findChildren<StyledButton*>()) {
        if (b->text() == u"移除"_s) {
            b->click();
            break;
        }
    }
    settle();
    EXPECT_FALSE(content->chatCard()->isVisible());
    EXPECT_EQ(content->editor()->text(), QString()) << "removing also empties the editor";

    session.begin(u"x"_s, MomentMode::reply, MomentEntry::im);
    settle();
    EXPECT_FALSE(content->chatCard()->isVisible()) << "no card without a source name";
}

TEST_F(MomentPageTest, EditorFollowsTheSessionAndTheFocusToken)
{
    build(760);
    AgencyEditor* editor = page->content()->editor();
    editor->editor()->setPlainText(u"周五前给我报价"_s);
    EXPECT_EQ(session.source(), u"周五前给我报价"_s);

    session.setSource(u" "_s);
    settle();
    page->content()->footer()->submitButton()->click();
    EXPECT_TRUE(session.emptyHint());
    settle();
    EXPECT_TRUE(page->content()->emptyHint()->isVisible());
    EXPECT_TRUE(page->content()->editor()->isFocused());

    page->content()->editor()->setFocused(false);
    session.raiseFocusToken();
    EXPECT_TRUE(page->content()->editor()->isFocused()) << "the hot key focuses it even when the page is shown";

    // The mode switch sets the placeholder by building a new editor with the same text.
    session.setSource(u"留着"_s);
    session.setMode(MomentMode::see);
    settle();
    EXPECT_EQ(page->content()->editor()->text(), u"留着"_s);
    EXPECT_EQ(page->content()->footer()->submitButton()->text(), u"看清这件事"_s);
}

TEST_F(MomentPageTest, ControlReturnSubmitsLikeTheButton)
{
    build(1420);
    session.setService(service);
    page->content()->editor()->editor()->setPlainText(u"周五前给我报价"_s);
    themed->activateWindow();
    page->content()->editor()->editor()->setFocus();
    settle();
    QTest::keyClick(page->content()->editor()->editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(session.step(), Step::quick);
    EXPECT_EQ(service->calls.size(), 1);
}

TEST_F(MomentPageTest, SaveIsOfferedForRealTextAndToastsOnlyARealSave)
{
    session.setService(service);
    build(1420);
    session.setSource(u"周五前给我报价"_s);
    session.submit();
    settle();
    MomentResultOverlay* overlay = page->overlay();
    EXPECT_TRUE(overlay->isVisible());
    ASSERT_NE(overlay->saveButton(), nullptr);
    EXPECT_FALSE(overlay->saveButton()->isEnabled()) << "nothing to save while loading";
    EXPECT_FALSE(overlay->copyButton()->isEnabled());
    render(u"overlay-quick-loading-light-1420"_s);

    service->answer(0, testing::draft(u"好的，我周四给你报价。"_s));
    settle();
    EXPECT_TRUE(overlay->saveButton()->isEnabled());

    saveSucceeds = false;
    overlay->saveButton()->click();
    EXPECT_EQ(saved.size(), 1);
    EXPECT_FALSE(toasts.contains(MomentResultOverlay::savedText())) << "nothing was stored";
    saveSucceeds = true;
    overlay->saveButton()->click();
    EXPECT_EQ(toasts.last(), u"已保存到「此刻」的草稿"_s);
    EXPECT_EQ(saved.last(), std::make_pair(u"好的，我周四给你报价。"_s, MomentMode::reply));

    session.updateQuickText(u"  \n"_s);
    settle();
    EXPECT_FALSE(overlay->saveButton()->isEnabled()) << "blank text is not offered for saving";
    EXPECT_TRUE(overlay->copyButton()->isEnabled());
    session.updateQuickText(u"好的，我周四给你报价。"_s);
    render(u"overlay-quick-light-1420"_s);

    overlay->copyButton()->click();
    EXPECT_EQ(pasteboard.string(), u"好的，我周四给你报价。"_s);
}

TEST_F(MomentPageTest, ClosingTheOverlayPutsTheMomentAside)
{
    session.startSample();
    build(1420);
    MomentResultOverlay* overlay = page->overlay();
    ASSERT_TRUE(overlay->isVisible());
    // A click on the scrim, outside the card.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(session.step(), Step::input);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(toasts.last(), u"先不回复，也是一种选择"_s);

    session.startSample();
    settle();
    themed->activateWindow();
    overlay->setFocus();
    QTest::keyClick(overlay, Qt::Key_Escape);
    EXPECT_EQ(session.step(), Step::input);
}

// Layouts ask for the same widths again and again; what a text measures must still follow every change of
// text, size and wrapping, at widths asked before.
TEST(MomentTextTest, MeasuresAgainAfterEachChange)
{
    MomentText text(u"短句"_s, 14, FontWeight::regular, &AgencyPalette::ink);
    const int oneLine = text.heightForWidth(200);
    EXPECT_EQ(text.heightForWidth(200), oneLine);
    const int narrowWidth = text.sizeHint().width();

    text.setText(QString(u"这是一段很长的文字，需要折成好几行才能放下。"_s).repeated(4));
    const int wrapped = text.heightForWidth(200);
    EXPECT_GE(wrapped, oneLine * 3);
    EXPECT_GT(text.sizeHint().width(), narrowWidth);

    text.setSize(20);
    EXPECT_GT(text.heightForWidth(200), wrapped);

    text.setSingleLine(true);
    EXPECT_LE(text.heightForWidth(200), oneLine * 2);
    EXPECT_EQ(text.heightForWidth(200), text.sizeHint().height());
}

// The copied dots draw what drawing each ellipse draws, wherever the field sits, at every opacity.
TEST(MomentDotsTest, CopiedDotsMatchDrawnEllipses)
{
    QList<VoiceCardDots::Dot> dots;
    for (int i = 0; i < 40; ++i)
        dots.append({QPointF(5 + 11 * (i % 8), 5 + 11 * (i / 8)), 0.02 + 0.0245 * i});
    const QColor color(30, 140, 255, 200);
    struct Case {
        const char* name;
        QTransform transform;
    };
    const Case cases[] = {{"in place", QTransform()},
                          {"moved by a fraction", QTransform::fromTranslate(3.3, 7.71)},
                          {"scaled", QTransform::fromScale(1.5, 1.5)}};
    for (const Case& c : cases) {
        const auto render = [&](bool copied) {
            QImage image(140, 90, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(40, 44, 52));
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setTransform(c.transform);
            if (copied) {
                paintDots(painter, dots, 0.75, color);
            } else {
                painter.setPen(Qt::NoPen);
                for (const auto& dot : dots) {
                    painter.setBrush(withOpacity(color, dot.opacity));
                    painter.drawEllipse(dot.centre, 0.75, 0.75);
                }
            }
            return image;
        };
        const QImage copied = render(true);
        const QImage drawn = render(false);
        int worst = 0;
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = copied.pixel(x, y);
                const QRgb b = drawn.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
                inked += b != qRgb(40, 44, 52) ? 1 : 0;
            }
        }
        EXPECT_LE(worst, 2) << c.name;
        EXPECT_GT(inked, 40) << c.name;
    }
}

QStringList shownTexts(QWidget* root)
{
    QStringList texts;
    for (auto* text : root->findChildren<MomentText*>()) {
        if (text->isVisibleTo(root))
            texts << text->text();
    }
    return texts;
}

TEST_F(MomentPageTest, SeeViewGroundsOnlyLiteralEvidence)
{
    session.setService(service);
    build(1420);
    session.setMode(MomentMode::see);
    session.setSource(u"明天下午能把初稿发我吗？"_s);
    session.submit();
    settle();
    EXPECT_TRUE(shownTexts(page->overlay()).contains(u"正在梳理…"_s));
    service->answerSee(0, SeeView{{{QUuid::createUuid(), u"要初稿"_s, u"把初稿发我"_s},
                                   {QUuid::createUuid(), u"很急"_s, u"非常着急"_s},
                                   {QUuid::createUuid(), u"没给依据"_s, std::nullopt}},
                                  {},
                                  {}});
    settle();
    const QStringList texts = shownTexts(page->overlay());
    EXPECT_TRUE(texts.contains(u"原文：「把初稿发我」"_s));
    EXPECT_EQ(texts.count(u"尚不确定 · 原文里没有直接依据"_s), 2);
    EXPECT_FALSE(texts.contains(u"可能的解读"_s)) << "no readings, no section";
    EXPECT_TRUE(texts.contains(u"明确说出的"_s));
    ASSERT_NE(page->overlay()->button(u"去回复"_s), nullptr);
    render(u"overlay-see-grounding-light-1420"_s);

    page->overlay()->button(u"去回复"_s)->click();
    EXPECT_EQ(session.mode(), MomentMode::reply);
    EXPECT_EQ(session.step(), Step::quick);
    settle();
    EXPECT_TRUE(shownTexts(page->overlay()).contains(u"正在出稿…"_s));
}

TEST_F(MomentPageTest, IntentStepContinuesOnlyWithAnIntent)
{
    session.setService(service);
    build(760);
    session.openFromChat(u"方案今天能给吗"_s, u"企业微信"_s);
    settle();
    const QStringList quick = shownTexts(page->overlay());
    EXPECT_TRUE(quick.contains(u"这个平台还没验证回填，先复制"_s));
    EXPECT_NE(page->overlay()->button(u"先澄清范围"_s), nullptr);
    EXPECT_NE(page->overlay()->button(u"复制回复"_s), nullptr);

    page->overlay()->button(u"调整意愿与立场"_s)->click();
    settle();
    QAbstractButton* next = page->overlay()->button(u"继续"_s);
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->isEnabled());
    session.setIntentFree(u"  "_s);
    settle();
    EXPECT_FALSE(page->overlay()->button(u"继续"_s)->isEnabled());
    session.setIntentFree(u"我想克制"_s);
    settle();
    EXPECT_TRUE(page->overlay()->button(u"继续"_s)->isEnabled());
    page->overlay()->button(u"继续"_s)->click();
    EXPECT_EQ(session.step(), Step::anchor);
    page->overlay()->button(u"返回"_s)->click();
    EXPECT_EQ(session.step(), Step::intent);
    EXPECT_EQ(session.intentFree(), u"我想克制"_s) << "the choices stay";
}

// Every step of the overlay, and the page under it, light and dark at both widths.
TEST_F(MomentPageTest, RendersEveryStep)
{
    for (const auto appearance : {AgencyAppearance::light, AgencyAppearance::dark}) {
        for (const int width : {1420, 760}) {
            const QString suffix =
                u"-%1-%2"_s.arg(appearance == AgencyAppearance::light ? u"light"_s : u"dark"_s).arg(width);
            MemoryPasteboard board;
            testing::RecordingLog events;
            MomentSession moment(board, events);
            auto held = std::make_shared<testing::HeldMomentService>();
            themed = std::make_unique<AgencyThemed>(appearance);
            page = new MomentPage(moment, actions);
            page->setState({drafts(5), {true, true, u"直接、简短"_s, {}, {}}, false, false});
            page->setGuideCard(guideStandIn());
            themed->setContent(page);
            themed->resize(width, 1000);
            themed->show();
            settle();
            const QImage input = render(u"page"_s + suffix);
            EXPECT_EQ(input.width(), width);
            EXPECT_EQ(page->content()->editorCard()->width(), qRound(page->geometry().editorWidth));
            EXPECT_EQ(page->content()->illustration()->isVisible(), page->geometry().wide);

            moment.startSample();
            render(u"overlay-quick-sample"_s + suffix);
            moment.requestSee();
            render(u"overlay-see-sample"_s + suffix);
            EXPECT_NE(page->overlay()->button(u"先放一放"_s), nullptr);

            moment.setService(held);
            moment.openFromChat(u"这需求改了八百遍了，到底有完没完？今天肯定给不了。"_s, u"钉钉"_s);
            moment.setStep(Step::intent);
            moment.setIntent(MomentIntent::boundary);
            render(u"overlay-intent"_s + suffix);
            moment.setStep(Step::anchor);
            render(u"overlay-anchor"_s + suffix);
            moment.setStep(Step::draft);
            moment.generateCandidates();
            render(u"overlay-draft-loading"_s + suffix);
            held->answer(held->calls.size() - 1,
                         testing::draft(u"这个需求这周已经改了几次，今天交不了。请先确认最终范围，我再给时间。"_s,
                                        u"今天确实给不了。我们先把范围定下来，好吗？"_s));
            moment.adjustCandidate(DraftTone::direct);
            held->answer(held->calls.size() - 1, std::unexpected(MomentServiceError::unavailable));
            moment.recordFeedback(MomentSession::Feedback::unlikeMe);
            render(u"overlay-draft"_s + suffix);
            EXPECT_TRUE(page->overlay()->copyButton()->isEnabled()) << "a failed re-tone leaves the candidate usable";

            moment.setMode(MomentMode::see);
            moment.submit();
            held->failSee(held->calls.size() - 1, MomentServiceError::timeout);
            render(u"overlay-see-failed"_s + suffix);
            ASSERT_NE(page->overlay()->button(u"重试"_s), nullptr);
            page->overlay()->button(u"重试"_s)->click();
            EXPECT_TRUE(moment.seeState().isLoading());
            held->finishAll();
            themed.reset();
        }
    }
}

} // namespace wexora

#include "chatapps/FeishuDesktopPutBack.h"
#include "FeishuDesktopFixture.h"
#include "chatapps/FeishuDesktopQuickReply.h"
#include "chatapps/FeishuDesktopSelection.h"
#include "platform/AXNames.h"
#include "support/RunTask.h"

#include <QtCore/QTimer>
#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;
namespace Feishu = wexora::FeishuDesktopQuickReply;
using Post = SimulatedKeyPoster::Post;
using namespace std::chrono_literals;

namespace {

class FeishuPutBackTest : public FeishuDesktopFixture {
protected:
    void SetUp() override
    {
        FeishuDesktopFixture::SetUp();
        m_pasteboard->writeItems(
            {PasteboardItem{{QStringLiteral("public.html"), QString::fromLatin1(Pasteboard::kPlainTextType)},
                            {{QStringLiteral("public.html"), "<b>用户</b>"},
                             {QString::fromLatin1(Pasteboard::kPlainTextType), "用户"}}}});
        m_userItems = m_pasteboard->items();
        m_selection = *Feishu::readSelection(m_app);
    }

    std::optional<QString> putBack(const QString& text, const QString& expected, CancellationToken token = {})
    {
        FeishuDesktopContext layers = context();
        layers.clientPatience = m_patience;
        const auto result = runTask(Feishu::putBack(layers, text, m_app, expected, m_selection, token));
        EXPECT_TRUE(result.has_value()) << "the put-back did not finish";
        return result.value_or(QStringLiteral("<timed out>"));
    }

    QList<Qt::Key> postedKeys() const
    {
        QList<Qt::Key> keys;
        for (const Post& post : m_keys->posts()) {
            keys.append(post.keys.key());
        }
        return keys;
    }

    Feishu::Selection m_selection;
    QList<PasteboardItem> m_userItems;
    // The product's own; cases that wait out a client that never acts set a short one.
    std::chrono::milliseconds m_patience = FeishuDesktopContext{}.clientPatience;
};

TEST_F(FeishuPutBackTest, RefusalsBeforeAnythingIsTouched)
{
    struct Case {
        const char* name;
        QString composer;
        QString expected;
        QString refusal;
    };
    const Case cases[] = {
        {"text where an empty composer was expected", QStringLiteral("已有"), QString(),
         QStringLiteral("输入框里已有内容，不会覆盖")},
        {"another text than expected", QStringLiteral("改过了"), QStringLiteral("原稿"),
         QStringLiteral("输入框内容已变化，没有覆盖")},
        {"an embedded object", QStringLiteral("图\uFFFC"), QString(), QStringLiteral("没读到输入框，没有放入")},
        {"only zero-width spaces and line breaks", QStringLiteral("\u200b\n\u200b"), QString(),
         QStringLiteral("没读到输入框，没有放入")},
    };
    for (const Case& c : cases) {
        setComposer(c.composer);
        EXPECT_EQ(putBack(QStringLiteral("新的"), c.expected), c.refusal) << c.name;
    }
    EXPECT_TRUE(m_keys->posts().isEmpty());
    EXPECT_EQ(m_pasteboard->items(), m_userItems);

    Feishu::Selection noComposer = m_selection;
    noComposer.composer.reset();
    EXPECT_EQ(runTask(Feishu::putBack(context(), QStringLiteral("x"), m_app, QString(), noComposer, {})),
              QStringLiteral("没能核对飞书输入框，没有放入"));
    Feishu::Selection elsewhere = m_selection;
    elsewhere.title = QStringLiteral("别的会话");
    EXPECT_EQ(runTask(Feishu::putBack(context(), QStringLiteral("x"), m_app, QString(), elsewhere, {})),
              QStringLiteral("飞书会话已变化，没有放入输入框"));
}

TEST_F(FeishuPutBackTest, PastesIntoAnEmptyComposerAndRestoresThePasteboard)
{
    EXPECT_EQ(putBack(QStringLiteral("好的，三点见"), QString()), std::nullopt);
    EXPECT_EQ(composerText(), QStringLiteral("好的，三点见"));
    EXPECT_EQ(postedKeys(), QList<Qt::Key>{Qt::Key_V}); // no select-all into an empty composer
    EXPECT_EQ(m_keys->posts().first(), (Post{m_pid, kCommandModifier | Qt::Key_V}));
    EXPECT_EQ(m_pasteboard->items(), m_userItems);
}

TEST_F(FeishuPutBackTest, ReplacesTheOldDraftWithALaggingClient)
{
    setComposer(QStringLiteral("原来的\n草稿"));
    m_keys->setLag(20);
    EXPECT_EQ(putBack(QStringLiteral("更好的说法"), QStringLiteral("原来的\n草稿")), std::nullopt);
    EXPECT_EQ(composerText(), QStringLiteral("更好的说法"));
    EXPECT_EQ(postedKeys(), (QList<Qt::Key>{Qt::Key_A, Qt::Key_V}));
    EXPECT_EQ(m_pasteboard->items(), m_userItems);
}

TEST_F(FeishuPutBackTest, AClientTakingLongOverEachStepIsWaitedFor)
{
    // A Chromium-based client on a busy machine: the focus moves, and each key acts, 0.7 s late.
    setComposer(QStringLiteral("原来的草稿"));
    const AXElement composer = named("feishu.composer");
    m_ax->setFocusedElement(m_pid, named("feishu.web"));
    m_ax->setWriteHook(composer, ax::attr::focused, [&](const AXValue&) {
        QTimer::singleShot(700, [&] { m_ax->setFocusedElement(m_pid, composer); });
        return AXError::success;
    });
    m_keys->setLag(700);
    EXPECT_EQ(putBack(QStringLiteral("更好的说法"), QStringLiteral("原来的草稿")), std::nullopt);
    EXPECT_EQ(composerText(), QStringLiteral("更好的说法"));
    EXPECT_EQ(postedKeys(), (QList<Qt::Key>{Qt::Key_A, Qt::Key_V}));
    // The user's copy came back only after the paste had landed.
    EXPECT_EQ(m_pasteboard->items(), m_userItems);
}

TEST_F(FeishuPutBackTest, EmptyTextIntoAnEmptyComposerTouchesNothing)
{
    const qint64 count = m_pasteboard->changeCount();
    EXPECT_EQ(putBack(QString(), QString()), std::nullopt);
    EXPECT_TRUE(m_keys->posts().isEmpty());
    EXPECT_EQ(m_pasteboard->changeCount(), count);
}

TEST_F(FeishuPutBackTest, EmptyTextDeletesTheOldDraft)
{
    setComposer(QStringLiteral("要删掉的"));
    EXPECT_EQ(putBack(QString(), QStringLiteral("要删掉的")), std::nullopt);
    EXPECT_EQ(postedKeys(), (QList<Qt::Key>{Qt::Key_A, Qt::Key_Backspace}));
    EXPECT_EQ(composerText(), QString());
    EXPECT_EQ(m_keys->posts().last().keys.keyboardModifiers(), Qt::NoModifier);
}

TEST_F(FeishuPutBackTest, AnEmptyPasteboardStaysEmpty)
{
    m_pasteboard->clearContents();
    EXPECT_EQ(putBack(QStringLiteral("回复"), QString()), std::nullopt);
    EXPECT_TRUE(m_pasteboard->items().isEmpty());
}

TEST_F(FeishuPutBackTest, TheUsersNewCopyIsNeverOverwritten)
{
    // The user copies something while we wait for the paste to show (the timer fires during the first
    // wait of the verification, which is longer).
    QTimer::singleShot(10, [this] {
        m_pasteboard->clearContents();
        m_pasteboard->setString(QStringLiteral("用户刚复制的"));
    });
    EXPECT_EQ(putBack(QStringLiteral("回复"), QString()), std::nullopt);
    EXPECT_EQ(m_pasteboard->string(), QStringLiteral("用户刚复制的"));
}

TEST_F(FeishuPutBackTest, APasteboardThatChangesDuringTheBackupIsLeftAlone)
{
    // An item type without data cannot be copied: nothing is changed.
    m_pasteboard->clearContents();
    m_pasteboard->writeItems({PasteboardItem{{QStringLiteral("public.promise")}, {}}});
    const qint64 count = m_pasteboard->changeCount();
    EXPECT_EQ(putBack(QStringLiteral("回复"), QString()), QStringLiteral("暂时无法使用剪贴板回填"));
    EXPECT_EQ(m_pasteboard->changeCount(), count);
    // A pasteboard that refuses our text is restored.
    m_pasteboard->clearContents();
    m_pasteboard->setString(QStringLiteral("用户"));
    m_pasteboard->setRefusesWrites(true);
    EXPECT_EQ(putBack(QStringLiteral("回复"), QString()), QStringLiteral("暂时无法使用剪贴板回填"));
    EXPECT_TRUE(m_keys->posts().isEmpty());
}

TEST_F(FeishuPutBackTest, ASelectionThatCoversOnlyPartOfTheDraftIsRefused)
{
    setComposer(QStringLiteral("原来的草稿"));
    const AXElement composer = named("feishu.composer");
    m_ax->setAttributeProvider(composer, ax::attr::selectedTextRange, [] { return AXResult(AXRange{0, 2}); });
    m_ax->setAttributeProvider(composer, ax::attr::selectedText, [] { return AXResult(QStringLiteral("原来")); });
    m_patience = 300ms;
    EXPECT_EQ(putBack(QStringLiteral("新的"), QStringLiteral("原来的草稿")), QStringLiteral("没能核对原草稿的选区"));
    EXPECT_EQ(composerText(), QStringLiteral("原来的草稿"));
    EXPECT_EQ(postedKeys(), QList<Qt::Key>{Qt::Key_A});
}

TEST_F(FeishuPutBackTest, SelectionCheckIgnoresLineBreaks)
{
    const AXElement composer = named("feishu.composer");
    const auto select = [&](qint64 location, qint64 length, const QString& text) {
        m_ax->setAttributeProvider(composer, ax::attr::selectedTextRange, [=] {
            return AXResult(AXRange{location, length});
        });
        m_ax->setAttributeProvider(composer, ax::attr::selectedText, [=] { return AXResult(text); });
    };
    select(0, 5, QStringLiteral("第一\n第二\u200b"));
    EXPECT_TRUE(Feishu::selectionCoversDraft(composer, QStringLiteral("第一第二")));
    select(1, 5, QStringLiteral("第一第二"));
    EXPECT_FALSE(Feishu::selectionCoversDraft(composer, QStringLiteral("第一第二")));
    select(0, 0, QString());
    EXPECT_FALSE(Feishu::selectionCoversDraft(composer, QString()));
}

TEST_F(FeishuPutBackTest, FocusThatNeverComesIsRefused)
{
    // The client accepts the focus request but never moves its focus.
    m_ax->setFocusedElement(m_pid, named("feishu.web"));
    m_ax->setWriteHook(named("feishu.composer"), ax::attr::focused, [](const AXValue&) { return AXError::success; });
    m_patience = 300ms;
    EXPECT_EQ(putBack(QStringLiteral("回复"), QString()), QStringLiteral("没能在原会话聚焦飞书输入框"));
    EXPECT_TRUE(m_keys->posts().isEmpty());
}

TEST_F(FeishuPutBackTest, FocusArrivingAtTheSixthReadStillPasses)
{
    m_ax->setFocusedElement(m_pid, named("feishu.web"));
    int reads = 0;
    m_ax->setAttributeProvider(m_app, ax::attr::focusedUIElement, [&]() -> AXResult {
        return AXValue(m_ax->element(QString::fromLatin1(++reads >= 6 ? "feishu.composer" : "feishu.web")));
    });
    // The selection's revalidation reads the focus as well; count only from here.
    reads = 0;
    const auto result = runTask(Feishu::writeComposer(context(), QStringLiteral("回复"), named("feishu.composer"),
                                                      m_app, m_selection, QString(), {}));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::nullopt);
}

TEST_F(FeishuPutBackTest, ACancelledPutBackWritesNothing)
{
    CancellationToken token;
    token.cancel();
    EXPECT_EQ(putBack(QStringLiteral("回复"), QString(), token), QStringLiteral("没能在原会话聚焦飞书输入框"));
    EXPECT_TRUE(m_keys->posts().isEmpty());
    EXPECT_EQ(m_pasteboard->items(), m_userItems);

    // Cancelled while the selection poll waits: the steps go on, and the recheck before the paste stops
    // it, with the pasteboard and the composer as they were.
    setComposer(QStringLiteral("原稿"));
    const AXElement composer = named("feishu.composer");
    CancellationToken later;
    int checks = 0;
    m_ax->setAttributeProvider(composer, ax::attr::selectedTextRange, [] { return AXResult(AXRange{0, 2}); });
    m_ax->setAttributeProvider(composer, ax::attr::selectedText, [&]() -> AXResult {
        if (++checks == 2) {
            later.cancel();
        }
        return AXValue(checks < 3 ? QStringLiteral("原") : QStringLiteral("原稿"));
    });
    EXPECT_EQ(putBack(QStringLiteral("回复"), QStringLiteral("原稿"), later),
              QStringLiteral("飞书输入框已变化，没有放入"));
    EXPECT_EQ(composerText(), QStringLiteral("原稿"));
    EXPECT_EQ(m_pasteboard->items(), m_userItems);
    EXPECT_EQ(postedKeys(), QList<Qt::Key>{Qt::Key_A});
}

TEST_F(FeishuPutBackTest, AVerificationThatNeverMatchesFails)
{
    m_ax->setValueFilter(named("feishu.composer"), [](const QString& text) { return text; });
    m_keys->setFailingKey(Qt::Key_unknown);
    // The client drops pasted text.
    m_ax->setWriteHook(named("feishu.composer"), ax::attr::value, [](const AXValue&) { return AXError::success; });
    const auto result =
        runTask(Feishu::verifyComposerText(QStringLiteral("不会出现"), named("feishu.composer"), {}, 300ms));
    EXPECT_EQ(result, QStringLiteral("没能核实飞书输入框里的草稿"));
    // Inner line breaks count; only the ends are trimmed.
    setComposer(QStringLiteral("第一\n第二\n"));
    EXPECT_EQ(runTask(Feishu::verifyComposerText(QStringLiteral("第一第二"), named("feishu.composer"), {}, 300ms)),
              QStringLiteral("没能核实飞书输入框里的草稿"));
    const auto ok =
        runTask(Feishu::verifyComposerText(QStringLiteral("\u200b第一\n第二"), named("feishu.composer"), {}, 300ms));
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok, std::nullopt);
}

TEST_F(FeishuPutBackTest, NormalisedComposerText)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QString(), QString()}, // the placeholder shape
        {QStringLiteral("你好"), QStringLiteral("你好")},
        {QStringLiteral("\n\u200b你\u200b好\u2028"), QStringLiteral("你好")},
        {QStringLiteral(" 你好 "), QStringLiteral(" 你好 ")}, // blanks are the user's own
        {QStringLiteral("第一\n\n第二"), QStringLiteral("第一\n\n第二")},
        {QStringLiteral("\u200b\n"), std::nullopt},
        {QStringLiteral("图\uFFFC"), std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        setComposer(value);
        EXPECT_EQ(Feishu::normalizedComposerText(named("feishu.composer")), expected) << value.toStdString();
    }
    m_ax->setAttributeError(named("feishu.composer"), ax::attr::value, AXError::cannotComplete);
    EXPECT_EQ(Feishu::normalizedComposerText(named("feishu.composer")), std::nullopt);
}

TEST_F(FeishuPutBackTest, QuickReplyActionRefusals)
{
    m_workspace->setFrontmost(999);
    EXPECT_EQ(runTask(Feishu::quickReplyPutBack(context(), QStringLiteral("回复"), m_running, m_selection, m_app)),
              QStringLiteral("飞书不在前台，没有放入"));
    m_workspace->terminate(m_pid);
    EXPECT_EQ(runTask(Feishu::quickReplyPutBack(context(), QStringLiteral("回复"), m_running, m_selection, m_app)),
              QStringLiteral("飞书已退出"));
}

} // namespace

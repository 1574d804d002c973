#include "chatapps/FeishuDesktopSendDraft.h"
#include "FeishuDesktopFixture.h"
#include "platform/AXNames.h"

#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;
namespace Feishu = wexora::FeishuDesktopQuickReply;

namespace {

constexpr Qt::KeyboardModifier kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifier kCommand = kCommandModifier;
constexpr Qt::KeyboardModifier kKeypad = Qt::KeypadModifier; // outside the modifiers that decide

class FeishuSendDraftTest : public FeishuDesktopFixture {
protected:
    std::optional<Feishu::SendDraft> key(Qt::KeyboardModifiers modifiers)
    {
        return Feishu::captureSendDraft(context(), qint32(m_pid), Feishu::SendKeyTrigger{modifiers});
    }
    std::optional<Feishu::SendDraft> click(QPointF point)
    {
        return Feishu::captureSendDraft(context(), qint32(m_pid), Feishu::SendClickTrigger{point});
    }
    void setHint(const QString& className, const QString& text)
    {
        m_ax->setAttribute(named("feishu.hint"), ax::attr::domClassList, QStringList{className});
        const auto lines = std::get<QList<AXElement>>(*m_ax->attributeValue(named("feishu.hint"), ax::attr::children));
        m_ax->setAttribute(lines[0], ax::attr::value, text);
        m_ax->setAttribute(lines[1], ax::attr::value, QString());
    }

    const QPointF m_sendIcon{1350, 825};
};

TEST_F(FeishuSendDraftTest, ReturnCapturesTheDraft)
{
    setComposer(QStringLiteral("\u200b这个方案不行\n"));
    const auto draft = key({});
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(draft->text, QStringLiteral("这个方案不行"));
    EXPECT_EQ(draft->title, QStringLiteral("产品讨论组"));
    EXPECT_EQ(draft->pid, m_pid);
    EXPECT_EQ(draft->window, named("feishu.window"));
    EXPECT_EQ(draft->pane, named("feishu.pane"));
    EXPECT_EQ(draft->composer, named("feishu.composer"));
    EXPECT_DOUBLE_EQ(draft->app.messagingTimeout(), 0.08);
    EXPECT_FALSE(draft->id.isNull());
    EXPECT_TRUE(key(kKeypad).has_value());
}

TEST_F(FeishuSendDraftTest, ModifiersMustBeThoseThatSend)
{
    setComposer(QStringLiteral("草稿"));
    struct Case {
        const char* name;
        bool commandSends;
        Qt::KeyboardModifiers modifiers;
        bool captured;
    };
    const Case cases[] = {
        {"Enter sends: Return", false, {}, true},
        {"Enter sends: Shift+Return", false, kShift, false},
        {"Enter sends: Command+Return", false, kCommand, false},
        {"Command sends: Command+Return", true, kCommand, true},
        {"Command sends: Return", true, {}, false},
        {"Command sends: Command+Shift+Return", true, kCommand | kShift, false},
        {"Command sends: Super+Return", true, Qt::MetaModifier, false}, // Super is not the command key
    };
    for (const Case& c : cases) {
        if (c.commandSends) {
            setHint(QStringLiteral("editor__tip--x"), QStringLiteral("Enter 换行"));
        } else {
            setHint(QStringLiteral("editor__tip--enter"), QStringLiteral("Enter 发送"));
        }
        EXPECT_EQ(key(c.modifiers).has_value(), c.captured) << c.name;
    }
    setHint(QStringLiteral("editor__tip--x"), QStringLiteral("发送"));
    EXPECT_FALSE(key({}).has_value()); // the hint does not say which key sends
}

TEST_F(FeishuSendDraftTest, NothingToSendOrNotASend)
{
    EXPECT_FALSE(key({}).has_value()); // the placeholder: an empty composer
    setComposer(QStringLiteral("   "));
    EXPECT_FALSE(key({}).has_value());
    setComposer(QStringLiteral("图\uFFFC"));
    EXPECT_FALSE(key({}).has_value());
    setComposer(QStringLiteral("nihao"));
    m_ax->setAttribute(named("feishu.composer"), ax::attr::markedTextRange, AXRange{0, 5});
    EXPECT_FALSE(key({}).has_value()); // an input method is composing
}

TEST_F(FeishuSendDraftTest, ClickOnTheSendButton)
{
    setComposer(QStringLiteral("草稿"));
    EXPECT_TRUE(click(m_sendIcon).has_value());
    // A window of another process lies on top.
    m_windows->setWindows({WindowInfo{.ownerPid = 1, .bounds = QRectF(1300, 800, 100, 50)},
                           WindowInfo{.ownerPid = m_pid, .bounds = QRectF(0, 0, 1400, 900)}});
    EXPECT_FALSE(click(m_sendIcon).has_value());
    m_windows->setWindows({WindowInfo{.ownerPid = m_pid, .bounds = QRectF(0, 0, 1400, 900)}});
    m_ax->setAttribute(named("feishu.send"), ax::attr::enabled, false);
    EXPECT_FALSE(click(m_sendIcon).has_value());
    m_ax->setAttribute(named("feishu.send"), ax::attr::enabled, true);
    m_ax->setAttribute(
        named("feishu.send"), ax::attr::domClassList,
        QStringList{QStringLiteral("send-button-container"), QStringLiteral("send-button-container--disable")});
    EXPECT_FALSE(click(m_sendIcon).has_value());
    EXPECT_FALSE(click(QPointF(700, 95)).has_value()); // a message, not the button
}

TEST_F(FeishuSendDraftTest, TheButtonMustBeWithinSixElementsOfTheHit)
{
    setComposer(QStringLiteral("草稿"));
    // The hit element 5 levels below the button (the 6th element of the walk) is found; 6 levels is not.
    for (const auto& [levels, expected] : {std::pair{5, true}, std::pair{6, false}}) {
        QJsonObject node{{"role", ax::role::image}, {"frame", QJsonArray{1380, 842, 4, 4}}};
        for (int i = 1; i < levels; ++i) {
            node = QJsonObject{
                {"role", ax::role::group}, {"frame", QJsonArray{1378, 840, 8, 8}}, {"children", QJsonArray{node}}};
        }
        const auto added = m_ax->addSubtree(named("feishu.send"), node);
        ASSERT_TRUE(added.has_value());
        EXPECT_EQ(click(QPointF(1381, 843)).has_value(), expected) << levels;
        m_ax->kill(*added);
    }
}

TEST_F(FeishuSendDraftTest, TwoComposersUnderTheEditorGiveNoDraft)
{
    setComposer(QStringLiteral("草稿"));
    ASSERT_TRUE(m_ax->addSubtree(named("feishu.editor"), jsonObject(R"({"role": "AXTextArea",
        "classes": ["editor-kit-container"], "frame": [310, 700, 100, 8], "editable": true, "text": ""})")));
    EXPECT_FALSE(click(m_sendIcon).has_value());
}

TEST_F(FeishuSendDraftTest, MatchesAndIsUnchanged)
{
    setComposer(QStringLiteral("草稿"));
    const auto first = key({});
    const auto second = click(m_sendIcon);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
    EXPECT_TRUE(first->matches(*second));
    EXPECT_TRUE(first->isUnchanged());

    setComposer(QStringLiteral("草稿改了"));
    const auto edited = key({});
    EXPECT_FALSE(first->matches(*edited));
    EXPECT_FALSE(first->isUnchanged());
    setComposer(QString()); // emptied: the placeholder reads as empty
    EXPECT_FALSE(first->isUnchanged());
}

} // namespace

#include "chatapps/ComposerWriter.h"

#include "chatapps/AXHelpers.h"
#include "doubles/MemoryPasteboard.h"
#include "doubles/SimulatedAccessibility.h"
#include "doubles/SimulatedKeyPoster.h"
#include "platform/AXNames.h"
#include "support/RunTask.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

namespace wexora {
namespace {

constexpr qint64 kWriterPid = 731;

// A chat window with a search field and the composer; the composer can be made to take no direct write, as a
// web editor in Chromium or Electron does.
struct ComposerDesk {
    void load()
    {
        const auto json = QStringLiteral(R"({"pid": %1, "app": {"name": "w.app", "role": "AXApplication",
            "children": [{"name": "w.window", "role": "AXWindow", "frame": [0, 0, 600, 600], "children": [
              {"name": "w.search", "role": "AXTextArea", "frame": [10, 10, 200, 20], "editable": true, "text": ""},
              {"name": "w.composer", "role": "AXTextArea", "frame": [10, 500, 500, 80], "editable": true,
               "text": ""}]}]}})")
                              .arg(kWriterPid);
        ASSERT_TRUE(m_ax->loadApplication(QJsonDocument::fromJson(json.toUtf8()).object()).has_value());
        m_ax->setFocusedElement(kWriterPid, composer());
        m_pasteboard->setString(QStringLiteral("用户自己复制的"));
        m_userItems = m_pasteboard->items();
    }

    AXElement composer() { return m_ax->element(QStringLiteral("w.composer")); }
    void pasteOnly()
    {
        m_ax->setWriteHook(composer(), ax::attr::value, [](const AXValue&) { return AXError::attributeUnsupported; });
    }
    void hold(const QString& text)
    {
        m_ax->setFocusedElement(kWriterPid, composer());
        m_ax->insertInFocused(kWriterPid, text);
    }
    bool write(const QString& text, CancellationToken token = {})
    {
        const auto done = runTask(
            writeComposerText({.keys = m_keys.get(), .pasteboard = m_pasteboard.get()}, text, composer(), token));
        EXPECT_TRUE(done.has_value()) << "the write never ended";
        return done.value_or(false);
    }
    QList<QKeyCombination> posted() const
    {
        QList<QKeyCombination> keys;
        for (const auto& post : m_keys->posts())
            keys.append(post.keys);
        return keys;
    }

    std::shared_ptr<SimulatedAccessibility> m_ax = SimulatedAccessibility::create();
    std::shared_ptr<MemoryPasteboard> m_pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<SimulatedKeyPoster> m_keys = std::make_shared<SimulatedKeyPoster>(m_ax, m_pasteboard);
    QList<PasteboardItem> m_userItems;
};

class ComposerWriterTest : public ::testing::Test, protected ComposerDesk {
protected:
    void SetUp() override { load(); }
};

const QString kWriterText = QStringLiteral("这个周五前需要改好，麻烦看一下。");

TEST_F(ComposerWriterTest, AComposerThatTakesTheWriteIsWrittenDirectlyWithoutKeysOrPasteboard)
{
    hold(QStringLiteral("旧的草稿"));
    EXPECT_TRUE(write(kWriterText));
    EXPECT_EQ(m_ax->editableText(composer()), kWriterText);
    EXPECT_TRUE(m_keys->posts().isEmpty());
    EXPECT_EQ(m_pasteboard->items(), m_userItems);
}

TEST_F(ComposerWriterTest, AClientThatKeepsOtherTextFailsWithoutAPaste)
{
    m_ax->setValueFilter(composer(), [](const QString& text) { return text.left(2); });
    EXPECT_EQ(writeComposerDirectly(kWriterText, composer()), DirectComposerWrite::refused);
    EXPECT_FALSE(write(kWriterText));
    EXPECT_TRUE(m_keys->posts().isEmpty());
}

TEST_F(ComposerWriterTest, AWebComposerIsSelectedAndPastedIntoAndThePasteboardGivenBack)
{
    struct Case {
        const char* name;
        QString held;
        QList<QKeyCombination> keys;
        int lagMs; // how much later the client acts on each key
    };
    const QKeyCombination selectAll = kCommandModifier | Qt::Key_A;
    const QKeyCombination paste = kCommandModifier | Qt::Key_V;
    const Case cases[] = {
        {"over a draft", QStringLiteral("你是不是傻？"), {selectAll, paste}, 40},
        {"into an empty composer", QString(), {paste}, 40},
        {"a client on a busy machine, over a draft", QStringLiteral("你是不是傻？"), {selectAll, paste}, 1200},
    };
    for (const Case& c : cases) {
        ComposerDesk fresh;
        fresh.load();
        fresh.pasteOnly();
        fresh.hold(c.held);
        fresh.m_keys->setLag(c.lagMs);
        EXPECT_EQ(writeComposerDirectly(kWriterText, fresh.composer()), DirectComposerWrite::notOffered) << c.name;
        EXPECT_TRUE(fresh.write(kWriterText)) << c.name;
        EXPECT_EQ(fresh.m_ax->editableText(fresh.composer()), kWriterText) << c.name;
        EXPECT_EQ(fresh.posted(), c.keys) << c.name;
        EXPECT_EQ(fresh.m_pasteboard->items(), fresh.m_userItems) << c.name;
    }
}

TEST_F(ComposerWriterTest, TheComposerIsFocusedBeforeAnyKeyIsPosted)
{
    pasteOnly();
    m_ax->setSettable(composer(), ax::attr::focused, true);
    m_ax->setFocusedElement(kWriterPid, m_ax->element(QStringLiteral("w.search")));
    EXPECT_TRUE(write(kWriterText));
    EXPECT_EQ(m_ax->editableText(composer()), kWriterText);
    EXPECT_TRUE(m_ax->editableText(m_ax->element(QStringLiteral("w.search"))).isEmpty());
}

TEST_F(ComposerWriterTest, FailuresLeaveTheUsersPasteboardAndNeverPasteElsewhere)
{
    struct Case {
        const char* name;
        std::function<void(ComposerDesk&)> arrange;
        QString composerAfter;
    };
    const QString draft = QStringLiteral("原来的草稿");
    const Case cases[] = {
        {"the focus cannot be moved to the composer",
         [](ComposerDesk& t) {
             t.m_ax->setFocusedElement(kWriterPid, t.m_ax->element(QStringLiteral("w.search")));
             t.m_ax->setWriteHook(t.composer(), ax::attr::focused, [](const AXValue&) { return AXError::failure; });
         },
         draft},
        {"select all never selects", [](ComposerDesk& t) { t.m_keys->setFailingKey(Qt::Key_A); }, draft},
        {"the paste key cannot be posted", [](ComposerDesk& t) { t.m_keys->setFailingKey(Qt::Key_V); }, draft},
    };
    for (const Case& c : cases) {
        ComposerDesk fresh;
        fresh.load();
        fresh.pasteOnly();
        fresh.hold(draft);
        c.arrange(fresh);
        EXPECT_FALSE(fresh.write(kWriterText)) << c.name;
        EXPECT_EQ(fresh.m_ax->editableText(fresh.composer()), c.composerAfter) << c.name;
        EXPECT_TRUE(fresh.m_ax->editableText(fresh.m_ax->element(QStringLiteral("w.search"))).isEmpty()) << c.name;
        EXPECT_EQ(fresh.m_pasteboard->string(), QStringLiteral("用户自己复制的")) << c.name;
    }
}

TEST_F(ComposerWriterTest, AnotherApplicationsCopyMadeDuringThePasteIsKept)
{
    pasteOnly();
    m_keys->setLag(40);
    // Somebody copies while the client is still to paste: that copy wins over the one saved before.
    auto writing =
        writeComposerText({.keys = m_keys.get(), .pasteboard = m_pasteboard.get()}, kWriterText, composer(), {});
    m_pasteboard->clearContents();
    m_pasteboard->setString(QStringLiteral("别处新复制的"));
    const auto done = runTask(std::move(writing));
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(m_pasteboard->string(), QStringLiteral("别处新复制的"));
}

TEST_F(ComposerWriterTest, ACancelledWriteStopsBeforeItsKeysOrLetsAPostedPasteLand)
{
    pasteOnly();
    hold(QStringLiteral("原来的草稿"));
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_FALSE(write(kWriterText, cancelled));
    EXPECT_TRUE(m_keys->posts().isEmpty());

    // Cancelled once the paste key is on its way: the client still pastes our text, never the user's copy, which
    // comes back afterwards.
    m_keys->setLag(60);
    CancellationToken token;
    auto writing =
        writeComposerText({.keys = m_keys.get(), .pasteboard = m_pasteboard.get()}, kWriterText, composer(), token);
    ASSERT_TRUE(waitUntil([&] { return m_keys->posts().size() == 2; }));
    token.cancel();
    ASSERT_TRUE(runTask(std::move(writing)).has_value());
    EXPECT_EQ(m_ax->editableText(composer()), kWriterText);
    EXPECT_EQ(m_pasteboard->items(), m_userItems);
}

} // namespace
} // namespace wexora

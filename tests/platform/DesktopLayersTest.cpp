#include "doubles/MemoryPasteboard.h"
#include "doubles/SimulatedAccessibility.h"
#include "doubles/SimulatedKeyPoster.h"
#include "doubles/SimulatedWindowList.h"
#include "doubles/SimulatedWorkspace.h"
#include "platform/AXNames.h"
#include "support/RunTask.h"

#include <QtCore/QJsonDocument>
#include <gtest/gtest.h>

using namespace wexora;

namespace {

struct TopWindowCase {
    const char* name;
    QPointF point;
    std::optional<qint64> expected;
};

TEST(WindowListTest, TopWindowOwnerSkipsOverlaysAndTransparentWindows)
{
    SimulatedWindowList windows;
    windows.setWindows({
        {.ownerPid = 1, .bounds = QRectF(0, 0, 2000, 30), .layer = 1000},             // above the cut-off
        {.ownerPid = 2, .bounds = QRectF(0, 0, 500, 500), .layer = 3, .alpha = 0.01}, // all but invisible
        {.ownerPid = 3, .bounds = QRectF(100, 100, 300, 300), .layer = 0},
        {.ownerPid = 4, .bounds = QRectF(0, 0, 1000, 1000), .layer = 0},
    });
    const TopWindowCase cases[] = {
        {"overlay and transparent skipped", QPointF(150, 20), 4},
        {"frontmost qualifying window", QPointF(150, 150), 3},
        {"only the back window", QPointF(800, 800), 4},
        {"nothing there", QPointF(1500, 1500), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(topWindowOwnerPID(windows, c.point), c.expected) << c.name;
    }
    windows.setUnavailable(true);
    EXPECT_EQ(topWindowOwnerPID(windows, QPointF(150, 150)), std::nullopt);
}

TEST(WorkspaceTest, ActivationCanLagOrNeverLand)
{
    SimulatedWorkspace workspace;
    const RunningApplication lark{42, QStringLiteral("com.electron.lark")};
    workspace.addApplication(lark);
    workspace.setActivationDelay(2);
    workspace.activate(lark);
    EXPECT_FALSE(workspace.isActive(lark));
    EXPECT_FALSE(workspace.isActive(lark));
    EXPECT_TRUE(workspace.isActive(lark));
    EXPECT_FALSE(workspace.isSelfActive());
    EXPECT_EQ(workspace.frontmostApplication(), lark);

    workspace.setSelfActive(true);
    workspace.setActivationDelay(-1);
    workspace.activate(lark);
    EXPECT_FALSE(workspace.isActive(lark));
    workspace.terminate(42);
    EXPECT_TRUE(workspace.isTerminated(lark));
    EXPECT_EQ(workspace.activations(), (QList<qint64>{42, 42}));
}

TEST(MemoryPasteboardTest, ChangeCountGrowsWithEveryChange)
{
    MemoryPasteboard pasteboard;
    EXPECT_EQ(pasteboard.changeCount(), 0);
    EXPECT_TRUE(pasteboard.setString(QStringLiteral("甲")));
    const qint64 afterWrite = pasteboard.changeCount();
    EXPECT_EQ(pasteboard.string(), QStringLiteral("甲"));
    const qint64 cleared = pasteboard.clearContents();
    EXPECT_GT(cleared, afterWrite);
    EXPECT_TRUE(pasteboard.items().isEmpty());
    pasteboard.setRefusesWrites(true);
    EXPECT_FALSE(pasteboard.setString(QStringLiteral("乙")));
    EXPECT_EQ(pasteboard.changeCount(), cleared);
}

class KeySinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto doc = QJsonDocument::fromJson(R"({"pid": 77, "app": {"role": "AXApplication", "children": [
            {"name": "field", "role": "AXTextArea", "editable": true, "text": "旧草稿", "placeholder": "发送给 张三"}]}})");
        ASSERT_TRUE(m_ax->loadApplication(doc.object()).has_value());
        m_field = m_ax->element(QStringLiteral("field"));
        m_ax->setFocusedElement(77, m_field);
    }

    QString value() { return std::get<QString>(*m_ax->attributeValue(m_field, ax::attr::value)); }

    std::shared_ptr<SimulatedAccessibility> m_ax = SimulatedAccessibility::create();
    std::shared_ptr<MemoryPasteboard> m_pasteboard = std::make_shared<MemoryPasteboard>();
    SimulatedKeyPoster m_keys{m_ax, m_pasteboard};
    AXElement m_field;
};

TEST_F(KeySinkTest, SelectAllPasteAndDeleteActOnTheFocusedField)
{
    EXPECT_TRUE(m_keys.postKey(77, kCommandModifier | Qt::Key_A));
    EXPECT_EQ(std::get<QString>(*m_ax->attributeValue(m_field, ax::attr::selectedText)), QStringLiteral("旧草稿"));
    m_pasteboard->setString(QStringLiteral("新的话"));
    EXPECT_TRUE(m_keys.postKey(77, kCommandModifier | Qt::Key_V));
    EXPECT_EQ(value(), QStringLiteral("新的话"));
    m_keys.postKey(77, kCommandModifier | Qt::Key_A);
    m_keys.postKey(77, Qt::Key_Backspace);
    // Empty again: the rich editor's placeholder shape.
    EXPECT_EQ(value(), QStringLiteral("发送给 张三\n\u200b\n\u200b\n\u200b"));
    EXPECT_EQ(m_ax->editableText(m_field), QString());
    EXPECT_EQ(m_keys.posts().size(), 4);
}

TEST_F(KeySinkTest, LaggedKeysLandLaterAndFailingKeysPostNothing)
{
    m_keys.setLag(30);
    m_keys.postKey(77, kCommandModifier | Qt::Key_A);
    m_keys.postKey(77, Qt::Key_Backspace);
    EXPECT_EQ(value(), QStringLiteral("旧草稿"));
    EXPECT_TRUE(waitUntil([&] { return m_ax->editableText(m_field).isEmpty(); }));
    m_keys.setFailingKey(Qt::Key_V);
    EXPECT_FALSE(m_keys.postKey(77, kCommandModifier | Qt::Key_V));
    EXPECT_EQ(m_keys.posts().size(), 2);
}

TEST_F(KeySinkTest, ASinkDestroyedBeforeItsLagAppliesNothing)
{
    {
        SimulatedKeyPoster shortLived{m_ax, m_pasteboard};
        shortLived.setLag(20);
        shortLived.postKey(77, kCommandModifier | Qt::Key_A);
        shortLived.postKey(77, Qt::Key_Backspace);
    }
    // Long enough for the lag to have ended.
    EXPECT_FALSE(waitUntil([] { return false; }, std::chrono::milliseconds(80)));
    EXPECT_EQ(m_ax->editableText(m_field), QStringLiteral("旧草稿"));
}

} // namespace

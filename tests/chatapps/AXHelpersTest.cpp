#include "chatapps/AXHelpers.h"
#include "ChatFixtures.h"
#include "chatapps/NativeAXObserver.h"
#include "platform/AXNames.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;

namespace {

constexpr auto kFar = std::chrono::hours(1);

class AXHelpersTest : public ::testing::Test {
protected:
    void SetUp() override { m_pid = loadFixture(*m_ax, "wecom-chat.json"); }

    AXElement named(const char* name) { return m_ax->element(QString::fromLatin1(name)); }

    AXNodeDump dump(const AXElement& root, int limit = 8000, std::chrono::steady_clock::duration ahead = kFar,
                    int depthLimit = 60, QList<AXElement>* elementsOut = nullptr)
    {
        AXNodeDump result;
        QList<AXElement> elements;
        collectAXNodes(root, QStringLiteral("0"), 0, std::nullopt, result, limit,
                       std::chrono::steady_clock::now() + ahead, elements, depthLimit);
        EXPECT_EQ(elements.size(), result.nodes.size());
        if (elementsOut) {
            *elementsOut = elements;
        }
        return result;
    }

    std::shared_ptr<SimulatedAccessibility> m_ax = SimulatedAccessibility::create();
    qint64 m_pid = 0;
};

TEST_F(AXHelpersTest, TypedReadsAnswerEmptyOnErrorsAndOtherTypes)
{
    const AXElement title = named("wecom.title");
    EXPECT_EQ(axStringAttribute(title, ax::attr::value), QStringLiteral("李四"));
    EXPECT_EQ(axStringAttribute(title, ax::attr::position), std::nullopt); // a point, not a text
    EXPECT_EQ(axStringAttribute(title, QStringLiteral("AXNothing")), std::nullopt);
    EXPECT_EQ(axBoolAttribute(named("wecom.window"), ax::attr::minimized), false);
    m_ax->setAttribute(named("wecom.window"), ax::attr::minimized, 1.0);
    EXPECT_EQ(axBoolAttribute(named("wecom.window"), ax::attr::minimized), true);
    EXPECT_EQ(axBoolAttribute(title, ax::attr::value), std::nullopt);
    EXPECT_EQ(axElementAttribute(title, ax::attr::value), std::nullopt);
    EXPECT_EQ(axWindows(m_ax->applicationElement(m_pid)).size(), 1);
    EXPECT_TRUE(axWindows(title).isEmpty());
}

TEST_F(AXHelpersTest, MinimisedStateTellsAVanishedWindowFromAnUnreadableOne)
{
    const AXElement window = named("wecom.window");
    EXPECT_EQ(axIsMinimized(window), false);
    m_ax->setAttributeError(window, ax::attr::minimized, AXError::cannotComplete);
    EXPECT_EQ(axIsMinimized(window), false);
    m_ax->setAttribute(window, ax::attr::minimized, QStringLiteral("yes"));
    EXPECT_EQ(axIsMinimized(window), false);
    m_ax->kill(window);
    EXPECT_EQ(axIsMinimized(window), std::nullopt);
}

TEST_F(AXHelpersTest, FrameNeedsBothHalvesAndAcceptsAZeroSize)
{
    const AXElement title = named("wecom.title");
    EXPECT_EQ(axFrame(title), QRectF(320, 20, 60, 20));
    m_ax->setAttribute(title, ax::attr::size, QSizeF(0, 0));
    EXPECT_EQ(axFrame(title), QRectF(320, 20, 0, 0));
    m_ax->setAttributeError(title, ax::attr::size, AXError::failure);
    EXPECT_EQ(axFrame(title), std::nullopt);
}

TEST_F(AXHelpersTest, ValueOrTitleSkipsEmptyAndFailedValues)
{
    const AXElement title = named("wecom.title");
    m_ax->setAttribute(title, ax::attr::title, QStringLiteral("标题"));
    EXPECT_EQ(axValueOrTitle(title), QStringLiteral("李四"));
    m_ax->setAttribute(title, ax::attr::value, QString());
    EXPECT_EQ(axValueOrTitle(title), QStringLiteral("标题"));
    m_ax->setAttributeError(title, ax::attr::value, AXError::cannotComplete);
    EXPECT_EQ(axValueOrTitle(title), QStringLiteral("标题"));
    m_ax->removeAttribute(title, ax::attr::title);
    EXPECT_EQ(axValueOrTitle(title), std::nullopt);
}

TEST_F(AXHelpersTest, FocusedTextAreaMustBeASettableTextArea)
{
    const AXElement app = m_ax->applicationElement(m_pid);
    EXPECT_EQ(axFocusedTextArea(app), std::nullopt); // nothing focused
    m_ax->setFocusedElement(m_pid, named("wecom.composer"));
    EXPECT_EQ(axFocusedTextArea(app), named("wecom.composer"));
    m_ax->setSettable(named("wecom.composer"), ax::attr::value, false);
    EXPECT_EQ(axFocusedTextArea(app), std::nullopt);
    m_ax->setSettable(named("wecom.title"), ax::attr::value, true);
    m_ax->setFocusedElement(m_pid, named("wecom.title")); // settable, but a static text
    EXPECT_EQ(axFocusedTextArea(app), std::nullopt);
}

TEST_F(AXHelpersTest, SetValueVerifiedReadsBackExactly)
{
    const AXElement composer = named("wecom.composer");
    EXPECT_TRUE(axSetValueVerified(QStringLiteral("你好"), composer));
    m_ax->setValueFilter(composer, [](const QString& text) { return text.trimmed(); });
    EXPECT_FALSE(axSetValueVerified(QStringLiteral("你好 "), composer));         // the client trimmed it
    EXPECT_FALSE(axSetValueVerified(QStringLiteral("x"), named("wecom.title"))); // not settable
}

TEST_F(AXHelpersTest, DumpRecordsPathsParentsAndAttributes)
{
    QList<AXElement> elements;
    const AXNodeDump result = dump(named("wecom.header"), 8000, kFar, 60, &elements);
    EXPECT_FALSE(result.truncated);
    ASSERT_EQ(result.nodes.size(), 4);
    EXPECT_EQ(result.nodes[0].path, QStringLiteral("0"));
    EXPECT_EQ(result.nodes[0].parent, std::nullopt);
    EXPECT_EQ(result.nodes[2].path, QStringLiteral("0.1"));
    EXPECT_EQ(result.nodes[2].depth, 1);
    EXPECT_EQ(result.nodes[2].parent, 0);
    EXPECT_EQ(result.nodes[2].value, QStringLiteral("@微信"));
    EXPECT_EQ(result.nodes[2].frame, QRectF(390, 23, 50, 16));
    EXPECT_EQ(elements[1], named("wecom.title"));

    // Parents are indices into the dump, not child positions.
    const AXNodeDump table = dump(named("wecom.table"));
    const auto bubble = std::find_if(table.nodes.begin(), table.nodes.end(), [](const AXNode& n) {
        return n.value == QStringLiteral("明天的会议改到下午三点");
    });
    ASSERT_NE(bubble, table.nodes.end());
    EXPECT_EQ(bubble->path, QStringLiteral("0.1.0.2"));
    EXPECT_EQ(table.nodes[*bubble->parent].path, QStringLiteral("0.1.0"));
}

TEST_F(AXHelpersTest, UnreadableRoleIsRecordedAsQuestionMark)
{
    m_ax->setAttributeError(named("wecom.tag"), ax::attr::role, AXError::cannotComplete);
    const AXNodeDump result = dump(named("wecom.header"));
    ASSERT_EQ(result.nodes.size(), 4);
    EXPECT_EQ(result.nodes[2].role, QStringLiteral("?"));
}

TEST_F(AXHelpersTest, DumpLimits)
{
    const AXNodeDump one = dump(named("wecom.header"), 1);
    EXPECT_EQ(one.nodes.size(), 1);
    EXPECT_TRUE(one.truncated);

    const AXNodeDump late = dump(named("wecom.header"), 8000, -std::chrono::seconds(1));
    EXPECT_TRUE(late.nodes.isEmpty());
    EXPECT_TRUE(late.truncated);

    const AXNodeDump shallow = dump(named("wecom.header"), 8000, kFar, 0);
    EXPECT_EQ(shallow.nodes.size(), 1);
    EXPECT_FALSE(shallow.truncated);
}

TEST_F(AXHelpersTest, NodeAtTheDepthLimitIsRecordedWithoutItsChildren)
{
    // A chain 62 elements deep.
    QJsonObject node{{QStringLiteral("role"), ax::role::group}};
    for (int i = 0; i < 61; ++i) {
        node = QJsonObject{{QStringLiteral("role"), ax::role::group}, {QStringLiteral("children"), QJsonArray{node}}};
    }
    const auto chain = m_ax->addSubtree(named("wecom.window"), node);
    ASSERT_TRUE(chain.has_value());
    const AXNodeDump result = dump(*chain);
    EXPECT_EQ(result.nodes.size(), 61);
    EXPECT_EQ(result.nodes.last().depth, 60);
    EXPECT_FALSE(result.truncated);
}

TEST_F(AXHelpersTest, DisplayTextRule)
{
    struct Case {
        const char* name;
        AXNode node;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"value wins", {.role = ax::role::staticText, .title = "t", .value = "v"}, "v"},
        {"static text falls back to title", {.role = ax::role::staticText, .title = "t", .value = ""}, "t"},
        {"then description", {.role = ax::role::staticText, .title = "", .descriptionText = "d"}, "d"},
        {"other roles only value", {.role = ax::role::button, .title = "t", .descriptionText = "d"}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.node.displayText(), c.expected) << c.name;
    }
}

TEST_F(AXHelpersTest, ObserverRegistersOnceAndCallsBackOnTheMainThread)
{
    NativeAXObserver observer(m_ax);
    observer.stop(); // stopping a stopped observer does nothing
    int events = 0;
    AXElement source;
    QString notification;
    observer.setOnEvent([&](const AXElement& element, const QString& name) {
        ++events;
        source = element;
        notification = name;
    });
    EXPECT_EQ(observer.start(m_pid), 11);
    EXPECT_EQ(observer.start(m_pid), 11);
    EXPECT_EQ(observer.registered().size(), 11);
    m_ax->postNotification(named("wecom.bubble1"), ax::notification::layoutChanged);
    ASSERT_TRUE(waitUntil([&] { return events == 1; }));
    // The owner learns which element changed and how, not only that something did.
    EXPECT_EQ(source, named("wecom.bubble1"));
    EXPECT_EQ(notification, ax::notification::layoutChanged);
    observer.stop();
    EXPECT_TRUE(observer.registered().isEmpty());
    m_ax->postNotification(named("wecom.bubble1"), ax::notification::layoutChanged);
    QCoreApplication::processEvents();
    EXPECT_EQ(events, 1);
    EXPECT_EQ(observer.start(999), 0); // no such process
}

} // namespace

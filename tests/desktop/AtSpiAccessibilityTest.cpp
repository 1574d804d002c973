#include "DesktopSession.h"
#include "chatapps/AXHelpers.h"
#include "chatapps/ConversationSettler.h"
#include "chatapps/NativeConversationSource.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/SimulatedAccessibility.h"
#include "support/RunTask.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <csignal>
#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;

namespace {

class AtSpiAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the desktop run-in-desktop provides";
        }
        m_client = startFixtureClient();
        ASSERT_NE(windowIdOf(*m_client), 0u);
        m_ax = AtSpiAccessibility::create();
        ASSERT_TRUE(m_ax->isProcessTrusted());
    }

    // The client's tree shows on the bus a little after its window does.
    std::optional<NativeConversationSource::Result> readWhenExposed(NativeConversationSource& source)
    {
        std::optional<NativeConversationSource::Result> result;
        const bool read = waitUntil(
            [&] {
                m_ax->clearCache();
                source.invalidate(true);
                result = source.read();
                return result->snapshot.has_value();
            },
            std::chrono::seconds(20));
        return read ? result : std::nullopt;
    }

    std::unique_ptr<ClientProcess> m_client;
    std::shared_ptr<AtSpiAccessibility> m_ax;
};

QString dump(const AXElement& root)
{
    AXNodeDump nodes;
    QList<AXElement> elements;
    collectAXNodes(root, QStringLiteral("0"), 0, std::nullopt, nodes, 500,
                   std::chrono::steady_clock::now() + std::chrono::seconds(5), elements, 30);
    QString text;
    for (const AXNode& node : nodes.nodes) {
        text += QString(node.depth, QLatin1Char(' ')) + node.role + QLatin1Char(' ') + node.displayText().value_or(QString()) +
                QLatin1Char(' ') + node.title.value_or(QString()) + QLatin1Char('\n');
    }
    return text;
}

struct MessageShape {
    QString text;
    ConversationMessage::Direction direction;
    std::optional<QString> sender;
    std::optional<QString> day;
    bool hasAttachment;
    bool operator==(const MessageShape&) const = default;
};

QList<MessageShape> shapes(const QList<ConversationMessage>& messages)
{
    QList<MessageShape> result;
    for (const ConversationMessage& m : messages) {
        result.append({m.text, m.direction, m.sender, m.day, m.hasAttachment});
    }
    return result;
}

TEST_F(AtSpiAccessibilityTest, TheNativeSourceReadsTheClientAsItReadsTheSimulatedWindow)
{
    auto simulated = SimulatedAccessibility::create();
    const auto wecom = simulated->loadApplicationFile(QStringLiteral(WEXORA_TEST_DATA_DIR "/accessibility/wecom-chat.json"));
    ASSERT_TRUE(wecom.has_value());
    ManualClock clock;
    NativeConversationSource expectedSource(simulated, *wecom, QStringLiteral("wecom"), clock);
    const auto expected = expectedSource.read();
    ASSERT_TRUE(expected.snapshot.has_value());

    NativeConversationSource source(m_ax, m_client->pid(), QStringLiteral("wecom"), clock);
    const auto result = readWhenExposed(source);
    ASSERT_TRUE(result.has_value()) << dump(m_ax->applicationElement(m_client->pid())).toStdString();
    const ConversationSnapshot& snapshot = *result->snapshot;
    EXPECT_EQ(snapshot.title, expected.snapshot->title);
    EXPECT_EQ(snapshot.tags, expected.snapshot->tags);
    EXPECT_EQ(shapes(snapshot.messages), shapes(expected.snapshot->messages));
    EXPECT_EQ(snapshot.rowFrames.size(), 6);

    // Two reads settle into the state two reads of the simulated window settle into.
    ConversationSettler expectedSettler;
    ConversationSettler settler;
    int committed = 0;
    for (int i = 0; i < 2; ++i) {
        m_ax->clearCache();
        committed += settler.settle(source.read().snapshot) ? 1 : 0;
        expectedSettler.settle(expectedSource.read().snapshot);
    }
    EXPECT_EQ(committed, 1);
    EXPECT_EQ(settler, expectedSettler);
}

} // namespace

#include "platform/AtSpiAccessibility.h"
#include "ClientProcess.h"
#include "chatapps/AXHelpers.h"
#include "chatapps/ConversationSettler.h"
#include "chatapps/NativeConversationSource.h"
#include "doubles/ManualClock.h"
#include "doubles/SimulatedAccessibility.h"
#include "platform/AXNames.h"
#include "platform/gui/X11Connection.h"
#include "support/RunTask.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <algorithm>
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
        // The accessibility bus may take a while to come up on a loaded machine.
        ASSERT_TRUE(waitUntil([&] { return m_ax->isProcessTrusted(); }, std::chrono::seconds(60)));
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
        text += QString(node.depth, QLatin1Char(' ')) + node.role + QLatin1Char(' ') +
                node.displayText().value_or(QString()) + QLatin1Char(' ') + node.title.value_or(QString()) +
                QLatin1Char('\n');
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
    const auto wecom =
        simulated->loadApplicationFile(QStringLiteral(WEXORA_TEST_DATA_DIR "/accessibility/wecom-chat.json"));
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
    EXPECT_EQ(shapes(snapshot.messages), shapes(expected.snapshot->messages))
        << dump(m_ax->applicationElement(m_client->pid())).toStdString();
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

// Later reads of a still chat keep what the first one learnt and ask the client only where things are;
// the client's change events (a text, a new row) and its moves show in the next read all the same.
TEST_F(AtSpiAccessibilityTest, LaterReadsKeepWhatDidNotChangeAndSeeWhatDid)
{
    ManualClock clock;
    NativeConversationSource source(m_ax, m_client->pid(), QStringLiteral("wecom"), clock);
    ASSERT_TRUE(readWhenExposed(source).has_value());
    QThread::msleep(1000); // the client now knows of the layer's event registrations

    m_ax->clearCache();
    qint64 before = m_ax->callCount();
    const auto cold = source.read();
    const qint64 coldCalls = m_ax->callCount() - before;
    ASSERT_TRUE(cold.snapshot.has_value());
    QThread::msleep(300); // past the moment one read's answers serve the next request as they are
    before = m_ax->callCount();
    const auto warm = source.read();
    const qint64 warmCalls = m_ax->callCount() - before;
    ASSERT_TRUE(warm.snapshot.has_value());
    EXPECT_EQ(shapes(warm.snapshot->messages), shapes(cold.snapshot->messages));
    EXPECT_EQ(warm.snapshot->rowFrames, cold.snapshot->rowFrames);
    EXPECT_LT(warmCalls * 3, coldCalls) << warmCalls << " calls against " << coldCalls;

    const auto change = [&](const QString& command, const std::function<bool(const ConversationSnapshot&)>& shows) {
        const qsizetype from = m_client->lineCount();
        m_client->process().write((command + QLatin1Char('\n')).toUtf8());
        if (m_client->waitForLine(QStringLiteral("done ") + command, from).isEmpty()) {
            return false;
        }
        // Well within the time kept attributes serve on their own: only the client's event can tell.
        return waitUntil(
            [&] {
                const auto result = source.read();
                return result.snapshot && shows(*result.snapshot);
            },
            std::chrono::seconds(3));
    };
    const auto hasText = [](const QString& text) {
        return [text](const ConversationSnapshot& snapshot) {
            return std::ranges::any_of(snapshot.messages,
                                       [&](const ConversationMessage& message) { return message.text == text; });
        };
    };
    // Once the layer has the client's event, the very next read shows the change: a record the event
    // made stale is never handed out while its fresh copy is on its way.
    int titleChanges = 0;
    auto observer = m_ax->createObserver(m_client->pid(), [&](const AXElement&, const QString& notification) {
        titleChanges += notification == ax::notification::titleChanged ? 1 : 0;
    });
    ASSERT_TRUE(observer.has_value());
    ASSERT_EQ((*observer)->addNotification(m_ax->applicationElement(m_client->pid()), ax::notification::titleChanged),
              AXError::success);
    const qsizetype from = m_client->lineCount();
    m_client->process().write(QStringLiteral("edit 1 这条改过了\n").toUtf8());
    ASSERT_FALSE(m_client->waitForLine(QStringLiteral("done edit"), from).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return titleChanges > 0; }));
    const auto afterEdit = source.read();
    ASSERT_TRUE(afterEdit.snapshot.has_value());
    EXPECT_TRUE(hasText(QStringLiteral("这条改过了"))(*afterEdit.snapshot));

    EXPECT_TRUE(change(QStringLiteral("say 新来的一条"), hasText(QStringLiteral("新来的一条"))));
    const QRectF firstRow = cold.snapshot->rowFrames.value(0);
    EXPECT_TRUE(change(QStringLiteral("move 200 150"), [&](const ConversationSnapshot& snapshot) {
        return !snapshot.rowFrames.isEmpty() && snapshot.rowFrames.first().topLeft() != firstRow.topLeft() &&
               snapshot.rowFrames.first().size() == firstRow.size();
    }));
}

// What a still chat's reads cost over `duration`, read every 300 ms as the overlay reads one behind.
qint64 callsOfStillReads(AtSpiAccessibility& ax, NativeConversationSource& source, std::chrono::milliseconds duration)
{
    const qint64 before = ax.callCount();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        EXPECT_TRUE(source.read().snapshot.has_value());
        QThread::msleep(300);
    }
    return ax.callCount() - before;
}

// A client that sent no change event since it learnt of the registrations may never send one: all it
// showed is asked again within 7.5 s, so a change it keeps quiet about still shows. One that sent an
// event has its records kept far longer, and a still chat costs little more than where the anchors lie.
TEST_F(AtSpiAccessibilityTest, OnlyAClientThatSendsEventsHasWhatWasReadKeptLong)
{
    ManualClock clock;
    NativeConversationSource source(m_ax, m_client->pid(), QStringLiteral("wecom"), clock);
    ASSERT_TRUE(readWhenExposed(source).has_value());
    QThread::msleep(1000); // the client now knows of the layer's event registrations
    m_ax->clearCache();
    qint64 before = m_ax->callCount();
    ASSERT_TRUE(source.read().snapshot.has_value());
    const qint64 coldCalls = m_ax->callCount() - before;

    // Anchors are asked on every read either way; a quiet client's records are asked again besides.
    const qint64 quietCalls = callsOfStillReads(*m_ax, source, std::chrono::milliseconds(8000));

    const qsizetype from = m_client->lineCount();
    m_client->process().write(QStringLiteral("edit 1 这条改过了\n").toUtf8());
    ASSERT_FALSE(m_client->waitForLine(QStringLiteral("done edit"), from).isEmpty());
    ASSERT_TRUE(waitUntil([&] {
        const auto result = source.read();
        return result.snapshot && std::ranges::any_of(result.snapshot->messages, [](const ConversationMessage& m) {
                   return m.text == QStringLiteral("这条改过了");
               });
    }));
    // What was kept for the short time is asked once more and then kept for the long one.
    (void)callsOfStillReads(*m_ax, source, std::chrono::milliseconds(8000));
    const qint64 keptCalls = callsOfStillReads(*m_ax, source, std::chrono::milliseconds(8000));
    EXPECT_GT(quietCalls - keptCalls, coldCalls / 2) << quietCalls << " calls in 8 s of a quiet client, " << keptCalls
                                                     << " once it sent events, " << coldCalls << " for a whole read";
}

// The composer: the editable text area below the message table.
std::optional<AXElement> composerOf(const AXElement& application)
{
    AXNodeDump nodes;
    QList<AXElement> elements;
    collectAXNodes(application, QStringLiteral("0"), 0, std::nullopt, nodes, 500,
                   std::chrono::steady_clock::now() + std::chrono::seconds(5), elements, 30);
    for (qsizetype i = 0; i < nodes.nodes.size(); ++i) {
        if (nodes.nodes[i].role == ax::role::textArea && axIsSettable(elements[i], ax::attr::value)) {
            return elements[i];
        }
    }
    return std::nullopt;
}

TEST_F(AtSpiAccessibilityTest, WritesTheComposerAndReportsTheChange)
{
    NativeConversationSource source(m_ax, m_client->pid(), QStringLiteral("wecom"));
    ASSERT_TRUE(readWhenExposed(source).has_value());
    const AXElement application = m_ax->applicationElement(m_client->pid());
    const auto composer = composerOf(application);
    ASSERT_TRUE(composer.has_value());
    // Once the window is active, the composer has the keyboard focus: the helper the readers use finds it.
    const auto x = X11Connection::open();
    ASSERT_NE(x, nullptr);
    const auto clientWindow = x->windowOfProcess(m_client->pid());
    ASSERT_TRUE(clientWindow.has_value());
    x->requestActivation(*clientWindow);
    EXPECT_TRUE(waitUntil(
        [&] {
            m_ax->clearCache();
            return axFocusedTextArea(application) == composer;
        },
        std::chrono::seconds(10)));
    const auto window = axElementAttribute(application, ax::attr::mainWindow);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(axStringAttribute(*window, ax::attr::subrole), ax::subrole::standardWindow);

    QStringList notifications;
    auto observer = m_ax->createObserver(
        m_client->pid(), [&](const AXElement&, const QString& notification) { notifications.append(notification); });
    ASSERT_TRUE(observer.has_value());
    ASSERT_EQ((*observer)->addNotification(application, ax::notification::valueChanged), AXError::success);
    // Give the registry a moment to tell the client someone listens, then write.
    QThread::msleep(300);
    EXPECT_TRUE(axSetValueVerified(QStringLiteral("下午三点可以"), *composer));
    EXPECT_TRUE(
        waitUntil([&] { return notifications.contains(ax::notification::valueChanged); }, std::chrono::seconds(10)));
    // A read-only bubble cannot be written.
    EXPECT_FALSE(axIsSettable(application, ax::attr::value));
}

// Qt tells of a message's row added to the list by no children-changed, only by the new widgets' showing: the
// layer tells it as a child added to the element that holds the list's rows, which is what the shield covers on.
TEST_F(AtSpiAccessibilityTest, ARowAddedToTheListIsToldAsAChildOfWhatHoldsTheRows)
{
    NativeConversationSource source(m_ax, m_client->pid(), QStringLiteral("wecom"));
    const auto read = readWhenExposed(source);
    ASSERT_TRUE(read.has_value());
    ASSERT_FALSE(read->rowParents.isEmpty());
    QList<std::pair<AXElement, QString>> events;
    auto observer = m_ax->createObserver(m_client->pid(), [&](const AXElement& element, const QString& notification) {
        events.append({element, notification});
    });
    ASSERT_TRUE(observer.has_value());
    ASSERT_EQ((*observer)->addNotification(m_ax->applicationElement(m_client->pid()), ax::notification::created),
              AXError::success);
    QThread::msleep(300); // the client learns of the registration
    const auto addedToRows = [&] {
        return std::ranges::any_of(events, [&](const auto& event) {
            return event.second == ax::notification::created && read->rowParents.contains(event.first);
        });
    };
    // The rows' holder read just before, as the shield's reads keep doing: what it is told of shows in the next
    // read of it, however soon.
    const AXElement holder = read->rowParents.last();
    const qsizetype rowsBefore = axElementsAttribute(holder, ax::attr::children).size();
    ASSERT_GT(rowsBefore, 0);
    const qsizetype from = m_client->lineCount();
    m_client->process().write(QStringLiteral("say 新来的一条\n").toUtf8());
    ASSERT_FALSE(m_client->waitForLine(QStringLiteral("done say"), from).isEmpty());
    ASSERT_TRUE(waitUntil(addedToRows, std::chrono::seconds(10)));
    EXPECT_EQ(axElementsAttribute(holder, ax::attr::children).size(), rowsBefore + 1);
}

TEST_F(AtSpiAccessibilityTest, FindsTheElementUnderAPoint)
{
    NativeConversationSource source(m_ax, m_client->pid(), QStringLiteral("wecom"));
    const auto result = readWhenExposed(source);
    ASSERT_TRUE(result.has_value());
    const QRectF bubble = result->snapshot->messages.first().frame.value_or(QRectF());
    const auto found = axElementAtPosition(m_ax->applicationElement(m_client->pid()), bubble.center());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(axStringAttribute(*found, ax::attr::value), QStringLiteral("明天的会议改到下午三点"))
        << axStringAttribute(*found, ax::attr::role).value_or(QString()).toStdString() << " at " << bubble.center().x()
        << "," << bubble.center().y();
}

TEST_F(AtSpiAccessibilityTest, AFrozenClientCostsAReadItsDeadlineAndNeverTheMainThread)
{
    NativeConversationSource source(m_ax, m_client->pid(), QStringLiteral("wecom"));
    ASSERT_TRUE(readWhenExposed(source).has_value());
    m_ax->clearCache();
    source.invalidate(false);

    ASSERT_EQ(::kill(pid_t(m_client->pid()), SIGSTOP), 0);
    std::atomic<bool> finished = false;
    std::atomic<qint64> elapsedMs = 0;
    std::optional<NativeConversationSource::Result> result;
    source.queue().async([&] {
        QElapsedTimer timer;
        timer.start();
        auto read = source.read();
        elapsedMs = timer.elapsed();
        QMetaObject::invokeMethod(qApp, [&, read] {
            result = read;
            finished = true;
        });
    });
    // The main thread keeps turning while the read waits on the frozen client.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    ASSERT_TRUE(waitUntil([&] { return finished.load(); }, std::chrono::seconds(20)));
    EXPECT_GE(ticks, 3);
    EXPECT_FALSE(result->snapshot.has_value());
    // The application element's time-out (0.5 s) bounds the first request; a dropped client costs the
    // rest nothing.
    EXPECT_LT(elapsedMs.load(), 3000);

    // Dropped for a while: the next read gives up at once instead of waiting again.
    QElapsedTimer again;
    again.start();
    EXPECT_FALSE(source.read().snapshot.has_value());
    EXPECT_LT(again.elapsed(), 1000); // a single time-out would take 500 ms, a full read several
    ::kill(pid_t(m_client->pid()), SIGCONT);
}

TEST_F(AtSpiAccessibilityTest, AKilledClientEndsTheReadWithNothing)
{
    NativeConversationSource source(m_ax, m_client->pid(), QStringLiteral("wecom"));
    const auto first = readWhenExposed(source);
    ASSERT_TRUE(first.has_value());
    const AXElement table = *first->table;
    m_client->process().kill();
    m_client->process().waitForFinished(5000);
    m_ax->clearCache();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(source.read().snapshot.has_value());
    const auto gone = m_ax->attributeValue(table, ax::attr::role);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error(), AXError::invalidElement);
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST(AtSpiAccessibilityBusTest, WithoutTheAccessibilityBusNothingIsTrustedAndEveryRequestFails)
{
    const auto ax = AtSpiAccessibility::create(QStringLiteral("unix:path=/nonexistent/wexora-a11y-bus"));
    EXPECT_FALSE(ax->isProcessTrusted());
    const AXElement application = ax->applicationElement(4242);
    const auto role = ax->attributeValue(application, ax::attr::role);
    ASSERT_FALSE(role.has_value());
    EXPECT_EQ(role.error(), AXError::apiDisabled);
    EXPECT_FALSE(ax->createObserver(4242, [](const AXElement&, const QString&) {}).has_value());
}

} // namespace

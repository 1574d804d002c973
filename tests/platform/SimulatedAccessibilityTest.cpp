#include "doubles/SimulatedAccessibility.h"
#include "platform/AXError.h"
#include "platform/AXNames.h"
#include "support/CaseNames.h"
#include "support/RunTask.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace wexora;

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(WEXORA_TEST_DATA_DIR "/accessibility/") + QString::fromUtf8(name);
}

QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

class SimulatedAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_ax->loadApplicationFile(fixture("wecom-chat.json")).has_value()); }

    std::optional<QString> text(const AXElement& element, const QString& attribute)
    {
        const auto value = m_ax->attributeValue(element, attribute);
        if (!value || !std::holds_alternative<QString>(*value)) {
            return std::nullopt;
        }
        return std::get<QString>(*value);
    }

    std::shared_ptr<SimulatedAccessibility> m_ax = SimulatedAccessibility::create();
};

TEST_F(SimulatedAccessibilityTest, FixtureTreeReadsBackWithChildrenParentsAndReferences)
{
    const AXElement app = m_ax->applicationElement(4101);
    EXPECT_EQ(text(app, ax::attr::role), ax::role::application);
    const auto main = m_ax->attributeValue(app, ax::attr::mainWindow);
    ASSERT_TRUE(main && std::holds_alternative<AXElement>(*main));
    EXPECT_EQ(std::get<AXElement>(*main), m_ax->element(QStringLiteral("wecom.window")));

    const auto children = m_ax->attributeValue(m_ax->element(QStringLiteral("wecom.header")), ax::attr::children);
    ASSERT_TRUE(children && std::holds_alternative<QList<AXElement>>(*children));
    const auto list = std::get<QList<AXElement>>(*children);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(text(list[0], ax::attr::value), QStringLiteral("李四"));
    const auto parent = m_ax->attributeValue(list[0], ax::attr::parent);
    ASSERT_TRUE(parent.has_value());
    EXPECT_EQ(std::get<AXElement>(*parent), m_ax->element(QStringLiteral("wecom.header")));
    EXPECT_EQ(m_ax->attributeValue(app, ax::attr::parent).error(), AXError::noValue);
}

TEST_F(SimulatedAccessibilityTest, ReferencesToOneElementAreEqualAndCarryTheirOwnTimeout)
{
    const AXElement a = m_ax->element(QStringLiteral("wecom.title"));
    const AXElement b = m_ax->element(QStringLiteral("wecom.title"));
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == m_ax->element(QStringLiteral("wecom.tag")));
    a.setMessagingTimeout(0.05);
    EXPECT_DOUBLE_EQ(a.messagingTimeout(), 0.05);
    EXPECT_DOUBLE_EQ(b.messagingTimeout(), 0.0);
    // Elements read through a reference inherit its time-out.
    const AXElement header = m_ax->element(QStringLiteral("wecom.header"));
    header.setMessagingTimeout(0.2);
    const auto children = m_ax->attributeValue(header, ax::attr::children);
    ASSERT_TRUE(children.has_value());
    EXPECT_DOUBLE_EQ(std::get<QList<AXElement>>(*children).first().messagingTimeout(), 0.2);
}

TEST_F(SimulatedAccessibilityTest, BatchedReadGivesEachSlotItsOwnError)
{
    const AXElement title = m_ax->element(QStringLiteral("wecom.title"));
    m_ax->setAttributeError(title, ax::attr::size, AXError::cannotComplete);
    const auto values =
        m_ax->attributeValues(title, {ax::attr::role, ax::attr::size, ax::attr::subrole, ax::attr::position});
    ASSERT_TRUE(values.has_value());
    ASSERT_EQ(values->size(), 4);
    EXPECT_TRUE((*values)[0].has_value());
    EXPECT_EQ((*values)[1].error(), AXError::cannotComplete);
    EXPECT_EQ((*values)[2].error(), AXError::noValue);
    EXPECT_EQ(std::get<QPointF>(*(*values)[3]), QPointF(320, 20));
}

TEST_F(SimulatedAccessibilityTest, WritesNeedASettableAttribute)
{
    const AXElement composer = m_ax->element(QStringLiteral("wecom.composer"));
    const AXElement title = m_ax->element(QStringLiteral("wecom.title"));
    EXPECT_EQ(m_ax->isAttributeSettable(composer, ax::attr::value), true);
    EXPECT_EQ(m_ax->isAttributeSettable(title, ax::attr::value), false);
    EXPECT_EQ(m_ax->setAttributeValue(title, ax::attr::value, QStringLiteral("x")), AXError::attributeUnsupported);
    EXPECT_EQ(m_ax->setAttributeValue(composer, ax::attr::value, QStringLiteral("你好")), AXError::success);
    EXPECT_EQ(text(composer, ax::attr::value), QStringLiteral("你好"));
    m_ax->setValueFilter(composer, [](const QString& value) { return value.trimmed(); });
    EXPECT_EQ(m_ax->setAttributeValue(composer, ax::attr::value, QStringLiteral(" 你好 ")), AXError::success);
    EXPECT_EQ(text(composer, ax::attr::value), QStringLiteral("你好"));
}

TEST_F(SimulatedAccessibilityTest, HungElementAnswersCannotCompleteWithinItsTimeout)
{
    const AXElement window = m_ax->element(QStringLiteral("wecom.window"));
    window.setMessagingTimeout(0.05);
    m_ax->setHung(window, true);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(m_ax->attributeValue(window, ax::attr::role).error(), AXError::cannotComplete);
    EXPECT_EQ(m_ax->attributeValues(window, {ax::attr::role}).error(), AXError::cannotComplete);
    EXPECT_EQ(m_ax->setAttributeValue(window, ax::attr::minimized, true), AXError::cannotComplete);
    EXPECT_LT(timer.elapsed(), 3000); // three waits of 50 ms, generous for a loaded machine
    // A slow element within its time-out answers.
    m_ax->setHung(window, false);
    m_ax->setLatency(window, 0.01);
    EXPECT_TRUE(m_ax->attributeValue(window, ax::attr::role).has_value());
}

TEST_F(SimulatedAccessibilityTest, ElementDiesMidReadAndTakesItsSubtreeAlong)
{
    const AXElement table = m_ax->element(QStringLiteral("wecom.table"));
    const AXElement bubble = m_ax->element(QStringLiteral("wecom.bubble1"));
    m_ax->killAfterRequests(table, 2);
    EXPECT_TRUE(m_ax->attributeValue(table, ax::attr::role).has_value());
    EXPECT_TRUE(m_ax->attributeValue(table, ax::attr::children).has_value());
    EXPECT_EQ(m_ax->attributeValue(table, ax::attr::role).error(), AXError::invalidElement);
    EXPECT_EQ(m_ax->attributeValue(bubble, ax::attr::value).error(), AXError::invalidElement);
    const auto scrollChildren = m_ax->attributeValue(m_ax->element(QStringLiteral("wecom.scroll")), ax::attr::children);
    EXPECT_TRUE(std::get<QList<AXElement>>(*scrollChildren).isEmpty());
}

TEST_F(SimulatedAccessibilityTest, UntrustedProcessGetsNothing)
{
    m_ax->setTrusted(false);
    EXPECT_FALSE(m_ax->isProcessTrusted());
    EXPECT_EQ(m_ax->attributeValue(m_ax->applicationElement(4101), ax::attr::role).error(), AXError::apiDisabled);
    EXPECT_FALSE(m_ax->createObserver(4101, {}).has_value());
}

TEST_F(SimulatedAccessibilityTest, UnknownProcessAndUnknownNames)
{
    EXPECT_EQ(m_ax->attributeValue(m_ax->applicationElement(999), ax::attr::role).error(), AXError::invalidElement);
    EXPECT_EQ(m_ax->processId(m_ax->applicationElement(999)), 999);
    EXPECT_TRUE(m_ax->element(QStringLiteral("nope")).isNull());
    EXPECT_FALSE(m_ax->loadApplication(json(R"({"pid": 4101, "app": {}})")).has_value());
    EXPECT_FALSE(m_ax->loadApplication(json(R"({"pid": 7, "app": {"attrs": {"AXMainWindow": {"ref": "missing"}}}})"))
                     .has_value());
}

TEST_F(SimulatedAccessibilityTest, ElementAtPositionIsTheDeepestUnderThePoint)
{
    const auto hit = m_ax->elementAtPosition(m_ax->applicationElement(4101), 400, 130);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(*hit, m_ax->element(QStringLiteral("wecom.bubble1")));
    EXPECT_FALSE(m_ax->elementAtPosition(m_ax->applicationElement(4101), 5000, 5000).has_value());
}

TEST_F(SimulatedAccessibilityTest, NotificationsArriveOnTheMainThreadUntilTheObserverGoes)
{
    std::atomic<int> calls = 0;
    QThread* thread = nullptr;
    auto observer = m_ax->createObserver(4101, [&](const AXElement&, const QString& name) {
        thread = QThread::currentThread();
        if (name == ax::notification::valueChanged) {
            ++calls;
        }
    });
    ASSERT_TRUE(observer.has_value());
    EXPECT_EQ((*observer)->addNotification(m_ax->applicationElement(4101), ax::notification::valueChanged),
              AXError::success);
    // Posted from another thread, about an element deep in the tree.
    std::thread poster([&] {
        m_ax->postNotification(m_ax->element(QStringLiteral("wecom.composer")), ax::notification::valueChanged);
    });
    poster.join();
    m_ax->postNotification(m_ax->element(QStringLiteral("wecom.composer")), ax::notification::titleChanged);
    ASSERT_TRUE(waitUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(thread, QThread::currentThread());
    m_ax->postNotification(m_ax->element(QStringLiteral("wecom.composer")), ax::notification::valueChanged);
    observer->reset();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(SimulatedAccessibilityTest, ReadsFromThreadsWhileScripted)
{
    std::atomic<bool> stop = false;
    std::atomic<int> reads = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            const AXElement table = m_ax->element(QStringLiteral("wecom.table"));
            while (!stop.load()) {
                if (m_ax->attributeValues(table, {ax::attr::role, ax::attr::children})) {
                    ++reads;
                }
            }
        });
    }
    const AXElement composer = m_ax->element(QStringLiteral("wecom.composer"));
    for (int i = 0; i < 200; ++i) {
        m_ax->setAttribute(composer, ax::attr::value, QString::number(i));
    }
    EXPECT_TRUE(waitUntil([&] { return reads.load() > 100; }));
    stop = true;
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(text(composer, ax::attr::value), QStringLiteral("199"));
}

TEST(AXErrorNames, ErrorsLogUnderTheirCaseNames)
{
    expectCaseNames(allCases<AXError>(),
                    {"success", "failure", "illegalArgument", "invalidElement", "cannotComplete",
                     "attributeUnsupported", "noValue", "notImplemented", "apiDisabled"},
                    fromString<AXError>);
}

} // namespace

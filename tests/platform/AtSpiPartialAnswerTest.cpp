#include "platform/AXNames.h"
#include "platform/AtSpiAccessibility.h"

#include "AtSpiTestBus.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusVirtualObject>

#include <gtest/gtest.h>

#include <mutex>

#include <unistd.h>

// A client whose element answers some of the calls a fetch makes and not others: a record is only as good as
// every answer it is made of.
using namespace wexora;

namespace {

const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// The registry: takes registrations and lists one application, `client`.
class PartialAnswerRegistry final : public QDBusVirtualObject {
public:
    explicit PartialAnswerRegistry(QString client) : m_client(std::move(client)) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage) {
            return false;
        }
        if (message.member() == QLatin1String("GetChildren")) {
            const QList<test::AtSpiRef> children{{m_client, QDBusObjectPath(kRootPath)}};
            connection.send(message.createReply(QVariant::fromValue(children)));
        } else {
            connection.send(message.createReply()); // registrations
        }
        return true;
    }

private:
    QString m_client;
};

// How the client's application element treats one method (its window always answers).
enum class Answer { normally, never, unknownMethod, unknownObject };

// The client's application element: one window below it, a place on screen. Methods not told otherwise answer.
class PartialAnswerClient final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage) {
            return false;
        }
        const QString member = message.member() == QLatin1String("Get")
                                   ? message.arguments().value(1).toString() // a property: Name, Description
                                   : message.member();
        Answer answer = Answer::normally;
        if (message.path() == kRootPath) {
            std::lock_guard lock(m_mutex);
            answer = m_answers.value(member, Answer::normally);
        }
        switch (answer) {
        case Answer::never:
            return true; // taken, never answered
        case Answer::unknownMethod:
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
            return true;
        case Answer::unknownObject:
            connection.send(message.createErrorReply(QDBusError::UnknownObject, member));
            return true;
        case Answer::normally:
            break;
        }
        if (message.path() != kRootPath) {
            // The window: a frame with nothing in it.
            if (member == QLatin1String("GetRole")) {
                connection.send(message.createReply(QVariant::fromValue(quint32(23)))); // frame
            } else {
                connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
            }
            return true;
        }
        if (member == QLatin1String("GetRole")) {
            connection.send(message.createReply(QVariant::fromValue(quint32(75)))); // application
        } else if (member == QLatin1String("Name") || member == QLatin1String("Description")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QStringLiteral("chat")))));
        } else if (member == QLatin1String("GetAttributes")) {
            connection.send(message.createReply(QVariant::fromValue(QMap<QString, QString>{})));
        } else if (member == QLatin1String("GetState")) {
            connection.send(message.createReply(QVariant::fromValue(QList<quint32>{0, 0})));
        } else if (member == QLatin1String("GetChildren")) {
            const QList<test::AtSpiRef> children{
                {connection.baseService(), QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/1"))}};
            connection.send(message.createReply(QVariant::fromValue(children)));
        } else if (member == QLatin1String("GetExtents")) {
            QDBusArgument rect;
            rect.beginStructure();
            rect << qint32(10) << qint32(20) << qint32(300) << qint32(400);
            rect.endStructure();
            connection.send(message.createReply(QVariant::fromValue(rect)));
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        }
        return true;
    }

    void answer(const QString& member, Answer how)
    {
        std::lock_guard lock(m_mutex);
        m_answers.insert(member, how);
    }
    void answerAll()
    {
        std::lock_guard lock(m_mutex);
        m_answers.clear();
    }

private:
    std::mutex m_mutex;
    QHash<QString, Answer> m_answers;
};

class AtSpiPartialAnswerTest : public test::AtSpiTestBus {
protected:
    void SetUp() override
    {
        AtSpiTestBus::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        qDBusRegisterMetaType<QMap<QString, QString>>();
        m_registry = std::make_unique<PartialAnswerRegistry>(m_client.baseService());
        ASSERT_TRUE(m_peer.registerService(QStringLiteral("org.a11y.atspi.Registry")));
        ASSERT_TRUE(m_peer.registerVirtualObject(QStringLiteral("/org/a11y/atspi/registry"), m_registry.get()));
        ASSERT_TRUE(m_peer.registerVirtualObject(kRootPath, m_registry.get()));
        ASSERT_TRUE(m_client.registerVirtualObject(QStringLiteral("/org/a11y/atspi/accessible"), &m_element,
                                                   QDBusConnection::SubPath));
        m_registry->moveToThread(&m_peerThread);
        m_element.moveToThread(&m_peerThread);
    }

    void TearDown() override
    {
        m_peer.unregisterObject(QStringLiteral("/org/a11y/atspi/registry"));
        m_peer.unregisterObject(kRootPath);
        m_client.unregisterObject(QStringLiteral("/org/a11y/atspi/accessible"), QDBusConnection::UnregisterTree);
        AtSpiTestBus::TearDown();
    }

    std::unique_ptr<PartialAnswerRegistry> m_registry;
    PartialAnswerClient m_element;
};

// A call of a fetch that times out leaves the read with an error, never with a record that looks complete without
// its children or its place (a row missing from a chat read, and from every read after it while the record was
// kept); an element that has no such interface simply lacks the value.
TEST_F(AtSpiPartialAnswerTest, ARecordMissingAnAnswerIsAnErrorUnlessTheElementLacksIt)
{
    const QStringList asked{ax::attr::role, ax::attr::children, ax::attr::position, ax::attr::size};
    struct Case {
        const char* member;
        Answer answer;
        std::optional<AXError> error; // none: read, with that value missing
    };
    const Case cases[] = {
        {"GetChildren", Answer::never, AXError::cannotComplete}, {"GetExtents", Answer::never, AXError::cannotComplete},
        {"GetState", Answer::never, AXError::cannotComplete},    {"Name", Answer::never, AXError::cannotComplete},
        {"GetExtents", Answer::unknownMethod, std::nullopt}, // as Chromium answers for an interface it lacks
        {"GetExtents", Answer::unknownObject, std::nullopt}, // as Qt does
    };
    auto ax = AtSpiAccessibility::create(m_address);
    ASSERT_TRUE(ax->isProcessTrusted());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        SCOPED_TRACE(int(c.answer));
        ax->clearCache();
        m_element.answer(QString::fromLatin1(c.member), c.answer);
        const AXElement application = ax->applicationElement(::getpid());
        application.setMessagingTimeout(0.3);
        const auto partial = ax->attributeValues(application, asked);
        if (c.error) {
            EXPECT_FALSE(partial.has_value()) << "a record without every answer was handed out";
            if (!partial) {
                EXPECT_EQ(partial.error(), *c.error);
            }
        } else {
            ASSERT_TRUE(partial.has_value());
            ASSERT_EQ(partial->size(), asked.size());
            EXPECT_EQ((*partial)[0].value_or(AXValue()), AXValue(QString(ax::role::application)));
            const auto* children = (*partial)[1] ? std::get_if<QList<AXElement>>(&*(*partial)[1]) : nullptr;
            ASSERT_NE(children, nullptr);
            EXPECT_EQ(children->size(), 1);
            EXPECT_FALSE((*partial)[2].has_value()) << "no place when the element has none";
            m_element.answerAll();
            continue;
        }

        // Once the client answers again, the next read has it all: nothing of the failed fetch was kept.
        m_element.answerAll();
        const auto whole = ax->attributeValues(application, asked);
        ASSERT_TRUE(whole.has_value()) << int(whole.error());
        const auto* children = (*whole)[1] ? std::get_if<QList<AXElement>>(&*(*whole)[1]) : nullptr;
        ASSERT_NE(children, nullptr);
        EXPECT_EQ(children->size(), 1);
        EXPECT_EQ((*whole)[2].value_or(AXValue()), AXValue(QPointF(10, 20)));
        EXPECT_EQ((*whole)[3].value_or(AXValue()), AXValue(QSizeF(300, 400)));
    }
}

} // namespace

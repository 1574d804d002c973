// The input-method watcher over the private session bus dbus-run-session gives this process: an emitter
// connection sends what ibus engines and fcitx5 send, and the watcher follows them.
#include "platform/DBusInputMethodWatcher.h"

#include "base/EventLog.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QMutex>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One formatted preedit segment as fcitx5 sends it: text and format flags.
struct ImSegment {
    QString text;
    int format = 0;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ImSegment& segment)
{
    argument.beginStructure();
    argument << segment.text << segment.format;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ImSegment& segment)
{
    argument.beginStructure();
    argument >> segment.text >> segment.format;
    argument.endStructure();
    return argument;
}

// IBusText as an engine sends it: name, attachments, text, attributes.
struct ImIbusText {
    QString text;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ImIbusText& text)
{
    argument.beginStructure();
    argument << QStringLiteral("IBusText") << QVariantMap() << text.text
             << QDBusVariant(QVariant::fromValue(QStringLiteral("attributes")));
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ImIbusText& text)
{
    QString name;
    QVariantMap attachments;
    QDBusVariant attributes;
    argument.beginStructure();
    argument >> name >> attachments >> text.text >> attributes;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(ImSegment)
Q_DECLARE_METATYPE(ImIbusText)

using namespace wexora;
using namespace std::chrono_literals;

namespace {

const QString kImEmitterBus = QStringLiteral("input-method-emitter");
const QString kImClientBus = QStringLiteral("input-method-client");

class InputMethodIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        qDBusRegisterMetaType<ImSegment>();
        qDBusRegisterMetaType<QList<ImSegment>>();
        qDBusRegisterMetaType<ImIbusText>();
        m_address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        if (m_address.isEmpty())
            GTEST_SKIP() << "needs a private session bus (run under dbus-run-session)";
        m_emitter = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, kImEmitterBus));
        m_client =
            std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kImClientBus));
        if (!m_emitter->isConnected() || !m_client->isConnected())
            GTEST_SKIP() << "the session bus does not answer";
    }

    void TearDown() override
    {
        m_watcher.reset();
        m_emitter.reset();
        m_client.reset();
        QDBusConnection::disconnectFromBus(kImEmitterBus);
        QDBusConnection::disconnectFromBus(kImClientBus);
    }

    // ibus's own bus is played by the session bus here: an engine's signals go to anyone matching.
    void startIbusWatcher()
    {
        m_watcher = std::make_unique<DBusInputMethodWatcher>(
            DBusInputMethodWatcher::Options{.ibusAddress = m_address, .watchFcitx = false});
        m_watcher->start();
        ASSERT_TRUE(m_watcher->watchingIbus());
    }

    void startFcitxWatcher()
    {
        m_watcher = std::make_unique<DBusInputMethodWatcher>(DBusInputMethodWatcher::Options{.watchIbus = false});
        m_watcher->start();
        ASSERT_TRUE(waitUntil([&] { return m_watcher->monitoringSession(); }, 10s));
    }

    static QVariant ibusText(const QString& text)
    {
        return QVariant::fromValue(QDBusVariant(QVariant::fromValue(ImIbusText{text})));
    }

    void emitIbus(const QString& member, const QVariantList& arguments)
    {
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/IBus/Engine/1"),
                                                 QStringLiteral("org.freedesktop.IBus.Engine"), member);
        signal.setArguments(arguments);
        ASSERT_TRUE(m_emitter->send(signal));
    }

    // fcitx5 addresses its preedit to the application alone.
    void emitFcitx(const QList<ImSegment>& segments, const QString& member = QStringLiteral("UpdateFormattedPreedit"))
    {
        auto signal = QDBusMessage::createTargetedSignal(m_client->baseService(),
                                                         QStringLiteral("/org/freedesktop/portal/inputcontext/3"),
                                                         QStringLiteral("org.fcitx.Fcitx.InputContext1"), member);
        signal << QVariant::fromValue(segments) << 0;
        ASSERT_TRUE(m_emitter->send(signal));
    }

    // One emitter's signals arrive in order, so waiting for the count shows every earlier one was handled.
    [[nodiscard]] bool seen(int count)
    {
        return waitUntil([&] { return m_watcher->signalsSeen() >= count; }, 10s) && m_watcher->signalsSeen() == count;
    }

    QString m_address;
    std::unique_ptr<QDBusConnection> m_emitter;
    std::unique_ptr<QDBusConnection> m_client;
    std::unique_ptr<DBusInputMethodWatcher> m_watcher;
};

TEST_F(InputMethodIntegration, IbusPreeditSignalsSetTheComposingFlag)
{
    startIbusWatcher();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(m_watcher->isComposing()); // nothing seen yet counts as not composing
    struct Case {
        const char* name;
        QString member;
        QVariantList arguments;
        bool composing;
    };
    const QString update = QStringLiteral("UpdatePreeditText");
    const Case cases[] = {
        {"pinyin shown", update, {ibusText(QStringLiteral("ni hao")), 6u, true}, true},
        {"shown with a focus mode", update, {ibusText(QStringLiteral("ni")), 2u, true, 1u}, true},
        {"hidden by the visible flag", update, {ibusText(QStringLiteral("ni")), 2u, false}, false},
        {"again shown", update, {ibusText(QStringLiteral("n")), 1u, true}, true},
        {"an empty preedit shown", update, {ibusText(QString()), 0u, true}, false},
        {"again shown", update, {ibusText(QStringLiteral("zhong")), 5u, true}, true},
        {"unreadable arguments change nothing", update, {QStringLiteral("x"), 1u, QStringLiteral("yes")}, true},
        {"hidden", QStringLiteral("HidePreeditText"), {}, false},
    };
    int count = 0;
    for (const Case& c : cases) {
        emitIbus(c.member, c.arguments);
        ASSERT_TRUE(seen(++count)) << c.name;
        EXPECT_EQ(m_watcher->isComposing(), c.composing) << c.name;
    }
}

TEST_F(InputMethodIntegration, OnlyThePreeditSignalsOfEnginesAreWatched)
{
    startIbusWatcher();
    ASSERT_FALSE(HasFatalFailure());
    auto other = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/IBus/InputContext_1"),
                                            QStringLiteral("org.freedesktop.IBus.InputContext"),
                                            QStringLiteral("UpdatePreeditText"));
    other << ibusText(QStringLiteral("ni")) << 2u << true;
    ASSERT_TRUE(m_emitter->send(other));
    emitIbus(QStringLiteral("CommitText"), {ibusText(QStringLiteral("你"))});
    emitIbus(QStringLiteral("HidePreeditText"), {});
    EXPECT_TRUE(seen(1));
    EXPECT_FALSE(m_watcher->isComposing());
}

TEST_F(InputMethodIntegration, FcitxPreeditToAnotherApplicationIsSeenThroughTheMonitor)
{
    startFcitxWatcher();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(m_watcher->isComposing());
    emitFcitx({{QStringLiteral("ni"), 8}, {QStringLiteral("hao"), 0}});
    ASSERT_TRUE(seen(1));
    EXPECT_TRUE(m_watcher->isComposing());
    // Commit: the string goes to the application and the preedit empties.
    emitFcitx({{QStringLiteral("你好"), 0}}, QStringLiteral("CommitString"));
    emitFcitx({});
    ASSERT_TRUE(seen(2));
    EXPECT_FALSE(m_watcher->isComposing());
    emitFcitx({{QString(), 0}});
    ASSERT_TRUE(seen(3));
    EXPECT_FALSE(m_watcher->isComposing());
}

TEST_F(InputMethodIntegration, UnreachableBusesLeaveTheWatcherNotComposing)
{
    m_watcher = std::make_unique<DBusInputMethodWatcher>(DBusInputMethodWatcher::Options{
        .ibusAddress = QStringLiteral("unix:path=/nonexistent/wexora-ibus-socket"), .watchFcitx = false});
    m_watcher->start();
    m_watcher->start(); // a second start does nothing
    EXPECT_FALSE(m_watcher->watchingIbus());
    EXPECT_FALSE(m_watcher->isComposing());
}

// What the watcher logs about the buses it follows.
class ImKeptLog final : public EventLog {
public:
    void log(const QString&, const QString& name, LogDetails details) override
    {
        QMutexLocker lock(&m_mutex);
        if (name == QStringLiteral("inputMethodBus"))
            m_states.append(details.fields.value(QStringLiteral("state")));
    }
    QStringList states() const
    {
        QMutexLocker lock(&m_mutex);
        return m_states;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_states;
};

TEST_F(InputMethodIntegration, IbusIsFollowedThroughItsAddressFileAsItComesMovesAndGoes)
{
    TempDir home;
    const QString file = home.path() + QStringLiteral("/.config/ibus/bus/machine-unix-0");
    ImKeptLog log;
    m_watcher = std::make_unique<DBusInputMethodWatcher>(
        DBusInputMethodWatcher::Options{.ibusAddressFile = file, .watchFcitx = false, .log = &log});
    const auto write = [&](const QString& address) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("# This file is created by ibus-daemon, please do not modify it.\nIBUS_ADDRESS=" + address.toUtf8() +
                  "\nIBUS_DAEMON_PID=4242\n");
    };

    // Not there yet, nor even its folders: nothing is watched, nothing is created.
    m_watcher->start();
    EXPECT_FALSE(m_watcher->watchingIbus());
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/.config")));

    // ibus starts later: the match moves onto its bus as soon as the file names it.
    write(m_address);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return m_watcher->watchingIbus() && m_watcher->ibusAddress() == m_address; }, 10s));
    emitIbus(QStringLiteral("UpdatePreeditText"), {ibusText(QStringLiteral("ni")), 2u, true});
    ASSERT_TRUE(seen(1));
    EXPECT_TRUE(m_watcher->isComposing());

    // A new address that does not answer: the old bus and what it said are dropped.
    write(QStringLiteral("unix:path=/nonexistent/wexora-ibus-socket"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return !m_watcher->watchingIbus(); }, 10s));
    EXPECT_FALSE(m_watcher->isComposing());

    // Back at an address that answers, then gone: each is news.
    write(m_address);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return m_watcher->watchingIbus(); }, 10s));
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(waitUntil([&] { return !m_watcher->watchingIbus() && m_watcher->ibusAddress().isEmpty(); }, 10s));
    const QStringList states = log.states();
    ASSERT_GE(states.size(), 4);
    EXPECT_EQ(states.first(), QStringLiteral("followed"));
    EXPECT_TRUE(states.contains(QStringLiteral("unreachable")));
    EXPECT_EQ(states.last(), QStringLiteral("gone"));
}

TEST(InputMethodAddressFile, TheAddressIsTheFilesIbusAddressLine)
{
    struct Case {
        const char* name;
        QByteArray contents;
        QString address;
    };
    const Case cases[] = {
        {"as ibus writes it", "# comment\nIBUS_ADDRESS=unix:abstract=/tmp/dbus-x,guid=ab\nIBUS_DAEMON_PID=7\n",
         QStringLiteral("unix:abstract=/tmp/dbus-x,guid=ab")},
        {"carriage returns", "IBUS_ADDRESS=unix:path=/run/x\r\n", QStringLiteral("unix:path=/run/x")},
        {"no address", "# comment\nIBUS_DAEMON_PID=7\n", QString()},
        {"a commented address", "# IBUS_ADDRESS=unix:path=/x\n", QString()},
        {"empty", "", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DBusInputMethodWatcher::addressInFile(c.contents), c.address) << c.name;
}

TEST(InputMethodAddressFile, TheFileIsNamedAfterTheDisplayAsIbusNamesIt)
{
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray file = qgetenv("IBUS_ADDRESS_FILE");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("IBUS_ADDRESS_FILE");
    struct Case {
        const char* display;
        const char* ending;
    };
    const Case cases[] = {{":1", "-unix-1"}, {":0.0", "-unix-0"}, {"host:2.1", "-host-2"}, {"", "-unix-0"}};
    for (const Case& c : cases) {
        qputenv("DISPLAY", c.display);
        const QString path = DBusInputMethodWatcher::ibusAddressFile(QStringLiteral("/cfg"));
        EXPECT_TRUE(path.startsWith(QStringLiteral("/cfg/ibus/bus/"))) << c.display;
        EXPECT_TRUE(path.endsWith(QLatin1String(c.ending))) << c.display << " " << path.toStdString();
    }
    qputenv("WAYLAND_DISPLAY", "wayland-1");
    EXPECT_TRUE(
        DBusInputMethodWatcher::ibusAddressFile(QStringLiteral("/cfg")).endsWith(QStringLiteral("-unix-wayland-1")));
    qputenv("IBUS_ADDRESS_FILE", "/elsewhere/address");
    EXPECT_EQ(DBusInputMethodWatcher::ibusAddressFile(QStringLiteral("/cfg")), QStringLiteral("/elsewhere/address"));
    const auto restore = [](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("DISPLAY", display);
    restore("WAYLAND_DISPLAY", wayland);
    restore("IBUS_ADDRESS_FILE", file);
}

} // namespace

#include "support/PrivateKeyring.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QThread>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>

#include <csignal>
#include <signal.h>

namespace wexora {
namespace {

// The Secret Service's secret struct (session, parameters, value, content type).
struct ServiceSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& arg, const ServiceSecret& secret)
{
    arg.beginStructure();
    arg << secret.session << secret.parameters << secret.value << secret.contentType;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, ServiceSecret& secret)
{
    arg.beginStructure();
    arg >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    arg.endStructure();
    return arg;
}

} // namespace
} // namespace wexora

Q_DECLARE_METATYPE(wexora::ServiceSecret)

namespace wexora {

namespace {

const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kDefaultCollection = QStringLiteral("/org/freedesktop/secrets/aliases/default");
const QByteArray kPassword = "wexora-test";

QDBusMessage callSecrets(const QString& path, const QString& interface, const QString& method,
                         const QVariantList& args = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kSecretsName, path, interface, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

std::string failure(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage ? std::string() : reply.errorMessage().toStdString() + " ";
}

bool secretsNameOwned()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kSecretsName).value();
}

} // namespace

std::string PrivateKeyring::start()
{
    if (m_started)
        return m_error;
    m_started = true;
    if (!QDBusConnection::sessionBus().isConnected())
        return m_error = "no session bus: run this test under dbus-run-session";
    // A secrets service already on this bus would be someone's real keyring.
    if (secretsNameOwned())
        return m_error = "org.freedesktop.secrets is already owned: run this test on a private bus";
    m_root = std::make_unique<QTemporaryDir>();
    if (!m_root->isValid())
        return m_error = "cannot create a temporary folder";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* folder : {"home", "data", "config", "cache", "runtime"}) {
        const QString path = m_root->filePath(QString::fromLatin1(folder));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    env.insert(QStringLiteral("HOME"), m_root->filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root->filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root->filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root->filePath(QStringLiteral("runtime")));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));

    // The daemon asks a prompter (started by the bus) to unlock a locked keyring. With no display it gives
    // up at once; on a developer's desktop it would open a dialog, so take the display away.
    using StringMap = QMap<QString, QString>;
    qDBusRegisterMetaType<StringMap>();
    QDBusMessage update = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    update << QVariant::fromValue(
        StringMap{{QStringLiteral("DISPLAY"), QString()}, {QStringLiteral("WAYLAND_DISPLAY"), QString()}});
    QDBusConnection::sessionBus().call(update, QDBus::Block, 5000);

    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessEnvironment(env);
    m_daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon->setStandardOutputFile(QProcess::nullDevice());
    m_daemon->start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"), QStringLiteral("--unlock")});
    if (!m_daemon->waitForStarted(10000))
        return m_error = "cannot start gnome-keyring-daemon: " + m_daemon->errorString().toStdString();
    // The daemon reads the password up to end of input before it takes its bus name.
    m_daemon->write(kPassword);
    m_daemon->waitForBytesWritten(5000);
    m_daemon->closeWriteChannel();

    const QDeadlineTimer deadline(15000);
    while (!secretsNameOwned()) {
        if (deadline.hasExpired() || m_daemon->state() != QProcess::Running)
            return m_error = "gnome-keyring-daemon did not take org.freedesktop.secrets";
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return m_error;
}

std::string PrivateKeyring::lock()
{
    return failure(callService(QStringLiteral("Lock"),
                               {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kDefaultCollection)})}));
}

std::string PrivateKeyring::unlock()
{
    // Unlocking through the public interface needs a prompt; gnome-keyring's own interface takes the
    // password directly over a plain session.
    qDBusRegisterMetaType<ServiceSecret>();
    const QDBusMessage opened = callService(QStringLiteral("OpenSession"),
                                            {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2)
        return "cannot open a session " + failure(opened);
    const auto session = qvariant_cast<QDBusObjectPath>(opened.arguments().at(1));
    const QString collection = defaultCollection();
    if (collection.isEmpty())
        return "no default collection";
    const ServiceSecret master{session, QByteArray(), kPassword, QStringLiteral("text/plain")};
    const QDBusMessage reply =
        callSecrets(kSecretsPath, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                    QStringLiteral("UnlockWithMasterPassword"),
                    {QVariant::fromValue(QDBusObjectPath(collection)), QVariant::fromValue(master)});
    callSecrets(session.path(), QStringLiteral("org.freedesktop.Secret.Session"), QStringLiteral("Close"));
    return failure(reply);
}

QString PrivateKeyring::defaultCollection()
{
    const QDBusMessage reply = callService(QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().at(0)).path();
    return path == QStringLiteral("/") ? QString() : path;
}

QDBusMessage PrivateKeyring::callService(const QString& method, const QVariantList& args)
{
    return callSecrets(kSecretsPath, kServiceInterface, method, args);
}

qint64 PrivateKeyring::daemonPid()
{
    return m_daemon ? m_daemon->processId() : 0;
}

void PrivateKeyring::stop()
{
    if (m_daemon) {
        // A daemon a test left frozen would take the terminate only once woken.
        if (m_daemon->processId() > 0)
            ::kill(static_cast<pid_t>(m_daemon->processId()), SIGCONT);
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(5000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(5000);
        }
        m_daemon.reset();
    }
    m_root.reset();
    if (m_started && m_error.empty())
        m_error = "the keyring daemon can only be started once per process (no --gtest_repeat)";
}

} // namespace wexora

#include "platform/DBusInputMethodWatcher.h"

#include "base/EventLog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QTimer>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusServiceWatcher>
#include <QtDBus/QDBusVariant>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace wexora {

namespace {

constexpr auto kIbusEngineInterface = "org.freedesktop.IBus.Engine";
constexpr auto kFcitxContextInterface = "org.fcitx.Fcitx.InputContext1";
constexpr int kMonitorCallTimeoutMs = 5000;
constexpr auto kIbusName = "org.freedesktop.IBus"; // ibus-daemon's name on the session bus
constexpr auto kAddressKey = "IBUS_ADDRESS=";
constexpr int kRetryMs = 250;
constexpr int kMaxRetries = 8;

QString uniqueConnectionName(const char* role)
{
    static std::atomic<int> next = 0;
    return QStringLiteral("wexora-input-method-%1-%2").arg(QLatin1String(role)).arg(next++);
}

} // namespace

DBusInputMethodWatcher::DBusInputMethodWatcher(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_monitorConnection(uniqueConnectionName("monitor"))
{}

DBusInputMethodWatcher::~DBusInputMethodWatcher()
{
    // Closing a monitor sends nothing: the bus simply drops it.
    if (m_started) {
        if (!m_ibusConnection.isEmpty())
            QDBusConnection::disconnectFromBus(m_ibusConnection);
        QDBusConnection::disconnectFromBus(m_monitorConnection);
    }
}

void DBusInputMethodWatcher::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_options.watchFcitx)
        startMonitor();
    if (!m_options.watchIbus)
        return;
    if (m_options.ibusAddress) {
        connectIbus(*m_options.ibusAddress);
        return;
    }
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    m_addressFile = m_options.ibusAddressFile.value_or(ibusAddressFile(configHome));
    // ibus starting, restarting or quitting: it takes or gives up its name on the session bus, and writes its new
    // address into its file. Either is news; whichever comes first moves the match.
    m_ibusName = std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(kIbusName), QDBusConnection::sessionBus(),
                                                       QDBusServiceWatcher::WatchForOwnerChange);
    connect(m_ibusName.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString&) { followIbus(); });
    m_fileWatch = std::make_unique<QFileSystemWatcher>();
    connect(m_fileWatch.get(), &QFileSystemWatcher::fileChanged, this, &DBusInputMethodWatcher::followIbus);
    connect(m_fileWatch.get(), &QFileSystemWatcher::directoryChanged, this, &DBusInputMethodWatcher::followIbus);
    followIbus();
}

QString DBusInputMethodWatcher::ibusAddressFile(const QString& configHome)
{
    if (const QString file = qEnvironmentVariable("IBUS_ADDRESS_FILE"); !file.isEmpty())
        return file;
    // ibus names the file after the machine and the display: "<machine id>-<host or unix>-<display number>".
    QString host = QStringLiteral("unix");
    QString number = QStringLiteral("0");
    if (const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY"); !wayland.isEmpty()) {
        number = wayland;
    } else if (const QString display = qEnvironmentVariable("DISPLAY"); !display.isEmpty()) {
        const qsizetype colon = display.indexOf(QLatin1Char(':'));
        const QString name = colon < 0 ? display : display.left(colon);
        host = name.isEmpty() ? host : name;
        if (colon >= 0)
            number = display.mid(colon + 1).section(QLatin1Char('.'), 0, 0);
    }
    QString machine;
    for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            machine = QString::fromLatin1(file.read(64)).trimmed();
            if (!machine.isEmpty())
                break;
        }
    }
    return configHome + QStringLiteral("/ibus/bus/") + machine + u'-' + host + u'-' + number;
}

QString DBusInputMethodWatcher::addressInFile(const QByteArray& contents)
{
    for (const QByteArray& line : contents.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith(kAddressKey))
            return QString::fromUtf8(trimmed.mid(qsizetype(std::strlen(kAddressKey))));
    }
    return {};
}

void DBusInputMethodWatcher::watchAddressFile()
{
    // The file, and the nearest folder above it that exists, so that the file appearing is seen too. Nothing is
    // created in the user's settings for it.
    QStringList wanted;
    if (QFileInfo::exists(m_addressFile))
        wanted.append(m_addressFile);
    QString folder = QFileInfo(m_addressFile).absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    if (QFileInfo(folder).isDir())
        wanted.append(folder);
    QStringList watched = m_fileWatch->files() + m_fileWatch->directories();
    std::sort(wanted.begin(), wanted.end());
    std::sort(watched.begin(), watched.end());
    if (wanted == watched)
        return;
    if (!watched.isEmpty())
        m_fileWatch->removePaths(watched);
    if (!wanted.isEmpty())
        m_fileWatch->addPaths(wanted);
}

void DBusInputMethodWatcher::followIbus()
{
    watchAddressFile();
    QString address = qEnvironmentVariable("IBUS_ADDRESS");
    if (address.isEmpty()) {
        QFile file(m_addressFile);
        if (file.open(QIODevice::ReadOnly))
            address = addressInFile(file.read(64 * 1024));
    }
    const bool reached =
        !m_ibusConnection.isEmpty() && QDBusConnection(m_ibusConnection).isConnected() && address == m_ibusAddress;
    if (reached)
        return;
    const bool had = !m_ibusAddress.isEmpty();
    dropIbus();
    if (!address.isEmpty()) {
        connectIbus(address);
    } else if (had) {
        logIbus(QStringLiteral("gone"));
        emit watchingChanged();
    }
}

void DBusInputMethodWatcher::dropIbus()
{
    if (!m_ibusConnection.isEmpty())
        QDBusConnection::disconnectFromBus(m_ibusConnection);
    m_ibusConnection.clear();
    m_ibusAddress.clear();
    m_ibusWatched = false;
    // What the old bus said ends with it.
    setComposing(false);
}

void DBusInputMethodWatcher::connectIbus(const QString& address)
{
    const QString name = uniqueConnectionName("ibus");
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        logIbus(QStringLiteral("unreachable"));
        // Its file may name the bus a moment before it listens: looked at again shortly, a few times.
        if (m_fileWatch && m_retries < kMaxRetries) {
            ++m_retries;
            QTimer::singleShot(kRetryMs, this, &DBusInputMethodWatcher::followIbus);
        }
        emit watchingChanged();
        return;
    }
    m_retries = 0;
    m_ibusConnection = name;
    m_ibusAddress = address;
    const QString interface = QString::fromLatin1(kIbusEngineInterface);
    const bool updates = bus.connect(QString(), QString(), interface, QStringLiteral("UpdatePreeditText"), this,
                                     SLOT(onIbusPreedit(QDBusMessage)));
    const bool hides = bus.connect(QString(), QString(), interface, QStringLiteral("HidePreeditText"), this,
                                   SLOT(onIbusHide(QDBusMessage)));
    m_ibusWatched = updates && hides;
    logIbus(m_ibusWatched ? QStringLiteral("followed") : QStringLiteral("unreachable"));
    emit watchingChanged();
}

void DBusInputMethodWatcher::logIbus(const QString& state)
{
    if (m_options.log) {
        m_options.log->log(
            QStringLiteral("native"), QStringLiteral("inputMethodBus"),
            {.level = state == QLatin1String("followed") ? LogLevel::info : LogLevel::warn,
             .fields = {{QStringLiteral("im"), QStringLiteral("ibus")}, {QStringLiteral("state"), state}}});
    }
}

void DBusInputMethodWatcher::startMonitor()
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_monitorConnection);
    if (!bus.isConnected())
        return;
    const QString interface = QString::fromLatin1(kFcitxContextInterface);
    const QString member = QStringLiteral("UpdateFormattedPreedit");
    // The hook that hands the monitored signal to us; the monitor's own rule below is what the bus applies.
    if (!bus.connect(QString(), QString(), interface, member, this, SLOT(onFcitxPreedit(QDBusMessage))))
        return;
    auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Monitoring"), QStringLiteral("BecomeMonitor"));
    call << QStringList{QStringLiteral("type='signal',interface='%1',member='%2'").arg(interface, member)}
         << quint32(0);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kMonitorCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DBusInputMethodWatcher::monitorAnswered);
}

void DBusInputMethodWatcher::monitorAnswered(QDBusPendingCallWatcher* call)
{
    call->deleteLater();
    m_monitoring = !call->isError();
    emit watchingChanged();
}

void DBusInputMethodWatcher::onIbusPreedit(const QDBusMessage& message)
{
    ++m_signalsSeen;
    if (const auto shown = ibusPreeditShown(message))
        setComposing(*shown);
}

void DBusInputMethodWatcher::onIbusHide(const QDBusMessage&)
{
    ++m_signalsSeen;
    setComposing(false);
}

void DBusInputMethodWatcher::onFcitxPreedit(const QDBusMessage& message)
{
    ++m_signalsSeen;
    if (const auto shown = fcitxPreeditShown(message))
        setComposing(*shown);
}

std::optional<bool> DBusInputMethodWatcher::ibusPreeditShown(const QDBusMessage& message)
{
    // (text as an IBusText in a variant, cursor, visible[, focus mode])
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 3 || arguments[2].userType() != QMetaType::Bool)
        return std::nullopt;
    if (!arguments[2].toBool())
        return false;
    // An empty preedit shown is no composition. The text itself is looked at only for that.
    if (arguments[0].userType() == qMetaTypeId<QDBusVariant>()) {
        const QVariant inner = qvariant_cast<QDBusVariant>(arguments[0]).variant();
        if (inner.userType() == qMetaTypeId<QDBusArgument>()) {
            const auto text = qvariant_cast<QDBusArgument>(inner);
            // IBusText: (name, attachments, text, attributes)
            if (text.currentSignature().startsWith(QLatin1String("(sa{sv}s"))) {
                QString name;
                QVariantMap attachments;
                QString preedit;
                text.beginStructure();
                text >> name >> attachments >> preedit;
                text.endStructure();
                return !preedit.isEmpty();
            }
        }
    }
    return true;
}

std::optional<bool> DBusInputMethodWatcher::fcitxPreeditShown(const QDBusMessage& message)
{
    // (segments as (text, format) pairs, cursor): a composition shows while any segment has text.
    const QVariantList arguments = message.arguments();
    if (arguments.isEmpty() || arguments[0].userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const auto segments = qvariant_cast<QDBusArgument>(arguments[0]);
    if (segments.currentSignature() != QLatin1String("a(si)"))
        return std::nullopt;
    bool shown = false;
    segments.beginArray();
    while (!segments.atEnd()) {
        QString text;
        int format = 0;
        segments.beginStructure();
        segments >> text >> format;
        segments.endStructure();
        shown = shown || !text.isEmpty();
    }
    segments.endArray();
    return shown;
}

} // namespace wexora

#include "platform/DBusInputMethodWatcher.h"

#include <QtCore/QProcess>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusVariant>

#include <atomic>

namespace wexora {

namespace {

constexpr auto kIbusEngineInterface = "org.freedesktop.IBus.Engine";
constexpr auto kFcitxContextInterface = "org.fcitx.Fcitx.InputContext1";
constexpr int kMonitorCallTimeoutMs = 5000;

QString uniqueConnectionName(const char* role)
{
    static std::atomic<int> next = 0;
    return QStringLiteral("wexora-input-method-%1-%2").arg(QLatin1String(role)).arg(next++);
}

} // namespace

DBusInputMethodWatcher::DBusInputMethodWatcher(Options options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_ibusConnection(uniqueConnectionName("ibus")),
      m_monitorConnection(uniqueConnectionName("monitor"))
{}

DBusInputMethodWatcher::~DBusInputMethodWatcher()
{
    // Closing a monitor sends nothing: the bus simply drops it.
    if (m_started) {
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
    if (const QString fromEnvironment = qEnvironmentVariable("IBUS_ADDRESS"); !fromEnvironment.isEmpty()) {
        connectIbus(fromEnvironment);
        return;
    }
    // ibus keeps its bus address per display in a file of its own; its command reads that for us.
    auto* process = new QProcess(this);
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        const QString address = QString::fromUtf8(process->readAllStandardOutput()).trimmed();
        if (status == QProcess::NormalExit && exitCode == 0 && address.contains(QLatin1Char(':')))
            connectIbus(address);
    });
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater(); // no ibus installed: nothing to watch
    });
    process->start(QStringLiteral("ibus"), {QStringLiteral("address")});
}

void DBusInputMethodWatcher::connectIbus(const QString& address)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_ibusConnection);
    if (!bus.isConnected())
        return;
    const QString interface = QString::fromLatin1(kIbusEngineInterface);
    const bool updates = bus.connect(QString(), QString(), interface, QStringLiteral("UpdatePreeditText"), this,
                                     SLOT(onIbusPreedit(QDBusMessage)));
    const bool hides = bus.connect(QString(), QString(), interface, QStringLiteral("HidePreeditText"), this,
                                   SLOT(onIbusHide(QDBusMessage)));
    m_ibusWatched = updates && hides;
    emit watchingChanged();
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
        m_composing = *shown;
}

void DBusInputMethodWatcher::onIbusHide(const QDBusMessage&)
{
    ++m_signalsSeen;
    m_composing = false;
}

void DBusInputMethodWatcher::onFcitxPreedit(const QDBusMessage& message)
{
    ++m_signalsSeen;
    if (const auto shown = fcitxPreeditShown(message))
        m_composing = *shown;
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

#include "platform/AtSpiWorker.h"

#include "platform/AXNames.h"
#include "platform/AtSpiProtocol.h"
#include "platform/AtSpiRoles.h"

#include <QtCore/QTimer>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>

#include <algorithm>
#include <array>
#include <atomic>

namespace wexora {

using namespace atspi;

namespace {

// Calls out at once before fetching ahead waits.
constexpr int kMaxCallsInFlight = 256;
// Clients learn of a new event registration through the registry a moment later: changes made before
// then send nothing, so attributes fetched that early are not kept.
constexpr auto kRegistrationGrace = std::chrono::milliseconds(500);
// The events registered for with the registry, withdrawn again on leaving.
constexpr std::array<const char*, 6> kListenedEvents{"object:text-changed",    "object:children-changed",
                                                     "object:property-change", "object:bounds-changed",
                                                     "object:state-changed",   "window:"};
const QString kRegistryPath = QStringLiteral("/org/a11y/atspi/registry");
const QString kRegistryInterface = QStringLiteral("org.a11y.atspi.Registry");
const QString kObjectEvents = QStringLiteral("org.a11y.atspi.Event.Object");
const QString kWindowEvents = QStringLiteral("org.a11y.atspi.Event.Window");
const QStringList kObjectMembers{QStringLiteral("TextChanged"), QStringLiteral("ChildrenChanged"),
                                 QStringLiteral("PropertyChange"), QStringLiteral("BoundsChanged"),
                                 QStringLiteral("StateChanged")};
// "Destroy" tells no observer anything, but a window gone changes the shape of its client's tree.
const QStringList kWindowMembers{QStringLiteral("Activate"), QStringLiteral("Create"),  QStringLiteral("Destroy"),
                                 QStringLiteral("Minimize"), QStringLiteral("Restore"), QStringLiteral("Move"),
                                 QStringLiteral("Resize")};
// How long the parent of an element shown may take to come: past it the change is left to the next read.
constexpr int kParentTimeoutMs = 500;

} // namespace

AtSpiAccessibility::Worker::~Worker()
{
    if (m_bus) {
        QDBusConnection::disconnectFromBus(m_bus->name());
    }
}

AtSpiAccessibility::Observer::~Observer()
{
    std::lock_guard lock(m_state->mutex);
    m_state->registrations.clear();
    delete m_state->context.data();
}

AXError AtSpiAccessibility::Observer::addNotification(const AXElement& element, const QString& notification)
{
    if (element.isNull() || element.pid() != m_state->pid) {
        return AXError::illegalArgument;
    }
    std::lock_guard lock(m_state->mutex);
    m_state->registrations.append({element.identity(), notification});
    return AXError::success;
}

AXError AtSpiAccessibility::Observer::removeNotification(const AXElement& element, const QString& notification)
{
    std::lock_guard lock(m_state->mutex);
    const qsizetype removed = m_state->registrations.removeAll({element.identity(), notification});
    return removed > 0 ? AXError::success : AXError::failure;
}

void AtSpiAccessibility::Worker::connectBus(const QString& givenAddress)
{
    if (m_leaving) {
        return;
    }
    m_givenAddress = givenAddress;
    if (!givenAddress.isEmpty()) {
        connectTo(givenAddress);
        return;
    }
    const QString sessionName = QStringLiteral("wexora-a11y-session");
    auto session = QDBusConnection::connectToBus(QDBusConnection::SessionBus, sessionName);
    if (!session.isConnected()) {
        // A failed connection keeps its name; the next try must not be handed the same dead one.
        QDBusConnection::disconnectFromBus(sessionName);
        finish(false);
        return;
    }
    const auto message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    auto* watcher = new QDBusPendingCallWatcher(session.asyncCall(message, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        const QString address = firstArgument(reply).toString();
        if (reply.type() != QDBusMessage::ReplyMessage || address.isEmpty()) {
            finish(false);
            return;
        }
        connectTo(address);
    });
}

void AtSpiAccessibility::Worker::connectTo(const QString& address)
{
    static std::atomic<int> serial{0};
    if (m_leaving) {
        return; // the bus's address came after the layer left
    }
    if (m_bus) {
        QDBusConnection::disconnectFromBus(m_bus->name());
    }
    const QString name = QStringLiteral("wexora-a11y-%1").arg(serial.fetch_add(1));
    m_bus = QDBusConnection::connectToBus(address, name);
    finish(m_bus->isConnected());
}

void AtSpiAccessibility::Worker::finish(bool connected)
{
    if (connected) {
        subscribe(); // the change events keep what was read valid between reads
    } else {
        retryLater();
    }
    std::lock_guard lock(m_owner->m_mutex);
    m_owner->m_connectAttempted = true;
    m_owner->m_connected = connected;
    m_owner->m_changed.notify_all();
}

void AtSpiAccessibility::Worker::retryLater()
{
    constexpr std::chrono::milliseconds kLongestRetry{8000};
    QTimer::singleShot(m_retryDelay, this, [this] { connectBus(m_givenAddress); }); // nothing once left
    m_retryDelay = std::min(m_retryDelay * 2, kLongestRetry);
}

void AtSpiAccessibility::Worker::call(const Target& target, const QString& interface, const QString& method,
                                      const QVariantList& args, int timeoutMs,
                                      std::function<void(const QDBusMessage&)> done)
{
    if (m_leaving) {
        done(QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), {}));
        return;
    }
    send(target, interface, method, args, timeoutMs, std::move(done));
}

void AtSpiAccessibility::Worker::send(const Target& target, const QString& interface, const QString& method,
                                      const QVariantList& args, int timeoutMs,
                                      std::function<void(const QDBusMessage&)> done)
{
    if (m_closed || !m_bus || !m_bus->isConnected()) {
        done(QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), {}));
        return;
    }
    auto message = QDBusMessage::createMethodCall(target.service, target.path, interface, method);
    message.setArguments(args);
    ++m_owner->m_calls;
    ++m_inFlight;
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(message, timeoutMs), this);
    m_outstanding.insert(watcher, std::move(done));
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher] { finishCall(watcher, watcher->reply()); });
}

void AtSpiAccessibility::Worker::finishCall(QDBusPendingCallWatcher* watcher, const QDBusMessage& reply)
{
    const auto done = m_outstanding.take(watcher);
    watcher->disconnect(this);
    watcher->deleteLater();
    if (!done) {
        return;
    }
    --m_inFlight;
    done(reply);
    pump();
    if (m_inFlight == 0) {
        emit drained();
    }
}

void AtSpiAccessibility::Worker::leave(std::chrono::milliseconds patience)
{
    if (m_leaving) {
        return;
    }
    m_leaving = true;
    m_prefetches.clear();
    {
        std::lock_guard lock(m_owner->m_mutex);
        m_owner->m_connected = false;
        m_owner->m_left = true; // callers waiting for an answer stop waiting
        m_owner->m_changed.notify_all();
    }
    if (m_bus && m_bus->isConnected() && m_subscribed) {
        for (const char* event : kListenedEvents) {
            send({kRegistryService, kRegistryPath}, kRegistryInterface, QStringLiteral("DeregisterEvent"),
                 {QString::fromLatin1(event)}, int(patience.count()), [](const QDBusMessage&) {});
        }
    }
    // The reads still out and the withdrawals are answered before the connection goes, so the registry has
    // nothing of ours left to clear when it does; a client that does not answer holds it up no longer than this.
    if (!m_bus || m_inFlight == 0) {
        closeBus();
        return;
    }
    connect(this, &Worker::drained, this, &Worker::closeBus, Qt::QueuedConnection);
    QTimer::singleShot(patience, this, &Worker::closeBus);
}

void AtSpiAccessibility::Worker::closeBus()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    // A call still out fails now: what its answer completes (a read's record, a caller waiting) would else wait
    // for good, and a call made from its failure fails at once.
    while (!m_outstanding.isEmpty()) {
        finishCall(m_outstanding.begin().key(),
                   QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), {}));
    }
    if (m_bus && m_subscribed) {
        for (const QString& member : kObjectMembers) {
            m_bus->disconnect({}, {}, kObjectEvents, member, this, SLOT(onEvent(QDBusMessage)));
        }
        for (const QString& member : kWindowMembers) {
            m_bus->disconnect({}, {}, kWindowEvents, member, this, SLOT(onEvent(QDBusMessage)));
        }
        m_bus->disconnect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                          SLOT(onNameOwnerChanged(QString, QString, QString)));
    }
    if (m_bus) {
        QDBusConnection::disconnectFromBus(m_bus->name());
        m_bus.reset();
    }
    std::lock_guard lock(m_owner->m_mutex);
    m_owner->m_busClosed = true;
    m_owner->m_changed.notify_all();
}

void AtSpiAccessibility::Worker::prefetch(quint64 id, Target target, int timeoutMs)
{
    m_prefetches.push_back({id, std::move(target), timeoutMs});
    pump();
}

void AtSpiAccessibility::Worker::pump()
{
    while (m_inFlight < kMaxCallsInFlight && !m_prefetches.empty()) {
        Prefetch next = std::move(m_prefetches.front());
        m_prefetches.pop_front();
        fetch(next.id, next.target, next.timeoutMs, true);
    }
}

void AtSpiAccessibility::Worker::resolveApplications(int timeoutMs)
{
    const auto done = [this] {
        std::lock_guard lock(m_owner->m_mutex);
        ++m_owner->m_resolveRounds;
        m_owner->m_changed.notify_all();
    };
    call({kRegistryService, kRootPath}, kAccessible, QStringLiteral("GetChildren"), {}, timeoutMs,
         [this, timeoutMs, done](const QDBusMessage& reply) {
             const QList<Target> applications = referencesFrom(firstArgument(reply));
             if (reply.type() != QDBusMessage::ReplyMessage || applications.isEmpty()) {
                 done();
                 return;
             }
             auto pending = std::make_shared<int>(int(applications.size()));
             for (const Target& application : applications) {
                 call({QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")},
                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
                      {application.service}, timeoutMs, [this, application, pending, done](const QDBusMessage& r) {
                          if (r.type() == QDBusMessage::ReplyMessage) {
                              const qint64 pid = firstArgument(r).toLongLong();
                              bool firstSeen = false;
                              {
                                  std::lock_guard lock(m_owner->m_mutex);
                                  firstSeen = !m_owner->m_pidsByService.contains(application.service);
                                  m_owner->m_servicesByPid.insert(pid, application.service);
                                  m_owner->m_pidsByService.insert(application.service, pid);
                              }
                              if (firstSeen) {
                                  registerEventsFor(application.service);
                              }
                          }
                          if (--*pending == 0) {
                              done();
                          }
                      });
             }
         });
}

void AtSpiAccessibility::Worker::registerEventsFor(const QString& service)
{
    // A client reads the registered events when it starts and again whenever a registration is made, but
    // one starting while the layer registers can miss it: registering anew once the client is on the
    // bus makes it read them again.
    auto pending = std::make_shared<int>(int(kListenedEvents.size()));
    for (const char* event : kListenedEvents) {
        call({kRegistryService, kRegistryPath}, kRegistryInterface, QStringLiteral("RegisterEvent"),
             {QString::fromLatin1(event)}, 2000, [this, service, pending](const QDBusMessage& reply) {
                 if (reply.type() != QDBusMessage::ReplyMessage) {
                     *pending = -1; // some change would go unreported: keep nothing between reads
                 }
                 if (*pending > 0 && --*pending == 0) {
                     std::lock_guard lock(m_owner->m_mutex);
                     m_owner->m_eventsReachSince.insert(service, Clock::now() + kRegistrationGrace);
                 }
             });
    }
}

void AtSpiAccessibility::Worker::subscribe()
{
    if (m_subscribed || !m_bus) {
        return;
    }
    m_subscribed = true;
    registerEventsFor({}); // for the clients already running; each one is registered for again once found
    for (const QString& member : kObjectMembers) {
        m_bus->connect({}, {}, kObjectEvents, member, this, SLOT(onEvent(QDBusMessage)));
    }
    for (const QString& member : kWindowMembers) {
        m_bus->connect({}, {}, kWindowEvents, member, this, SLOT(onEvent(QDBusMessage)));
    }
    // A client that leaves the bus (it quit, crashed or restarts) says nothing of its elements.
    m_bus->connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                   SLOT(onNameOwnerChanged(QString, QString, QString)));
}

void AtSpiAccessibility::Worker::onNameOwnerChanged(const QString& name, const QString& oldOwner,
                                                    const QString& newOwner)
{
    if (!name.startsWith(QLatin1Char(':')) || oldOwner.isEmpty() || !newOwner.isEmpty()) {
        return;
    }
    std::lock_guard lock(m_owner->m_mutex);
    m_owner->forgetServiceLocked(name);
}

void AtSpiAccessibility::Worker::addObserver(const std::shared_ptr<ObserverState>& state)
{
    m_observers.append(state);
    subscribe();
}

void AtSpiAccessibility::Worker::onEvent(const QDBusMessage& message)
{
    invalidate(message);
    const QList<QVariant> args = message.arguments();
    const QString detail = args.isEmpty() ? QString() : args.first().toString();
    const Target target{message.service(), message.path()};
    // Qt tells of a widget added to one on screen (a new message's row) by no children-changed, only by the new
    // widget's showing: told as a child added to its parent, which the client is asked for.
    if (message.interface() == QLatin1String("org.a11y.atspi.Event.Object") &&
        message.member() == QLatin1String("StateChanged") && detail == QLatin1String("showing") &&
        args.value(1).toInt() == 1) {
        qint64 pid = 0;
        {
            std::lock_guard lock(m_owner->m_mutex);
            pid = m_owner->m_pidsByService.value(target.service);
        }
        if (pid == 0 || !observes(pid, ax::notification::created))
            return;
        call(target, kProperties, QStringLiteral("Get"), {kAccessible, QStringLiteral("Parent")}, kParentTimeoutMs,
             [this, service = target.service](const QDBusMessage& reply) {
                 const auto parent = referenceFrom(firstArgument(reply));
                 if (reply.type() != QDBusMessage::ReplyMessage || !parent || parent->path == kRootPath)
                     return;
                 // The parent's record, if asked a moment ago, is still handed out as it is and lacks the new
                 // widget: dropped, as a children-changed of it would drop it, before anyone hears of the row.
                 {
                     std::lock_guard lock(m_owner->m_mutex);
                     const quint64 id = m_owner->m_ids.value(service).value(parent->path);
                     if (const auto record = m_owner->m_cache.value(id))
                         record->invalidated = true;
                     m_owner->noteChangeLocked(service);
                 }
                 deliver({service, parent->path}, ax::notification::created);
             });
        return;
    }
    const QString notification = notificationFor(message.interface(), message.member(), detail);
    if (!notification.isEmpty())
        deliver(target, notification);
}

bool AtSpiAccessibility::Worker::observes(qint64 pid, const QString& notification)
{
    m_observers.removeIf([](const std::weak_ptr<ObserverState>& state) { return state.expired(); });
    for (const auto& weak : m_observers) {
        const auto state = weak.lock();
        if (!state || state->pid != pid)
            continue;
        std::lock_guard lock(state->mutex);
        for (const auto& registration : state->registrations) {
            if (registration.second == notification)
                return true;
        }
    }
    return false;
}

void AtSpiAccessibility::Worker::deliver(const Target& target, const QString& notification)
{
    qint64 pid = 0;
    quint64 id = 0;
    QHash<quint64, qint64> applications;
    {
        std::lock_guard lock(m_owner->m_mutex);
        applications = m_owner->m_applicationPids;
        pid = m_owner->m_pidsByService.value(target.service);
        id = m_owner->m_ids.value(target.service).value(target.path);
    }
    if (pid == 0) {
        return;
    }
    m_observers.removeIf([](const std::weak_ptr<ObserverState>& state) { return state.expired(); });
    for (const auto& weak : m_observers) {
        const auto state = weak.lock();
        if (!state || state->pid != pid) {
            continue;
        }
        bool wanted = false;
        {
            std::lock_guard lock(state->mutex);
            for (const auto& [registered, name] : state->registrations) {
                if (name == notification && (registered == id || applications.contains(registered))) {
                    wanted = true;
                    break;
                }
            }
        }
        if (!wanted || !state->context) {
            continue;
        }
        const auto owner = m_owner->weak_from_this().lock();
        if (!owner) {
            return; // the layer is going away
        }
        QMetaObject::invokeMethod(
            state->context.data(),
            [owner, state, target, pid, notification] {
                const AXElement element = static_cast<AtSpiAccessibility*>(owner.get())->referenceTo(target, pid, 0);
                state->callback(element, notification);
            },
            Qt::QueuedConnection);
    }
}

} // namespace wexora

// The worker's meta-object goes with this file, so a program that never makes the AT-SPI layer does not link it.
#include "moc_AtSpiWorker.cpp"

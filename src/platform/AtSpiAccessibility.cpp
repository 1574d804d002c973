#include "platform/AtSpiAccessibility.h"

#include "platform/AtSpiProtocol.h"
#include "platform/AtSpiWorker.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

// The layer's life, its element references and the calls a caller waits for. The rest lives by concern:
// AtSpiWorker (connection, events), AtSpiRecords (kept records), AtSpiAttributes and AtSpiRoles (what
// the readers ask), AtSpiText (texts and selections).
namespace wexora {

using namespace atspi;

namespace {

constexpr auto kConnectWait = std::chrono::milliseconds(800);
// How long leaving the bus waits for the registry and the clients to answer what is still out.
constexpr auto kLeavePatience = std::chrono::milliseconds(1000);
constexpr auto kLeaveSlack = std::chrono::milliseconds(500); // the worker's turn to close it after that

} // namespace

std::shared_ptr<AtSpiAccessibility> AtSpiAccessibility::create(const QString& busAddress)
{
    auto result = std::make_shared<AtSpiAccessibility>();
    result->start(busAddress);
    return result;
}

AtSpiAccessibility::AtSpiAccessibility() = default;

void AtSpiAccessibility::start(const QString& busAddress)
{
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("accessibility"));
    m_worker = new Worker(this);
    m_worker->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, busAddress] { worker->connectBus(busAddress); });
    // The windows are still there then: a key the user is letting go of (the quit's own shortcut) reaches
    // them, not a chat client handling our leaving.
    if (auto* application = QCoreApplication::instance()) {
        QObject::connect(application, &QCoreApplication::aboutToQuit, m_thread.get(), [weak = weak_from_this()] {
            if (const auto self = std::static_pointer_cast<AtSpiAccessibility>(weak.lock())) {
                self->leave();
            }
        });
    }
}

AtSpiAccessibility::~AtSpiAccessibility()
{
    if (m_thread) {
        leave();
        m_thread->quit();
        m_thread->wait();
    }
}

void AtSpiAccessibility::leave()
{
    if (!m_thread || !m_thread->isRunning()) {
        return;
    }
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->leave(kLeavePatience); });
    if (QThread::currentThread() == m_thread.get()) {
        return; // the worker closes the connection once this returns to its loop
    }
    std::unique_lock lock(m_mutex);
    m_changed.wait_until(lock, Clock::now() + kLeavePatience + kLeaveSlack, [this] { return m_busClosed; });
}

qint64 AtSpiAccessibility::callCount() const
{
    return m_calls.load();
}

bool AtSpiAccessibility::waitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point deadline,
                                   const std::function<bool()>& done)
{
    return m_changed.wait_until(lock, deadline, [&] { return m_left || done(); }) && (!m_left || done());
}

bool AtSpiAccessibility::isProcessTrusted() const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_until(lock, Clock::now() + kConnectWait, [this] { return m_connectAttempted; });
    return m_connected;
}

AXElement AtSpiAccessibility::applicationElement(qint64 pid)
{
    auto handle = std::make_shared<AXElementHandle>();
    handle->backend = weak_from_this();
    handle->pid = pid;
    std::lock_guard lock(m_mutex);
    for (auto it = m_applicationPids.cbegin(); it != m_applicationPids.cend(); ++it) {
        if (it.value() == pid) {
            handle->identity = it.key();
            return AXElement(handle);
        }
    }
    handle->identity = m_nextId++;
    m_applicationPids.insert(handle->identity, pid);
    return AXElement(handle);
}

AXElement AtSpiAccessibility::referenceTo(const Target& target, qint64 pid, double timeout)
{
    auto handle = std::make_shared<AXElementHandle>();
    handle->backend = weak_from_this();
    handle->pid = pid;
    handle->messagingTimeout.store(timeout);
    std::lock_guard lock(m_mutex);
    handle->identity = identityOfLocked(target);
    return AXElement(handle);
}

quint64 AtSpiAccessibility::identityOfLocked(const Target& target)
{
    auto& ids = m_ids[target.service];
    quint64 id = ids.value(target.path);
    if (id == 0) {
        id = m_nextId++;
        ids.insert(target.path, id);
        m_targets.insert(id, target);
    }
    return id;
}

bool AtSpiAccessibility::serviceBlocked(const QString& service)
{
    const auto until = m_blockedUntil.find(service);
    if (until == m_blockedUntil.end()) {
        return false;
    }
    if (Clock::now() < *until) {
        return true;
    }
    m_blockedUntil.erase(until);
    m_timeouts.remove(service);
    return false;
}

std::expected<AtSpiAccessibility::Target, AXError> AtSpiAccessibility::targetOf(const AXElement& element,
                                                                                Clock::time_point deadline)
{
    if (element.isNull() || element.backend().get() != this) {
        return std::unexpected(AXError::invalidElement);
    }
    std::unique_lock lock(m_mutex);
    if (!waitUntil(lock, std::min(deadline, Clock::now() + kConnectWait), [this] { return m_connectAttempted; }) ||
        !m_connected) {
        return std::unexpected(AXError::apiDisabled);
    }
    if (const auto found = m_targets.find(element.identity()); found != m_targets.end()) {
        return *found;
    }
    const auto pid = m_applicationPids.find(element.identity());
    if (pid == m_applicationPids.end()) {
        return std::unexpected(AXError::invalidElement);
    }
    if (const auto service = m_servicesByPid.find(*pid); service != m_servicesByPid.end()) {
        return Target{*service, kRootPath};
    }
    // Not known yet: list the registry's applications once more and look again.
    const quint64 round = m_resolveRounds;
    const int timeoutMs = milliseconds(effectiveTimeout(element));
    lock.unlock();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, timeoutMs] { worker->resolveApplications(timeoutMs); });
    lock.lock();
    if (!waitUntil(lock, deadline, [this, round] { return m_resolveRounds > round; })) {
        return std::unexpected(AXError::cannotComplete);
    }
    if (const auto service = m_servicesByPid.find(*pid); service != m_servicesByPid.end()) {
        return Target{*service, kRootPath};
    }
    // The process has no tree on the bus: it was not started with accessibility on, or is gone.
    return std::unexpected(AXError::cannotComplete);
}

std::expected<QDBusMessage, AXError> AtSpiAccessibility::callAndWait(const AXElement& element, const QString& interface,
                                                                     const QString& method, const QVariantList& args)
{
    const double timeout = effectiveTimeout(element);
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds(timeout)) + kWaitSlack;
    const auto target = targetOf(element, deadline);
    if (!target) {
        return std::unexpected(target.error());
    }
    return callTarget(*target, timeout, interface, method, args);
}

std::expected<QDBusMessage, AXError> AtSpiAccessibility::callTarget(const Target& target, double timeout,
                                                                    const QString& interface, const QString& method,
                                                                    const QVariantList& args)
{
    const int timeoutMs = milliseconds(timeout);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs) + kWaitSlack;
    struct Answer {
        bool done = false;
        QDBusMessage reply;
    };
    auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(m_worker, [this, worker = m_worker, target, interface, method, args, timeoutMs, answer] {
        worker->call(target, interface, method, args, timeoutMs, [this, answer](const QDBusMessage& reply) {
            std::lock_guard lock(m_mutex);
            answer->reply = reply;
            answer->done = true;
            m_changed.notify_all();
        });
    });
    std::unique_lock lock(m_mutex);
    if (!waitUntil(lock, deadline, [&] { return answer->done; })) {
        return std::unexpected(AXError::cannotComplete);
    }
    if (answer->reply.type() != QDBusMessage::ReplyMessage) {
        return std::unexpected(errorOf(answer->reply));
    }
    return answer->reply;
}

std::expected<qint64, AXError> AtSpiAccessibility::processId(const AXElement& element)
{
    if (element.isNull() || element.backend().get() != this) {
        return std::unexpected(AXError::invalidElement);
    }
    return element.pid();
}

std::expected<std::unique_ptr<AXObserver>, AXError> AtSpiAccessibility::createObserver(qint64 pid,
                                                                                       AXObserver::Callback callback)
{
    if (!isProcessTrusted()) {
        return std::unexpected(AXError::apiDisabled);
    }
    auto state = std::make_shared<ObserverState>();
    state->pid = pid;
    state->callback = std::move(callback);
    state->context = new QObject;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, state] { worker->addObserver(state); });
    return std::make_unique<Observer>(std::static_pointer_cast<AtSpiAccessibility>(shared_from_this()), state);
}

} // namespace wexora

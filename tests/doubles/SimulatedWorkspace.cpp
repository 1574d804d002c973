#include "doubles/SimulatedWorkspace.h"

namespace wexora {

void SimulatedWorkspace::addApplication(const RunningApplication& application, const QString& location)
{
    std::lock_guard lock(m_mutex);
    m_applications.append(application);
    m_terminated.removeAll(application.pid);
    if (!location.isEmpty() && !application.bundleIdentifier.isEmpty()) {
        m_locations.insert(application.bundleIdentifier, location);
    }
}

void SimulatedWorkspace::terminate(qint64 pid)
{
    std::lock_guard lock(m_mutex);
    m_terminated.append(pid);
    if (m_frontmost == pid) {
        m_frontmost = 0;
    }
}

void SimulatedWorkspace::setFrontmost(qint64 pid)
{
    std::lock_guard lock(m_mutex);
    m_frontmost = pid;
    m_selfActive = pid == 0;
    m_pendingActivation = 0;
}

void SimulatedWorkspace::setSelfActive(bool active)
{
    std::lock_guard lock(m_mutex);
    m_selfActive = active;
    if (active) {
        m_frontmost = 0;
    }
}

void SimulatedWorkspace::setActivationDelay(int checks)
{
    std::lock_guard lock(m_mutex);
    m_activationDelay = checks;
}

void SimulatedWorkspace::setInstalled(const QString& bundleIdentifier, const QString& location)
{
    std::lock_guard lock(m_mutex);
    m_locations.insert(bundleIdentifier, location);
}

QList<qint64> SimulatedWorkspace::activations() const
{
    std::lock_guard lock(m_mutex);
    return m_activations;
}

QStringList SimulatedWorkspace::openedLocations() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

void SimulatedWorkspace::noteThread() const
{
    if (std::this_thread::get_id() != m_thread)
        ++m_offThread;
}

int SimulatedWorkspace::questionsOffItsThread() const
{
    return m_offThread.load();
}

QList<RunningApplication> SimulatedWorkspace::runningApplications() const
{
    noteThread();
    std::lock_guard lock(m_mutex);
    return m_applications;
}

std::optional<RunningApplication> SimulatedWorkspace::frontmostApplication() const
{
    noteThread();
    std::lock_guard lock(m_mutex);
    for (const RunningApplication& application : m_applications) {
        if (application.pid == m_frontmost && !m_terminated.contains(application.pid)) {
            return application;
        }
    }
    return std::nullopt;
}

bool SimulatedWorkspace::isActive(const RunningApplication& application) const
{
    noteThread();
    std::lock_guard lock(m_mutex);
    if (m_pendingActivation == application.pid && m_pendingActivation != 0) {
        if (m_pendingChecks <= 0) {
            m_frontmost = application.pid;
            m_selfActive = false;
            m_pendingActivation = 0;
        } else {
            --m_pendingChecks;
        }
    }
    return m_frontmost == application.pid && !m_terminated.contains(application.pid);
}

bool SimulatedWorkspace::isTerminated(const RunningApplication& application) const
{
    noteThread();
    std::lock_guard lock(m_mutex);
    return m_terminated.contains(application.pid);
}

bool SimulatedWorkspace::isSelfActive() const
{
    noteThread();
    std::lock_guard lock(m_mutex);
    return m_selfActive;
}

void SimulatedWorkspace::activate(const RunningApplication& application)
{
    std::lock_guard lock(m_mutex);
    m_activations.append(application.pid);
    if (m_terminated.contains(application.pid) || m_activationDelay < 0) {
        return;
    }
    if (m_activationDelay == 0) {
        m_frontmost = application.pid;
        m_selfActive = false;
        return;
    }
    m_pendingActivation = application.pid;
    m_pendingChecks = m_activationDelay;
}

std::optional<QString> SimulatedWorkspace::applicationLocation(const QString& bundleIdentifier) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_locations.find(bundleIdentifier);
    if (it == m_locations.end()) {
        return std::nullopt;
    }
    return *it;
}

void SimulatedWorkspace::openApplication(const QString& location)
{
    std::lock_guard lock(m_mutex);
    m_opened.append(location);
}

int SimulatedWorkspace::addObserver(Observer observer)
{
    std::lock_guard lock(m_mutex);
    const int token = m_nextObserver++;
    m_observers.insert(token, std::move(observer));
    return token;
}

void SimulatedWorkspace::removeObserver(int token)
{
    std::lock_guard lock(m_mutex);
    m_observers.remove(token);
}

int SimulatedWorkspace::observerCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_observers.size());
}

// Observers run without the lock held: they may ask the workspace again.
void SimulatedWorkspace::announce(qint64 pid, std::function<void(const Observer&, const RunningApplication&)> call)
{
    QList<Observer> observers;
    RunningApplication application{pid, {}};
    {
        std::lock_guard lock(m_mutex);
        observers = m_observers.values();
        for (const auto& known : m_applications) {
            if (known.pid == pid) {
                application = known;
            }
        }
    }
    for (const auto& observer : observers) {
        call(observer, application);
    }
}

void SimulatedWorkspace::announceActivation(qint64 pid)
{
    announce(pid, [](const Observer& observer, const RunningApplication& application) {
        if (observer.didActivate) {
            observer.didActivate(application);
        }
    });
}

void SimulatedWorkspace::announceSpaceChange()
{
    announce(0, [](const Observer& observer, const RunningApplication&) {
        if (observer.spaceDidChange) {
            observer.spaceDidChange();
        }
    });
}

void SimulatedWorkspace::announceHide(qint64 pid)
{
    announce(pid, [](const Observer& observer, const RunningApplication& application) {
        if (observer.didHide) {
            observer.didHide(application);
        }
    });
}

} // namespace wexora

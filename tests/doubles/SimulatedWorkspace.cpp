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

QList<RunningApplication> SimulatedWorkspace::runningApplications() const
{
    std::lock_guard lock(m_mutex);
    return m_applications;
}

std::optional<RunningApplication> SimulatedWorkspace::frontmostApplication() const
{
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
    std::lock_guard lock(m_mutex);
    return m_terminated.contains(application.pid);
}

bool SimulatedWorkspace::isSelfActive() const
{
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

} // namespace wexora

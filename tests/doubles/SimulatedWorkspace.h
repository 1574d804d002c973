#pragma once

#include "platform/Workspace.h"

#include <QtCore/QHash>

#include <atomic>
#include <mutex>
#include <thread>

namespace wexora {

// A workspace of scripted applications: tests add and end processes, choose the frontmost one and
// decide how an activation request is answered (at once, after a number of checks, or never).
class SimulatedWorkspace final : public Workspace {
public:
    void addApplication(const RunningApplication& application, const QString& location = {});
    void terminate(qint64 pid);
    // Makes the application frontmost; none (pid 0) puts this application itself in front.
    void setFrontmost(qint64 pid);
    void setSelfActive(bool active);
    // Activation requests take effect after this many isActive() checks of the target; negative
    // ignores them.
    void setActivationDelay(int checks);
    void setInstalled(const QString& bundleIdentifier, const QString& location);

    // Tell the observers, as the desktop would.
    void announceActivation(qint64 pid);
    void announceSpaceChange();
    void announceHide(qint64 pid);
    int observerCount() const;

    QList<qint64> activations() const;
    // Questions asked from a thread other than the one that made the workspace (the desktop's own
    // workspace is main-thread only, so the product must never do so).
    int questionsOffItsThread() const;
    QStringList openedLocations() const;

    QList<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    bool isActive(const RunningApplication& application) const override;
    bool isTerminated(const RunningApplication& application) const override;
    bool isSelfActive() const override;
    void activate(const RunningApplication& application) override;
    std::optional<QString> applicationLocation(const QString& bundleIdentifier) const override;
    void openApplication(const QString& location) override;
    int addObserver(Observer observer) override;
    void removeObserver(int token) override;

private:
    void announce(qint64 pid, std::function<void(const Observer&, const RunningApplication&)> call);
    void noteThread() const;

    mutable std::mutex m_mutex;
    QList<RunningApplication> m_applications;
    QList<qint64> m_terminated;
    QHash<QString, QString> m_locations;
    // Mutable: a pending activation lands while the target's state is being asked.
    mutable qint64 m_frontmost = 0;
    mutable bool m_selfActive = true;
    int m_activationDelay = 0;
    mutable qint64 m_pendingActivation = 0;
    mutable int m_pendingChecks = 0;
    QList<qint64> m_activations;
    QStringList m_opened;
    QHash<int, Observer> m_observers;
    int m_nextObserver = 1;
    const std::thread::id m_thread = std::this_thread::get_id();
    mutable std::atomic<int> m_offThread = 0;
};

} // namespace wexora

#pragma once

#include "platform/Workspace.h"

#include <mutex>

namespace wexora {

// What a thread other than the main one may know of the workspace: the applications running and the one in
// front, as the main thread last took them from the desktop's workspace (which is main-thread only). Its
// questions are safe on any thread; take() runs on the main thread whenever the answers may have changed (an
// activation, a refresh). It only answers: activating, launching and observing do nothing here.
class WorkspaceSnapshot final : public Workspace {
public:
    // Reads the source's running applications, front application and whether this application is in front.
    void take(const Workspace& source);
    // How many times take() ran (tests wait on it).
    int taken() const;

    QList<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    bool isActive(const RunningApplication& application) const override;
    // Not among the applications running when last taken.
    bool isTerminated(const RunningApplication& application) const override;
    bool isSelfActive() const override;
    void activate(const RunningApplication&) override {}
    std::optional<QString> applicationLocation(const QString&) const override { return std::nullopt; }
    void openApplication(const QString&) override {}
    int addObserver(Observer) override { return 0; }
    void removeObserver(int) override {}

private:
    mutable std::mutex m_mutex;
    QList<RunningApplication> m_running;
    std::optional<RunningApplication> m_front;
    bool m_selfActive = false;
    int m_taken = 0;
};

} // namespace wexora

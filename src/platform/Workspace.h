#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace wexora {

// A running application as the workspace lists it. Its state (active, terminated) is asked of the
// workspace each time, since it changes under the caller.
struct RunningApplication {
    qint64 pid = 0;
    QString bundleIdentifier; // empty when the application has none
    bool operator==(const RunningApplication&) const = default;
};

// The desktop's running applications: which one is in front, activating one, launching one by
// its identifier.
class Workspace {
public:
    virtual ~Workspace() = default;

    // In the order the desktop lists them.
    virtual QList<RunningApplication> runningApplications() const = 0;
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    virtual bool isActive(const RunningApplication& application) const = 0;
    virtual bool isTerminated(const RunningApplication& application) const = 0;
    // Whether this application itself is in front.
    virtual bool isSelfActive() const = 0;
    // Asks for the application to come to the front; it may do so later, or not at all.
    virtual void activate(const RunningApplication& application) = 0;
    // Where the application with this identifier is installed; none when it is not.
    virtual std::optional<QString> applicationLocation(const QString& bundleIdentifier) const = 0;
    // Starts the application at a location; a failed launch goes unnoticed.
    virtual void openApplication(const QString& location) = 0;

    // What the desktop tells about applications, delivered on the main thread: one became active,
    // the current desktop (space) changed, one was hidden (minimised as a whole).
    struct Observer {
        std::function<void(const RunningApplication& application)> didActivate;
        std::function<void()> spaceDidChange;
        std::function<void(const RunningApplication& application)> didHide;
    };
    // Answers a token for removeObserver (never 0). Empty functions are not called.
    virtual int addObserver(Observer observer) = 0;
    virtual void removeObserver(int token) = 0;
};

} // namespace wexora

#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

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
};

} // namespace wexora

#pragma once

#include "platform/AXElement.h"
#include "platform/AXValue.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace wexora {

// One observer of one process: notifications registered on elements of that process arrive at
// the callback on the main thread. Destroying the observer removes every registration, and no
// callback runs after the destructor has returned.
class AXObserver {
public:
    using Callback = std::function<void(const AXElement& element, const QString& notification)>;

    virtual ~AXObserver() = default;
    virtual AXError addNotification(const AXElement& element, const QString& notification) = 0;
    virtual AXError removeNotification(const AXElement& element, const QString& notification) = 0;
};

// The accessibility facility of the desktop: the elements of other applications, their attributes
// and notifications. Every request is synchronous and bounded by the messaging time-out of the
// element it is made on (elements read through a reference inherit its time-out), so a hung client
// holds its caller no longer than the caller allowed. Safe to call from any thread; observers are
// created and destroyed on the main thread.
//
// Implementations are made with std::make_shared: elements refer back to their backend weakly.
class Accessibility : public std::enable_shared_from_this<Accessibility> {
public:
    // Used where no time-out was set on an element (seconds).
    static constexpr double kDefaultMessagingTimeout = 6.0;

    virtual ~Accessibility() = default;

    // Whether this process may use the facility at all.
    virtual bool isProcessTrusted() const = 0;
    // The application element of a process; never fails, requests on it may.
    virtual AXElement applicationElement(qint64 pid) = 0;

    virtual AXResult attributeValue(const AXElement& element, const QString& attribute) = 0;
    // Several attributes in one request. The whole call fails, or each slot holds its value or
    // its own error.
    virtual std::expected<QList<AXResult>, AXError> attributeValues(const AXElement& element,
                                                                    const QStringList& attributes) = 0;
    virtual AXResult parameterizedAttributeValue(const AXElement& element, const QString& attribute,
                                                 const AXValue& parameter) = 0;
    virtual AXError setAttributeValue(const AXElement& element, const QString& attribute, const AXValue& value) = 0;
    virtual std::expected<bool, AXError> isAttributeSettable(const AXElement& element, const QString& attribute) = 0;
    // The deepest element of the application under a screen point (top-left origin, points).
    virtual std::expected<AXElement, AXError> elementAtPosition(const AXElement& application, float x, float y) = 0;
    virtual std::expected<qint64, AXError> processId(const AXElement& element) = 0;

    // An observer of one process whose notifications go to `callback` on the main thread.
    virtual std::expected<std::unique_ptr<AXObserver>, AXError> createObserver(qint64 pid,
                                                                               AXObserver::Callback callback) = 0;

    // A value that stays the same while nothing below `roots` (elements of one process) can have changed:
    // when two calls answer the same, a read of those subtrees made after the first finds nothing new at
    // the second. None when the layer cannot tell; then only reading again shows a change.
    virtual std::optional<quint64> changeStamp(const QList<AXElement>& roots)
    {
        Q_UNUSED(roots);
        return std::nullopt;
    }

protected:
    // The time-out that bounds a request on `element`, in seconds.
    static double effectiveTimeout(const AXElement& element)
    {
        const double own = element.messagingTimeout();
        return own > 0 ? own : kDefaultMessagingTimeout;
    }
};

} // namespace wexora

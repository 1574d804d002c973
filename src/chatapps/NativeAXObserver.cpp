#include "chatapps/NativeAXObserver.h"

#include "platform/AXNames.h"

namespace wexora {

const QStringList& NativeAXObserver::observedNotifications()
{
    static const QStringList names{
        ax::notification::created,
        ax::notification::valueChanged,
        ax::notification::layoutChanged,
        ax::notification::uiElementDestroyed,
        ax::notification::windowCreated,
        ax::notification::titleChanged,
        ax::notification::focusedWindowChanged,
        ax::notification::windowMiniaturized,
        ax::notification::windowDeminiaturized,
        ax::notification::windowMoved,
        ax::notification::windowResized,
    };
    return names;
}

NativeAXObserver::NativeAXObserver(std::shared_ptr<Accessibility> accessibility)
    : m_accessibility(std::move(accessibility))
{}

NativeAXObserver::~NativeAXObserver()
{
    stop();
}

int NativeAXObserver::start(qint64 pid)
{
    stop();
    // The callback reads the current handler at each notification.
    auto observer = m_accessibility->createObserver(pid, [this](const AXElement& source, const QString& notification) {
        if (m_onEvent) {
            m_onEvent(source, notification);
        }
    });
    if (!observer) {
        return 0;
    }
    m_observer = std::move(*observer);
    const AXElement application = m_accessibility->applicationElement(pid);
    for (const QString& name : observedNotifications()) {
        if (m_observer->addNotification(application, name) == AXError{}) {
            m_registered.append({application, name});
        }
    }
    return int(m_registered.size());
}

void NativeAXObserver::stop()
{
    if (!m_observer) {
        return;
    }
    for (const auto& [element, name] : m_registered) {
        m_observer->removeNotification(element, name);
    }
    m_observer.reset();
    m_registered.clear();
}

} // namespace wexora

#pragma once

#include "platform/Accessibility.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>

namespace wexora {

// Turns the accessibility notifications of one chat client into one callback on the main thread, with
// the element each came from and its name, so its owner can read the chat again and tell a change of the
// message list from one elsewhere (the composer's typing). Start, stop and destroy it on the main thread;
// destroying it stops it, and no callback comes after that.
class NativeAXObserver {
public:
    // The notifications a chat window's changes arrive as, registered in this order.
    static const QStringList& observedNotifications();

    explicit NativeAXObserver(std::shared_ptr<Accessibility> accessibility);
    ~NativeAXObserver();
    NativeAXObserver(const NativeAXObserver&) = delete;
    NativeAXObserver& operator=(const NativeAXObserver&) = delete;

    // Registers on the process's application element; answers how many registrations worked (0
    // when no observer could be made). Always passes through stopped first.
    int start(qint64 pid);
    void stop();

    using Handler = std::function<void(const AXElement& source, const QString& notification)>;
    void setOnEvent(Handler onEvent) { m_onEvent = std::move(onEvent); }
    bool isStarted() const { return m_observer != nullptr; }
    const QList<std::pair<AXElement, QString>>& registered() const { return m_registered; }

private:
    std::shared_ptr<Accessibility> m_accessibility;
    std::unique_ptr<AXObserver> m_observer;
    QList<std::pair<AXElement, QString>> m_registered;
    Handler m_onEvent;
};

} // namespace wexora

#pragma once

#include "platform/EventMonitors.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>

#include <functional>
#include <vector>

namespace wexora {

// Reports where every mouse-down lands, in this application or another, without taking the click: the
// desktop pet closes its menus by it. Main thread only; the owner calls stop before destroying it (monitors
// left behind do nothing once it is gone).
class NativeClickObserver : public QObject {
    Q_OBJECT
public:
    // The point is in screen coordinates with the origin at the bottom left.
    using OnClick = std::function<void(QPointF point)>;

    NativeClickObserver(EventMonitors& monitors, OnClick onClick, QObject* parent = nullptr);

    void start();
    void stop();
    // The tokens of the installed monitors, the global one first; empty when stopped.
    const std::vector<int>& monitors() const { return m_monitors; }

private:
    QPointF screenPoint(const EventMonitors::MouseEvent& event) const;

    EventMonitors& m_eventMonitors;
    OnClick m_onClick;
    std::vector<int> m_monitors;
};

} // namespace wexora

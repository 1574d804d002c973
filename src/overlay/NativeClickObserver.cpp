#include "overlay/NativeClickObserver.h"

#include "platform/gui/ScreenCoordinates.h"

#include <QtCore/QPointer>

namespace wexora {

NativeClickObserver::NativeClickObserver(EventMonitors& monitors, OnClick onClick, QObject* parent)
    : QObject(parent), m_eventMonitors(monitors), m_onClick(std::move(onClick))
{}

QPointF NativeClickObserver::screenPoint(const EventMonitors::MouseEvent& event) const
{
    const QPointF topLeft = event.location.value_or(m_eventMonitors.pointerLocation());
    return screenPointFromAX(topLeft, primaryScreenHeight());
}

void NativeClickObserver::start()
{
    if (!m_monitors.empty())
        return;
    QPointer<NativeClickObserver> weak(this);
    // Other applications' clicks: the location is taken on delivery, the report follows from the event loop.
    const int global = m_eventMonitors.addGlobalMonitor([weak](const EventMonitors::MouseEvent& event) {
        if (!weak || event.kind != EventMonitors::Kind::down)
            return;
        const QPointF point = weak->screenPoint(event);
        QMetaObject::invokeMethod(
            weak.data(),
            [weak, point] {
                if (weak && weak->m_onClick)
                    weak->m_onClick(point);
            },
            Qt::QueuedConnection);
    });
    if (global != 0)
        m_monitors.push_back(global);
    // Our own windows' clicks: reported at once; the monitor never swallows the event.
    const int local = m_eventMonitors.addLocalMonitor([weak](const EventMonitors::MouseEvent& event) {
        if (!weak || event.kind != EventMonitors::Kind::down || !weak->m_onClick)
            return;
        weak->m_onClick(weak->screenPoint(event));
    });
    if (local != 0)
        m_monitors.push_back(local);
}

void NativeClickObserver::stop()
{
    for (const int token : m_monitors)
        m_eventMonitors.removeMonitor(token);
    m_monitors.clear();
}

} // namespace wexora

#pragma once

#include "platform/EventMonitors.h"

#include <QtCore/QHash>
#include <QtCore/QObject>

#include <memory>

class QSocketNotifier;

namespace wexora {

class X11Connection;

// Mouse monitors on X11. Global monitors hear XInput 2 raw button events from the root window, which every
// client may watch without taking them from anyone; raw events carry no position, so the pointer is asked
// when one is delivered, and a press counts as another application's unless the pointer is over one of this
// process's windows (a drag and its release go where their press went). Raw motion is asked for only while
// a button is held, so an idle pointer wakes nothing. Local monitors see Qt's own mouse events of this
// process's windows. Make, use and destroy it on the main thread; without an X11 desktop global monitors are
// declined.
class X11EventMonitors final : public QObject, public EventMonitors {
    Q_OBJECT
public:
    explicit X11EventMonitors(QObject* parent = nullptr);
    ~X11EventMonitors() override;

    int addGlobalMonitor(Handler handler) override;
    int addLocalMonitor(Handler handler) override;
    void removeMonitor(int token) override;
    QPointF pointerLocation() const override;
    Qt::MouseButtons pressedButtons() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Monitor {
        Handler handler;
        bool global = true;
    };
    void readEvents();
    void selectRawEvents();
    void rawButton(bool down, uint32_t detail);
    bool pointerOverOwnWindow(quint32 child) const;
    bool hasMonitors(bool global) const;
    void deliver(const MouseEvent& event, bool global);

    std::unique_ptr<X11Connection> m_query;  // questions about the pointer
    std::unique_ptr<X11Connection> m_events; // raw events only, so no reply ever queues one unseen
    std::unique_ptr<QSocketNotifier> m_notifier;
    uint8_t m_xinputOpcode = 0;
    QHash<int, Monitor> m_monitors;
    int m_next = 1;
    bool m_filtering = false;
    uint32_t m_selected = 0;   // the raw event mask selected on the root now
    Qt::MouseButtons m_held;   // as the raw events told
    bool m_heldGlobal = false; // where the held buttons' press went
};

} // namespace wexora

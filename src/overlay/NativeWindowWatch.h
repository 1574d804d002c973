#pragma once

#include "overlay/NativeShieldController.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace wexora {

class X11Connection;

// The chat window's frame and minimised state as the X server knows them, for the controller's 8 ms tick: the
// watched window's structure and property events mark the kept state stale, so a window that does not change
// costs the tick no request at all, and none goes over the accessibility bus. One window is watched at a time
// (the one last asked for). Main thread only; without an X11 desktop every window reads as gone.
class NativeWindowWatch : public QObject {
    Q_OBJECT
public:
    explicit NativeWindowWatch(QObject* parent = nullptr);
    ~NativeWindowWatch() override;

    bool isAvailable() const { return m_x != nullptr; }
    NativeWindowState state(quint32 window);
    // Called when an event about the watched window arrives (its kept state went stale).
    std::function<void()> onChange;
    // Requests made to the X server since construction, for tests and benchmarks.
    int fetches() const { return m_fetches; }

private:
    void watch(quint32 window);
    void watchFrame();
    void readEvents();
    void fetch();

    std::unique_ptr<X11Connection> m_x;
    std::unique_ptr<QSocketNotifier> m_notifier;
    quint32 m_window = 0;
    quint32 m_frame = 0; // the window manager's frame around it, whose mapping is the window's too
    bool m_gone = false; // the watched window was destroyed, or missing when last asked
    bool m_stale = true;
    NativeWindowState m_state;
    int m_fetches = 0;
};

} // namespace wexora

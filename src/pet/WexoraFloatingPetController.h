#pragma once

#include "overlay/WexoraFloatingPetContext.h"
#include "pet/WexoraPetPlacement.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QTimer>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace wexora {

class Appearance;
class ClickThroughOverlay;
class Clock;
class EventMonitors;
class NativeClickObserver;
class Preferences;
class WexoraFloatingPetView;
class WexoraPetPanelModel;

struct WexoraFloatingPetDragTracker {
    QPointF startMouse;  // screen point of the mouse-down
    QPointF startOrigin; // panel frame origin at the mouse-down
    bool isDragging = false;
};

// Receives the mouse on the pet from the panel.
class WexoraFloatingPetPointerHandling {
public:
    virtual ~WexoraFloatingPetPointerHandling() = default;
    virtual void petPointerDown() = 0;
    virtual void petPointerDragged() = 0;
    virtual void petPointerUp() = 0;
};

// The floating pet's window, 268 × 390: unmanaged, never focused, taking the mouse only on the pet and the
// open menu (its input shape). A press on the pet goes to the pointer handler, never to the views.
class WexoraFloatingPetPanel : public QWidget {
    Q_OBJECT
public:
    WexoraFloatingPetPanel(WexoraPetPanelModel& model, WexoraFloatingPetView* content, QWidget* parent = nullptr);

    void setPointerHandler(WexoraFloatingPetPointerHandling* handler) { m_pointerHandler = handler; }
    // Points in panel coordinates (top left, y down).
    bool hitsPet(QPointF point) const;
    bool isInteractivePoint(QPointF point) const;
    // The region that takes the mouse now.
    QRegion hitRegion() const;
    // Hands the hit region to the desktop, when it differs from the one it has.
    void applyInputRegion();
    const std::optional<QRegion>& appliedInputRegion() const { return m_appliedRegion; }
    // What is drawn: the pet's pixels and the open menu. A desktop without a compositing manager cannot blend
    // the panel's clear parts, so the rest is cut out there. Handed over only when it changes.
    QRegion shownRegion() const;
    void applyShownRegion();
    const std::optional<QRegion>& appliedShownRegion() const { return m_appliedShownRegion; }
    // How many times either shape went to the window system.
    int shapeUpdates() const { return m_shapeUpdates; }
    ClickThroughOverlay* overlay() const { return m_overlay; }
    WexoraFloatingPetView* content() const { return m_content; }
    bool trackingPetPointer() const { return m_trackingPetPointer; }

    // The mouse routing of the pet, also called by tests.
    bool leftMouseDown(QPointF panelPoint);
    bool leftMouseDragged();
    bool leftMouseUp();

    // Never key, never main: the panel cannot take the keyboard.
    static constexpr bool canBecomeKeyWindow() { return false; }
    static constexpr bool canBecomeMainWindow() { return false; }

signals:
    void moved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    QPointer<WexoraPetPanelModel> m_model;
    WexoraFloatingPetView* m_content = nullptr;
    WexoraFloatingPetPointerHandling* m_pointerHandler = nullptr;
    ClickThroughOverlay* m_overlay = nullptr;
    std::optional<QRegion> m_appliedRegion;
    std::optional<QList<QRectF>> m_appliedRects;
    std::optional<QRegion> m_appliedShownRegion;
    bool m_trackingPetPointer = false;
    int m_shapeUpdates = 0;
};

// The desktop's screens as the pet sees them: visible frames in screen coordinates (bottom left), the main
// one first; and the mouse position in the same space.
struct WexoraFloatingPetDesktop {
    std::function<QList<QRectF>()> visibleFrames;
    std::function<QPointF()> mouseLocation;
    static WexoraFloatingPetDesktop system(EventMonitors* monitors);
};

// Owns the floating pet's panel: asks its context provider ten times a second what the chat in front looks
// like (not while the provider says its answer stays still; it tells when that ends), copies it into the model, and shows, places or hides the panel. Clicks fall through everywhere but
// the pet and the open menu by the panel's input shape, which follows the model's changes. It lets the user drag the pet, keeps
// the panel inside a screen's visible frame, puts the menu above or below the pet and remembers the pet's
// place across runs. One per process, main thread only.
class WexoraFloatingPetController : public QObject, public WexoraFloatingPetPointerHandling {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 100;
    static constexpr double kDragThreshold = 3;

    WexoraFloatingPetController(Preferences& defaults, const Clock& clock, EventMonitors* monitors = nullptr,
                                Appearance* appearance = nullptr, WexoraFloatingPetDesktop desktop = {},
                                QObject* parent = nullptr);
    ~WexoraFloatingPetController() override;

    WexoraPetPanelModel& model() const { return *m_model; }
    // Held weakly by contract: the owner outlives the controller or clears it.
    WexoraFloatingPetContextProviding* contextProvider = nullptr;
    void setVisible(bool visible);

    // The steps the timers and the desktop run; public for tests.
    void refresh();
    void updateMousePassThrough();
    void applyMenuOpen(bool open);
    void dragPet(QPointF mouse);
    void endPetDrag();
    void panelDidMove();
    void handleGlobalClick(QPointF screenPoint);
    void screensChanged();

    void petPointerDown() override;
    void petPointerDragged() override;
    void petPointerUp() override;

    WexoraFloatingPetPanel* panel() const { return m_panel.get(); }
    // The panel's frame in screen coordinates (bottom left).
    QRectF panelFrame() const;
    const std::optional<WexoraFloatingPetDragTracker>& pointerTracker() const { return m_pointerTracker; }
    bool desiredVisible() const { return m_desiredVisible; }
    bool hasPlacedPanel() const { return m_hasPlacedPanel; }
    bool hasPersistentPosition() const { return m_hasPersistentPosition; }
    bool awaitingInitialContext() const { return m_awaitingInitialContext; }
    WexoraFloatingPetMenuPlacement appliedMenuPlacement() const { return m_appliedMenuPlacement; }
    const QTimer* timer() const { return m_timer.get(); }
    // Whether the refresh waits for the provider's word instead of asking ten times a second.
    bool refreshSleeping() const { return m_timer && !m_timer->isActive(); }
    NativeClickObserver* clickObserver() const { return m_clickObserver.get(); }

private:
    void startTimers();
    // Ten times a second, unless the provider's answer stays still until it calls.
    void scheduleRefresh(bool finished);
    void contextMayHaveChanged();
    void ensurePanel();
    void setPanelFrame(QPointF origin);
    QRectF visibleFrameForPanel() const;
    QRectF visibleFrameFor(const std::optional<QRectF>& frame) const;
    void savePetOrigin();

    const Clock& m_clock;
    EventMonitors* m_monitors;
    QPointer<Appearance> m_appearance;
    Preferences& m_defaults;
    WexoraFloatingPetDesktop m_desktop;
    std::unique_ptr<WexoraPetPanelModel> m_model;
    WexoraFloatingPetPositionStore m_positionStore;
    std::unique_ptr<WexoraFloatingPetPanel> m_panel;
    std::unique_ptr<QTimer> m_timer;
    std::unique_ptr<NativeClickObserver> m_clickObserver;
    bool m_desiredVisible = false;
    bool m_hasPlacedPanel = false;
    bool m_hasPersistentPosition = false;
    bool m_awaitingInitialContext = false;
    bool m_appliedMenuOpen = false;
    bool m_refreshQueued = false;
    WexoraFloatingPetContextProviding* m_watchedProvider = nullptr;
    WexoraFloatingPetMenuPlacement m_appliedMenuPlacement = WexoraFloatingPetMenuPlacement::belowPet;
    // The frame we last gave the panel: our own moves come back later, and are recognised by it.
    std::optional<QRectF> m_expectedFrame;
    std::optional<WexoraFloatingPetDragTracker> m_pointerTracker;
};

} // namespace wexora

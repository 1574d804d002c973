#include "pet/WexoraFloatingPetController.h"

#include "design/ContinuousShape.h"
#include "overlay/FirstMouseHostingView.h"
#include "overlay/NativeClickObserver.h"
#include "pet/WexoraFloatingPetView.h"
#include "pet/WexoraPetBustView.h"
#include "pet/WexoraPetMenu.h"
#include "pet/WexoraPetPanelModel.h"
#include "platform/Appearance.h"
#include "platform/Clock.h"
#include "platform/EventMonitors.h"
#include "platform/gui/ClickThroughOverlay.h"
#include "platform/gui/ScreenCoordinates.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>

#include <cmath>

namespace wexora {

using namespace petgeometry;

WexoraFloatingPetPanel::WexoraFloatingPetPanel(WexoraPetPanelModel& model, WexoraFloatingPetView* content,
                                               QWidget* parent)
    : QWidget(parent), m_model(&model), m_content(content)
{
    // Unmanaged and never focused; the desktop sends it only the clicks its input shape takes.
    ClickThroughOverlay::prepare(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // Kept for the platforms that can keep a window out of screen captures; X11 has no such thing.
    setProperty("wexoraSharingType", QStringLiteral("none"));
    setFixedSize(int(kPanelWidth), int(kPanelHeight));
    auto* host = new FirstMouseHostingView(content, this);
    host->setGeometry(rect());
    host->setHitRegion([this](QPointF point) { return isInteractivePoint(point); });
    m_overlay = new ClickThroughOverlay(
        this, [this](const QRect&) { return geometry(); }, this);
    // Above every managed window: raised again whenever the window manager restacks.
    connect(m_overlay, &ClickThroughOverlay::stackingChanged, this, [this] {
        if (isVisible())
            raise();
    });
    if (content) {
        connect(content->artwork(), &WexoraPetArtworkView::layersChanged, this,
                &WexoraFloatingPetPanel::applyShownRegion);
    }
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    applyInputRegion();
}

bool WexoraFloatingPetPanel::hitsPet(QPointF point) const
{
    return m_model && petRect(m_model->menuPlacement()).contains(point);
}

bool WexoraFloatingPetPanel::isInteractivePoint(QPointF point) const
{
    if (!m_model)
        return false;
    for (const QRectF& rect : m_model->interactiveRects()) {
        if (rect.contains(point))
            return true;
    }
    return false;
}

QRegion WexoraFloatingPetPanel::hitRegion() const
{
    QRegion region;
    if (!m_model)
        return region;
    for (const QRectF& rect : m_model->interactiveRects())
        region += rect.toRect();
    return region;
}

void WexoraFloatingPetPanel::applyInputRegion()
{
    // Both shapes follow the interactive rects (the menu and its side); the pet's pixels come by layersChanged.
    // Called on every refresh, so an unchanged set costs one list comparison and no region work. Nothing goes
    // to the window system while hidden; showing applies what is current then.
    if (!isVisible())
        return;
    QList<QRectF> rects = m_model ? m_model->interactiveRects() : QList<QRectF>();
    if (m_appliedRects == rects)
        return;
    m_appliedRects = std::move(rects);
    const QRegion region = hitRegion();
    if (m_appliedRegion != region) {
        m_appliedRegion = region;
        ++m_shapeUpdates;
        m_overlay->setInputRegion(region);
    }
    applyShownRegion();
}

QRegion WexoraFloatingPetPanel::shownRegion() const
{
    QRegion region;
    if (!m_model || !m_content)
        return region;
    const auto placement = m_model->menuPlacement();
    region += m_content->artwork()->drawnRegion().translated(petRect(placement).topLeft().toPoint());
    if (m_model->menuOpen())
        region += QRegion(continuousRoundedRect(menuRect(placement), 16).toFillPolygon().toPolygon());
    return region;
}

void WexoraFloatingPetPanel::applyShownRegion()
{
    if (!isVisible())
        return;
    const QRegion region = shownRegion();
    if (m_appliedShownRegion == region)
        return;
    m_appliedShownRegion = region;
    ++m_shapeUpdates;
    m_overlay->setShownRegion(region);
}

bool WexoraFloatingPetPanel::leftMouseDown(QPointF panelPoint)
{
    if (!m_pointerHandler || !hitsPet(panelPoint))
        return false;
    m_trackingPetPointer = true;
    m_pointerHandler->petPointerDown();
    return true;
}

bool WexoraFloatingPetPanel::leftMouseDragged()
{
    if (!m_trackingPetPointer)
        return false;
    if (m_pointerHandler)
        m_pointerHandler->petPointerDragged();
    return true;
}

bool WexoraFloatingPetPanel::leftMouseUp()
{
    if (!m_trackingPetPointer)
        return false;
    m_trackingPetPointer = false;
    if (m_pointerHandler)
        m_pointerHandler->petPointerUp();
    return true;
}

bool WexoraFloatingPetPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Children made later (the menu) are watched too, so a press anywhere is seen first here.
    if (event->type() == QEvent::ChildAdded) {
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            child->installEventFilter(this);
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPointF point = widget == this ? mouse->position() : QPointF(widget->mapTo(this, mouse->position()));
        return leftMouseDown(point);
    }
    case QEvent::MouseMove:
        return leftMouseDragged();
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        return leftMouseUp();
    default:
        return false;
    }
}

void WexoraFloatingPetPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyInputRegion();
    applyShownRegion();
}

void WexoraFloatingPetPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    emit moved();
}

WexoraFloatingPetDesktop WexoraFloatingPetDesktop::system(EventMonitors* monitors)
{
    return WexoraFloatingPetDesktop{
        .visibleFrames =
            [] {
                QList<QRectF> frames;
                const double height = primaryScreenHeight();
                const QList<QScreen*> screens = QGuiApplication::screens();
                QScreen* primary = QGuiApplication::primaryScreen();
                if (primary)
                    frames.append(screenRectFromAX(QRectF(primary->availableGeometry()), height));
                for (QScreen* screen : screens) {
                    if (screen != primary)
                        frames.append(screenRectFromAX(QRectF(screen->availableGeometry()), height));
                }
                return frames;
            },
        .mouseLocation =
            [monitors] {
                const QPointF topLeft = monitors ? monitors->pointerLocation() : QPointF(QCursor::pos());
                return screenPointFromAX(topLeft, primaryScreenHeight());
            },
    };
}

WexoraFloatingPetController::WexoraFloatingPetController(Preferences& defaults, const Clock& clock,
                                                         EventMonitors* monitors, Appearance* appearance,
                                                         WexoraFloatingPetDesktop desktop, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_monitors(monitors),
      m_appearance(appearance),
      m_defaults(defaults),
      m_desktop(std::move(desktop)),
      m_model(std::make_unique<WexoraPetPanelModel>(clock)),
      m_positionStore(defaults)
{
    const WexoraFloatingPetDesktop system = WexoraFloatingPetDesktop::system(monitors);
    if (!m_desktop.visibleFrames)
        m_desktop.visibleFrames = system.visibleFrames;
    if (!m_desktop.mouseLocation)
        m_desktop.mouseLocation = system.mouseLocation;
    m_hasPersistentPosition = m_positionStore.load().has_value();
}

WexoraFloatingPetController::~WexoraFloatingPetController()
{
    if (m_clickObserver)
        m_clickObserver->stop();
}

void WexoraFloatingPetController::setVisible(bool visible)
{
    m_desiredVisible = visible;
    if (visible) {
        if (!m_timer)
            startTimers();
        refresh();
        return;
    }
    m_pointerTracker.reset();
    m_model->setMenuOpen(false);
    m_model->resetConfirmations();
    if (m_panel)
        m_panel->hide();
}

void WexoraFloatingPetController::startTimers()
{
    if (m_timer)
        return;
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(kRefreshMs);
    // Nothing hangs on the refresh's exact phase, so the loop may fold it into its other wakeups.
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer.get(), &QTimer::timeout, this, &WexoraFloatingPetController::refresh);
    m_timer->start();
    // The desktop applies the input shape itself, so the pointer needs no polling: the shape follows each
    // change of the model (the menu opening, closing or changing side) instead.
    connect(m_model.get(), &WexoraPetPanelModel::changed, this, &WexoraFloatingPetController::updateMousePassThrough);
    connect(
        m_model.get(), &WexoraPetPanelModel::menuOpenChanged, this,
        [this] {
            // Delivered a turn later, when the value may have changed again: follow the current one.
            const bool open = m_model->menuOpen();
            if (m_clickObserver) {
                if (open)
                    m_clickObserver->start();
                else
                    m_clickObserver->stop();
            }
            applyMenuOpen(open);
            if (m_panel)
                m_panel->applyInputRegion();
        },
        Qt::QueuedConnection);
    // A screen added, removed or resized is the only way the desktop moves the pet.
    if (qGuiApp) {
        auto watch = [this](QScreen* screen) {
            connect(screen, &QScreen::availableGeometryChanged, this, &WexoraFloatingPetController::screensChanged,
                    Qt::QueuedConnection);
        };
        for (QScreen* screen : QGuiApplication::screens())
            watch(screen);
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
            watch(screen);
            QMetaObject::invokeMethod(this, &WexoraFloatingPetController::screensChanged, Qt::QueuedConnection);
        });
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] {
            QMetaObject::invokeMethod(this, &WexoraFloatingPetController::screensChanged, Qt::QueuedConnection);
        });
    }
    refresh();
}

QRectF WexoraFloatingPetController::visibleFrameFor(const std::optional<QRectF>& frame) const
{
    const QList<QRectF> frames = m_desktop.visibleFrames();
    if (frames.isEmpty())
        return {};
    return frames.value(screenForFrame(frame, frames, 0));
}

QRectF WexoraFloatingPetController::visibleFrameForPanel() const
{
    // The panel's screen, or the main one when it is on none.
    const QList<QRectF> frames = m_desktop.visibleFrames();
    if (frames.isEmpty())
        return {};
    const QRectF frame = panelFrame();
    for (const QRectF& candidate : frames) {
        if (candidate.intersects(frame))
            return frames.value(screenForFrame(frame, frames, 0));
    }
    return frames.first();
}

QRectF WexoraFloatingPetController::panelFrame() const
{
    if (m_expectedFrame)
        return *m_expectedFrame;
    if (!m_panel)
        return {};
    return screenRectFromAX(QRectF(m_panel->geometry()), primaryScreenHeight());
}

void WexoraFloatingPetController::setPanelFrame(QPointF origin)
{
    // Whole points: the window system places windows on whole pixels.
    const QRectF frame(QPointF(std::round(origin.x()), std::round(origin.y())), QSizeF(kPanelWidth, kPanelHeight));
    if (m_expectedFrame == frame && m_panel && m_panel->geometry() == qtRectFromScreen(frame).toRect())
        return;
    m_expectedFrame = frame;
    if (m_panel) {
        m_panel->setGeometry(qtRectFromScreen(frame).toRect());
        m_panel->update();
    }
}

void WexoraFloatingPetController::savePetOrigin()
{
    m_positionStore.save(petOriginFromPanel(panelFrame().topLeft(), m_appliedMenuPlacement));
    m_hasPersistentPosition = true;
}

void WexoraFloatingPetController::contextMayHaveChanged()
{
    // The provider calls from the middle of its own work: ask it once that is done, once per burst.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refreshQueued = false;
            if (m_timer)
                refresh();
        },
        Qt::QueuedConnection);
}

void WexoraFloatingPetController::scheduleRefresh(bool finished)
{
    if (!m_timer)
        return;
    // An earlier provider is left alone (it may be gone); its late word only costs a refresh.
    if (contextProvider != m_watchedProvider) {
        m_watchedProvider = contextProvider;
        if (m_watchedProvider) {
            const QPointer<WexoraFloatingPetController> self(this);
            m_watchedProvider->watchFloatingPetContext([self] {
                if (self)
                    self->contextMayHaveChanged();
            });
        }
    }
    // Asked after the watch is in place, so a change in between still wakes the refresh. A refresh cut short
    // (a drag under way) has work left and keeps its pace.
    const bool still = finished && contextProvider && contextProvider->floatingPetContextIsStill();
    if (still)
        m_timer->stop();
    else if (!m_timer->isActive())
        m_timer->start();
}

void WexoraFloatingPetController::refresh()
{
    const std::optional<WexoraFloatingPetContext> context =
        contextProvider ? contextProvider->floatingPetContext() : std::nullopt;
    m_model->apply(context, m_clock.now());
    if (!m_desiredVisible) {
        if (m_panel && m_panel->isVisible())
            m_panel->hide();
        scheduleRefresh(true);
        return;
    }
    ensurePanel();
    if (m_pointerTracker && m_pointerTracker->isDragging) {
        scheduleRefresh(false);
        return;
    }
    if (!m_hasPlacedPanel || (!m_hasPersistentPosition && context)) {
        const std::optional<QRectF> conversation = context ? context->conversationFrame : std::nullopt;
        const QRectF visible = visibleFrameFor(conversation);
        const std::optional<QPointF> stored = m_positionStore.load();
        const QPointF petOrigin = stored ? *stored
                                         : petOriginFromPanel(defaultPanelOrigin(conversation, visible),
                                                              WexoraFloatingPetMenuPlacement::belowPet);
        auto [placement, origin] = panelLayout(petOrigin, visible);
        origin = clampPanelOrigin(origin, visible);
        m_appliedMenuOpen = m_model->menuOpen();
        m_appliedMenuPlacement = placement;
        m_model->setMenuPlacement(placement);
        setPanelFrame(origin);
        m_hasPlacedPanel = true;
        m_awaitingInitialContext = !context && !stored;
        if (context) {
            savePetOrigin();
            m_awaitingInitialContext = false;
        }
    }
    if (!m_panel->isVisible()) {
        m_panel->show();
        m_panel->raise();
    }
    updateMousePassThrough();
    scheduleRefresh(true);
}

void WexoraFloatingPetController::ensurePanel()
{
    if (m_panel)
        return;
    auto* view = new WexoraFloatingPetView(
        *m_model, [this] { return m_clock.now(); }, &m_defaults, m_appearance);
    m_panel = std::make_unique<WexoraFloatingPetPanel>(*m_model, view);
    m_panel->setPointerHandler(this);
    if (m_expectedFrame)
        m_panel->setGeometry(qtRectFromScreen(*m_expectedFrame).toRect());
    if (m_monitors) {
        QPointer<WexoraFloatingPetController> self(this);
        m_clickObserver = std::make_unique<NativeClickObserver>(*m_monitors, [self](QPointF point) {
            if (self)
                self->handleGlobalClick(point);
        });
    }
    connect(m_panel.get(), &WexoraFloatingPetPanel::moved, this, &WexoraFloatingPetController::panelDidMove,
            Qt::QueuedConnection);
}

void WexoraFloatingPetController::updateMousePassThrough()
{
    if (!m_panel || !m_panel->isVisible() || m_pointerTracker)
        return;
    m_panel->applyInputRegion();
}

void WexoraFloatingPetController::applyMenuOpen(bool open)
{
    if (!m_panel || !m_hasPlacedPanel || open == m_appliedMenuOpen ||
        (m_pointerTracker && m_pointerTracker->isDragging))
        return;
    const QPointF petOrigin = petOriginFromPanel(panelFrame().topLeft(), m_appliedMenuPlacement);
    const QRectF visible = visibleFrameForPanel();
    // The pet stays exactly where it is; only the menu changes side.
    const auto [placement, origin] = panelLayout(petOrigin, visible);
    m_appliedMenuOpen = open;
    m_appliedMenuPlacement = placement;
    m_model->setMenuPlacement(placement);
    if (QRectF(origin, QSizeF(kPanelWidth, kPanelHeight)) != panelFrame())
        setPanelFrame(origin);
    savePetOrigin();
}

void WexoraFloatingPetController::petPointerDown()
{
    m_pointerTracker = WexoraFloatingPetDragTracker{m_desktop.mouseLocation(), panelFrame().topLeft(), false};
}

void WexoraFloatingPetController::petPointerDragged()
{
    dragPet(m_desktop.mouseLocation());
}

void WexoraFloatingPetController::petPointerUp()
{
    if (!m_pointerTracker)
        return;
    if (m_pointerTracker->isDragging) {
        endPetDrag();
    } else {
        m_pointerTracker.reset();
        m_model->petTapped(m_clock.now());
    }
    updateMousePassThrough();
}

void WexoraFloatingPetController::dragPet(QPointF mouse)
{
    if (!m_panel || !m_pointerTracker)
        return;
    const QPointF delta = mouse - m_pointerTracker->startMouse;
    if (!m_pointerTracker->isDragging) {
        if (delta.x() * delta.x() + delta.y() * delta.y() < kDragThreshold * kDragThreshold)
            return;
        m_pointerTracker->isDragging = true;
    }
    // Nothing is clamped while the pet follows the pointer.
    setPanelFrame(m_pointerTracker->startOrigin + delta);
}

void WexoraFloatingPetController::endPetDrag()
{
    m_pointerTracker.reset();
    const QRectF visible = visibleFrameForPanel();
    setPanelFrame(clampPanelOrigin(panelFrame().topLeft(), visible));
    m_awaitingInitialContext = false;
    m_hasPlacedPanel = true;
    savePetOrigin();
    if (m_model->menuOpen() != m_appliedMenuOpen)
        applyMenuOpen(m_model->menuOpen());
}

void WexoraFloatingPetController::panelDidMove()
{
    if (!m_panel || m_awaitingInitialContext || m_pointerTracker)
        return;
    // Our own moves come back later; only a frame we did not set is a move by someone else.
    const QRectF actual = screenRectFromAX(QRectF(m_panel->geometry()), primaryScreenHeight());
    if (m_expectedFrame && (actual == *m_expectedFrame || !m_panel->isVisible()))
        return;
    m_expectedFrame = actual;
    savePetOrigin();
}

void WexoraFloatingPetController::screensChanged()
{
    if (!m_panel || !m_hasPlacedPanel || (m_pointerTracker && m_pointerTracker->isDragging))
        return;
    const QRectF visible = visibleFrameForPanel();
    const QPointF origin = clampPanelOrigin(panelFrame().topLeft(), visible);
    if (origin == panelFrame().topLeft())
        return;
    setPanelFrame(origin);
    if (!m_awaitingInitialContext)
        savePetOrigin();
}

void WexoraFloatingPetController::handleGlobalClick(QPointF screenPoint)
{
    if (!m_model->menuOpen())
        return;
    const QRectF frame = panelFrame();
    m_model->handleOutsideClick({screenPoint.x() - frame.left(), frame.bottom() - screenPoint.y()});
}

} // namespace wexora

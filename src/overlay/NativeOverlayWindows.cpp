#include "overlay/NativeOverlayWindows.h"

#include "overlay/NativeShieldPanel.h"
#include "overlay/NativeShieldRantEntryPanel.h"
#include "overlay/NativeWindowWatch.h"
#include "platform/gui/ClickThroughOverlay.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace wexora {

namespace {

constexpr const char* kShownRegionProperty = "wexoraShownRegion";

// Made on first use and owned by the panel. The controllers place the panels themselves, so the helper's
// placement is wherever the panel already is.
ClickThroughOverlay& overlayOf(QWidget& panel)
{
    if (auto* overlay = panel.findChild<ClickThroughOverlay*>(QString(), Qt::FindDirectChildrenOnly))
        return *overlay;
    return *new ClickThroughOverlay(
        &panel, [&panel](const QRect&) { return panel.geometry(); }, &panel);
}

} // namespace

void orderPanelAboveClient(QWidget& panel, quint32 clientWindow, int)
{
    // The level of the system's own rules has no counterpart: the client's window is the reference. Stacked
    // before and after mapping, since mapping may raise an unmanaged window to the top.
    ClickThroughOverlay& overlay = overlayOf(panel);
    panel.winId();
    // Without a compositing manager the entry's clear corners would show black: only its capsule is shown.
    // Handed over only when it changed: stacking runs ten times a second, and each shape asks the X server.
    if (const auto* entry = qobject_cast<const NativeShieldRantEntryPanel*>(&panel)) {
        const QRegion shown = entry->shownRegion();
        if (panel.property(kShownRegionProperty).value<QRegion>() != shown ||
            !panel.property(kShownRegionProperty).isValid()) {
            panel.setProperty(kShownRegionProperty, QVariant::fromValue(shown));
            overlay.setShownRegion(shown);
        }
    }
    // Kept there by the helper from now on: a click into the chat raises it at once, and waiting for the
    // controller's next stacking pass would show the chat over the panel until then.
    overlay.keepAbove(clientWindow);
    panel.show();
    overlay.stackAbove(clientWindow);
}

void giveShieldPanelWindowShapes(NativeShieldPanel& panel)
{
    const QPointer<ClickThroughOverlay> overlay(&overlayOf(panel));
    panel.setWindowShapes({.input =
                               [overlay](const QRegion& region) {
                                   if (overlay)
                                       overlay->setInputRegion(region);
                               },
                           .visible =
                               [overlay](const QRegion& region) {
                                   if (overlay)
                                       overlay->setShownRegion(region);
                               }});
}

NativeWindowStateReader makeX11WindowState()
{
    auto watch = std::make_shared<NativeWindowWatch>();
    if (!watch->isAvailable())
        return {};
    return {.state = [watch](quint32 window) { return watch->state(window); },
            .changes = [watch](std::function<void()> changed) { watch->onChange = std::move(changed); }};
}

NativeShieldCoordinatorLayers onX11Desktop(NativeShieldCoordinatorLayers layers)
{
    layers.orderAbove = orderPanelAboveClient;
    layers.preparePanel = giveShieldPanelWindowShapes;
    layers.makeWindowState = makeX11WindowState;
    return layers;
}

} // namespace wexora

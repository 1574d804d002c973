#pragma once

#include "overlay/NativeShieldController.h"
#include "overlay/NativeShieldCoordinator.h"

#include <QtCore/QtGlobal>

#include <functional>

class QWidget;

namespace wexora {

// How the overlay's panels meet the X11 desktop, through the X11 overlay helper each panel owns: stacked just
// above the chat window they cover rather than above every window, so a window raised over the chat covers
// them too; the shield panel takes the mouse and shows only where its shapes say. Without an X11 desktop the
// panel is only shown.
void orderPanelAboveClient(QWidget& panel, quint32 clientWindow, int level);
void giveShieldPanelWindowShapes(NativeShieldPanel& panel);
// A chat window's state read from the X server by a watch of its own, which tells of each change; empty without
// an X11 desktop.
NativeWindowStateReader makeX11WindowState();
// `layers` with the three above filled in: the coordinator as the application wires it on an X11 desktop.
NativeShieldCoordinatorLayers onX11Desktop(NativeShieldCoordinatorLayers layers);

} // namespace wexora

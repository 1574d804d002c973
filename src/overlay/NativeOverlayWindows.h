#pragma once

#include <QtCore/QtGlobal>

class QWidget;

namespace wexora {

class NativeShieldPanel;

// How the overlay's panels meet the X11 desktop, through the X11 overlay helper each panel owns: stacked just
// above the chat window they cover rather than above every window, so a window raised over the chat covers
// them too; the shield panel takes the mouse and shows only where its shapes say. Without an X11 desktop the
// panel is only shown.
void orderPanelAboveClient(QWidget& panel, quint32 clientWindow, int level);
void giveShieldPanelWindowShapes(NativeShieldPanel& panel);

} // namespace wexora

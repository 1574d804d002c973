#pragma once

#include "design/AgencyAppearance.h"
#include "design/AgencyPalette.h"

#include <QtCore/QPointer>
#include <QtGui/QPalette>

#include <functional>

class QWidget;

namespace wexora {

// Qt's own controls (text editors, scroll bars, menus) inside a surface take their colours from a QPalette:
// this one is made from an agency palette, with the palette's ink as the accent.
QPalette nativePalette(const AgencyPalette& palette);

// Gives a window or popover the native look of an appearance choice: the light or dark palette for light and
// dark; for system none of its own, so it follows the application's palette. Also set on the window the target lies in, when that is
// another widget.
void applyAgencyAppearance(AgencyAppearance appearance, QWidget* target);
// The same later, for a target held weakly: nothing when it is gone by then. Meant to be queued.
void reapplyAgencyAppearance(const QPointer<QWidget>& target, const std::function<AgencyAppearance()>& appearance);

} // namespace wexora

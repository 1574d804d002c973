#pragma once

#include "platform/AtSpiAccessibility.h"

#include <QtCore/QString>

// How AT-SPI's roles, object attributes and events map to the accessibility vocabulary the readers
// know (AXNames.h). Only the AT-SPI layer includes it.
namespace wexora::atspi {

// The role the readers know an element by; containers of every other kind are groups, and an
// editable section (a rich composer in a web page) is a text area.
QString axRole(const AtSpiAccessibility::Record& record);
// Web content (Chromium) names each element's tag among its object attributes.
bool isWebContent(const AtSpiAccessibility::Record& record);
// Whether an element may have a Text interface: web content always has one; a toolkit gives it to
// its text widgets.
bool mayCarryText(const AtSpiAccessibility::Record& record);
bool isTextRole(const QString& role);
// The notification an AT-SPI event stands for; empty when the readers have no use for it.
QString notificationFor(const QString& interface, const QString& member, const QString& detail);

} // namespace wexora::atspi

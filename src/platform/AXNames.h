#pragma once

#include <QtCore/QLatin1StringView>

// The accessibility vocabulary: the names of attributes, roles, subroles and notifications as the
// readers, the simulation and the AT-SPI layer speak them. Each is written here once; they convert to
// QString where the Accessibility interface takes one and compare with a QString as they are.
namespace wexora::ax {

using Name = QLatin1StringView;

namespace attr {
inline constexpr Name role{"AXRole"};
inline constexpr Name subrole{"AXSubrole"};
inline constexpr Name identifier{"AXIdentifier"};
inline constexpr Name title{"AXTitle"};
inline constexpr Name value{"AXValue"};
inline constexpr Name description{"AXDescription"};
inline constexpr Name position{"AXPosition"};
inline constexpr Name size{"AXSize"};
inline constexpr Name frame{"AXFrame"};
inline constexpr Name children{"AXChildren"};
inline constexpr Name parent{"AXParent"};
inline constexpr Name windows{"AXWindows"};
inline constexpr Name mainWindow{"AXMainWindow"};
inline constexpr Name focusedWindow{"AXFocusedWindow"};
inline constexpr Name focusedUIElement{"AXFocusedUIElement"};
inline constexpr Name minimized{"AXMinimized"};
inline constexpr Name focused{"AXFocused"};
inline constexpr Name enabled{"AXEnabled"};
inline constexpr Name selected{"AXSelected"};
inline constexpr Name selectedText{"AXSelectedText"};
inline constexpr Name selectedTextRange{"AXSelectedTextRange"};
inline constexpr Name selectedTextMarkerRange{"AXSelectedTextMarkerRange"};
inline constexpr Name markedTextRange{"AXMarkedTextRange"};
inline constexpr Name domIdentifier{"AXDOMIdentifier"};
inline constexpr Name domClassList{"AXDOMClassList"};
inline constexpr Name enhancedUserInterface{"AXEnhancedUserInterface"};
} // namespace attr

// Attributes read with a parameter.
namespace param {
inline constexpr Name boundsForTextMarkerRange{"AXBoundsForTextMarkerRange"};
} // namespace param

namespace role {
inline constexpr Name application{"AXApplication"};
inline constexpr Name window{"AXWindow"};
inline constexpr Name group{"AXGroup"};
inline constexpr Name table{"AXTable"};
inline constexpr Name row{"AXRow"};
inline constexpr Name cell{"AXCell"};
inline constexpr Name image{"AXImage"};
inline constexpr Name staticText{"AXStaticText"};
inline constexpr Name textArea{"AXTextArea"};
inline constexpr Name textField{"AXTextField"};
inline constexpr Name button{"AXButton"};
inline constexpr Name checkBox{"AXCheckBox"};
inline constexpr Name splitter{"AXSplitter"};
inline constexpr Name scrollArea{"AXScrollArea"};
inline constexpr Name list{"AXList"};
inline constexpr Name webArea{"AXWebArea"};
inline constexpr Name link{"AXLink"};
inline constexpr Name heading{"AXHeading"};
inline constexpr Name menu{"AXMenu"};
inline constexpr Name menuItem{"AXMenuItem"};
} // namespace role

namespace subrole {
inline constexpr Name standardWindow{"AXStandardWindow"};
inline constexpr Name textAttachment{"AXTextAttachment"};
} // namespace subrole

namespace notification {
inline constexpr Name created{"AXCreated"};
inline constexpr Name valueChanged{"AXValueChanged"};
inline constexpr Name layoutChanged{"AXLayoutChanged"};
inline constexpr Name uiElementDestroyed{"AXUIElementDestroyed"};
inline constexpr Name windowCreated{"AXWindowCreated"};
inline constexpr Name titleChanged{"AXTitleChanged"};
inline constexpr Name focusedWindowChanged{"AXFocusedWindowChanged"};
inline constexpr Name windowMiniaturized{"AXWindowMiniaturized"};
inline constexpr Name windowDeminiaturized{"AXWindowDeminiaturized"};
inline constexpr Name windowMoved{"AXWindowMoved"};
inline constexpr Name windowResized{"AXWindowResized"};
} // namespace notification

} // namespace wexora::ax

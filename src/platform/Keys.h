#pragma once

#include <QtCore/QKeyCombination>

namespace wexora {

// The command key (⌘) of the combinations the product names (⌘A, ⌘V, ⌘⇧H, ⌥⌘J). Qt itself reads ⌘
// as ControlModifier, so shortcuts mean the same on every desktop; here the key in its place is Ctrl.
// This is the one place ⌘ becomes a key of this desktop; ⌥ is Qt's AltModifier as it stands.
inline constexpr Qt::KeyboardModifier kCommandModifier = Qt::ControlModifier;

} // namespace wexora

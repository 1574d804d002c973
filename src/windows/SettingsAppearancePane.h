#pragma once

class QWidget;

namespace wexora {

class SettingsView;

// "外观": the colour appearance of the application's windows.
QWidget* buildAppearancePane(SettingsView& view);
// "外观 · Wexora形象": the pet's figure, the floating pet switch, reduced motion.
QWidget* buildPetPane(SettingsView& view);

} // namespace wexora

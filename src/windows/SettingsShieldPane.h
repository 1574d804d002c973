#pragma once

class QWidget;

namespace wexora {

class SettingsView;

// "护罩强度": the default level for newly protected chats, auto-fold, tone tags, main points and the way to the
// protected chats.
QWidget* buildShieldStrengthPane(SettingsView& view);

} // namespace wexora

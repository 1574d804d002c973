#pragma once

#include "engine/CounterStyle.h"

#include <QtCore/QString>

class QWidget;

namespace wexora {

class SettingsView;

// "回复与回击": the cool check before sending, the counter style the panel starts with, the undo time.
QWidget* buildReplyPane(SettingsView& view);

// The cool check's subtitle, by whether the engine's service judges every message (the model) or not.
QString coolCheckSubtitle(bool judgesAllMessages);
// The stored counter style as the row names it.
QString counterStyleTitle(CounterStyle style);

} // namespace wexora

#pragma once

namespace wexora {

// Widgets and fonts need an application object; the benchmark program makes one on first use, offscreen
// unless QT_QPA_PLATFORM says otherwise, and keeps it for the rest of the run.
void ensureGuiApplication();

} // namespace wexora

#pragma once

namespace wexora {

// Lowers the calling thread's scheduling priority for the rest of its life (ten steps of niceness, at most to the
// lowest): for a thread of its own that does work nobody is waiting for at that moment (writing the preferences,
// decoding a stored list at start), so on a machine with two cores the interface thread keeps its share. Never on
// a shared (pool) thread: an ordinary user cannot raise a priority again. Failure changes nothing.
void lowerCurrentThreadPriority();

} // namespace wexora

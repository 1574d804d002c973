#pragma once

namespace wexora {

// Tells whether the user is composing through an input method (pinyin typed, not yet committed). Return
// during a composition commits it and sends nothing, so it is never a send. The input methods cannot be
// asked for their state: a watcher follows what they announce from the moment it starts, and anything it has
// not seen counts as not composing. Only a flag is kept, never the text being composed.
class InputMethodWatcher {
public:
    virtual ~InputMethodWatcher() = default;
    // Subscribes to the input methods (main thread); a second call does nothing.
    virtual void start() = 0;
    // The focused input context shows a composition now. Any thread.
    virtual bool isComposing() const = 0;
};

} // namespace wexora

#pragma once

#include <QtCore/QKeyCombination>

#include <functional>
#include <memory>

namespace wexora {

class EventLog;
class HotKeys;

// The system-wide key that brings the workspace up on the moment page: ⌘⇧H, on this desktop Ctrl+Shift+H.
// Registered once; a later register only swaps what the key runs. A refused registration is logged and the
// application goes on without the key (register may be called again). Main thread only.
class AgencyHotkey {
public:
    static QKeyCombination combination();

    AgencyHotkey(HotKeys* hotKeys, EventLog* log);
    ~AgencyHotkey();
    AgencyHotkey(const AgencyHotkey&) = delete;
    AgencyHotkey& operator=(const AgencyHotkey&) = delete;

    void registerHotKey(std::function<void()> onFire);
    bool isRegistered() const { return m_registered; }
    // What a key press does: runs the current function, when there is one at that moment.
    void fire() const;

private:
    HotKeys* m_hotKeys;
    EventLog* m_log;
    // Shared with the registered press handler, so a press after this object is gone does nothing.
    std::shared_ptr<std::function<void()>> m_onFire;
    bool m_registered = false;
};

} // namespace wexora

#pragma once

#include "design/Skin.h"
#include "engine/SoftenLevel.h"
#include "overlay/NativePetStatus.h"
#include "overlay/NativeShieldLayout.h"
#include "overlay/NativeShieldState.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace wexora {

// What one chat client's overlay shows, for its cards, its rant entry and the desktop pet, and the closures
// through which they report what the user does. The controller writes the fields; each setter publishes
// only a value that differs from the current one, so repeated renders wake nobody. Main thread only.
class NativeShieldModel : public QObject {
    Q_OBJECT
public:
    // Each starts as a closure that does nothing; the controller sets them all once.
    struct Callbacks {
        std::function<void(const QString& cardId)> onPeek = [](const QString&) {};
        std::function<void(const QString& revealId)> onFold = [](const QString&) {};
        std::function<void()> onProtect = [] {};
        std::function<void()> onUnprotect = [] {};
        std::function<void()> onPause = [] {};
        std::function<void()> onResume = [] {};
        std::function<void()> onRant = [] {};
        std::function<void()> onOpenApp = [] {};
        std::function<void(SoftenLevel level)> onLevel = [](SoftenLevel) {};
        std::function<void(bool on)> onCoolCheck = [](bool) {};
        std::function<void(bool on)> onPresentationPause = [](bool) {};
        std::function<void(bool on)> onSpeaks = [](bool) {};
        std::function<void()> onManageChats = [] {};
    };

    explicit NativeShieldModel(QObject* parent = nullptr);

    const NativeShieldLayout& layout() const { return m_layout; }
    const Skin& skin() const { return m_skin; }
    NativeShieldState shieldState() const { return m_shieldState; }
    NativePetStatus status() const { return m_status; }
    bool takeover() const { return m_takeover; }
    bool unreadable() const { return m_unreadable; }
    SoftenLevel level() const { return m_level; }
    bool coolCheck() const { return m_coolCheck; }
    const QString& appName() const { return m_appName; }
    bool speaks() const { return m_speaks; }
    const std::optional<QString>& nudge() const { return m_nudge; }
    bool pauseWhilePresenting() const { return m_pauseWhilePresenting; }

    // Two skins are the same skin when their ids are equal.
    void setLayout(const NativeShieldLayout& layout);
    void setSkin(const Skin& skin);
    void setShieldState(NativeShieldState state);
    void setStatus(NativePetStatus status);
    void setTakeover(bool takeover);
    void setUnreadable(bool unreadable);
    void setLevel(SoftenLevel level);
    void setCoolCheck(bool on);
    void setAppName(const QString& name);
    void setSpeaks(bool speaks);
    void setNudge(const std::optional<QString>& nudge);
    void setPauseWhilePresenting(bool on);

    const Callbacks& callbacks() const { return m_callbacks; }
    // A closure left empty keeps doing nothing.
    void setCallbacks(Callbacks callbacks);

    // The views' reports.
    void peek(const QString& cardId) const { m_callbacks.onPeek(cardId); }
    void fold(const QString& revealId) const { m_callbacks.onFold(revealId); }
    void rant() const { m_callbacks.onRant(); }

signals:
    void layoutChanged();
    void skinChanged();
    void shieldStateChanged();
    void statusChanged();
    void takeoverChanged();
    void unreadableChanged();
    void levelChanged();
    void coolCheckChanged();
    void appNameChanged();
    void speaksChanged();
    void nudgeChanged();
    void pauseWhilePresentingChanged();

private:
    NativeShieldLayout m_layout = NativeShieldLayout::empty();
    Skin m_skin = Skin::glassLight();
    NativeShieldState m_shieldState = NativeShieldState::hidden;
    NativePetStatus m_status = NativePetStatus::idle;
    bool m_takeover = false;
    bool m_unreadable = false;
    SoftenLevel m_level = SoftenLevel::mid;
    bool m_coolCheck = true;
    QString m_appName;
    bool m_speaks = true;
    std::optional<QString> m_nudge;
    bool m_pauseWhilePresenting = false;
    Callbacks m_callbacks;
};

} // namespace wexora

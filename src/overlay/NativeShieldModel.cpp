#include "overlay/NativeShieldModel.h"

namespace wexora {

namespace {
// Writes a value that differs and tells whether it did.
template <typename T>
bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

template <typename F>
void replace(F& field, F&& value)
{
    if (value)
        field = std::move(value);
}
} // namespace

NativeShieldModel::NativeShieldModel(QObject* parent) : QObject(parent) {}

void NativeShieldModel::setLayout(const NativeShieldLayout& layout)
{
    if (assign(m_layout, layout))
        emit layoutChanged();
}

void NativeShieldModel::setSkin(const Skin& skin)
{
    if (m_skin.id == skin.id)
        return;
    m_skin = skin;
    emit skinChanged();
}

void NativeShieldModel::setShieldState(NativeShieldState state)
{
    if (assign(m_shieldState, state))
        emit shieldStateChanged();
}

void NativeShieldModel::setStatus(NativePetStatus status)
{
    if (assign(m_status, status))
        emit statusChanged();
}

void NativeShieldModel::setTakeover(bool takeover)
{
    if (assign(m_takeover, takeover))
        emit takeoverChanged();
}

void NativeShieldModel::setUnreadable(bool unreadable)
{
    if (assign(m_unreadable, unreadable))
        emit unreadableChanged();
}

void NativeShieldModel::setLevel(SoftenLevel level)
{
    if (assign(m_level, level))
        emit levelChanged();
}

void NativeShieldModel::setCoolCheck(bool on)
{
    if (assign(m_coolCheck, on))
        emit coolCheckChanged();
}

void NativeShieldModel::setAppName(const QString& name)
{
    if (assign(m_appName, name))
        emit appNameChanged();
}

void NativeShieldModel::setSpeaks(bool speaks)
{
    if (assign(m_speaks, speaks))
        emit speaksChanged();
}

void NativeShieldModel::setNudge(const std::optional<QString>& nudge)
{
    if (assign(m_nudge, nudge))
        emit nudgeChanged();
}

void NativeShieldModel::setPauseWhilePresenting(bool on)
{
    if (assign(m_pauseWhilePresenting, on))
        emit pauseWhilePresentingChanged();
}

void NativeShieldModel::setCallbacks(Callbacks callbacks)
{
    replace(m_callbacks.onPeek, std::move(callbacks.onPeek));
    replace(m_callbacks.onFold, std::move(callbacks.onFold));
    replace(m_callbacks.onProtect, std::move(callbacks.onProtect));
    replace(m_callbacks.onUnprotect, std::move(callbacks.onUnprotect));
    replace(m_callbacks.onPause, std::move(callbacks.onPause));
    replace(m_callbacks.onResume, std::move(callbacks.onResume));
    replace(m_callbacks.onRant, std::move(callbacks.onRant));
    replace(m_callbacks.onOpenApp, std::move(callbacks.onOpenApp));
    replace(m_callbacks.onLevel, std::move(callbacks.onLevel));
    replace(m_callbacks.onCoolCheck, std::move(callbacks.onCoolCheck));
    replace(m_callbacks.onPresentationPause, std::move(callbacks.onPresentationPause));
    replace(m_callbacks.onSpeaks, std::move(callbacks.onSpeaks));
    replace(m_callbacks.onManageChats, std::move(callbacks.onManageChats));
}

} // namespace wexora

#include "sendguard/NativeCoolCheckModel.h"

namespace wexora {

NativeCoolCheckModel::NativeCoolCheckModel(QObject* parent) : QObject(parent) {}

void NativeCoolCheckModel::setState(const State& state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit changed();
}

void NativeCoolCheckModel::setSkin(const Skin& skin)
{
    // Two skins are the same skin when their ids agree.
    if (m_skin.id == skin.id)
        return;
    m_skin = skin;
    emit changed();
}

void NativeCoolCheckModel::setThinking(bool thinking)
{
    if (m_thinking == thinking)
        return;
    m_thinking = thinking;
    emit changed();
}

void NativeCoolCheckModel::setReviewNote(const std::optional<QString>& note)
{
    if (m_reviewNote == note)
        return;
    m_reviewNote = note;
    emit changed();
}

} // namespace wexora

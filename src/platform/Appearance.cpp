#include "platform/Appearance.h"

namespace wexora {

ScriptedAppearance::ScriptedAppearance(ColorScheme scheme, bool reduceMotion, QObject* parent)
    : Appearance(parent), m_scheme(scheme), m_reduceMotion(reduceMotion)
{}

void ScriptedAppearance::setColorScheme(ColorScheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    emit colorSchemeChanged(scheme);
}

void ScriptedAppearance::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    emit reduceMotionChanged(reduce);
}

} // namespace wexora

#include "design/AgencyThemed.h"

#include "design/NativePalette.h"

namespace wexora {

AgencyThemed::AgencyThemed(AgencyAppearance appearance, QWidget* content, QWidget* parent)
    : DesignScope(parent), m_appearance(appearance)
{
    connect(this, &DesignScope::environmentChanged, this, &AgencyThemed::applyNativePalette);
    refresh();
    applyNativePalette();
    if (content)
        setContent(content);
}

void AgencyThemed::setAppearance(AgencyAppearance appearance)
{
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    refresh();
}

void AgencyThemed::adjust(DesignEnvironment& environment) const
{
    // The scheme around this container is the "system" scheme a system choice follows.
    const ColorScheme scheme = resolvedScheme(m_appearance, environment.colorScheme);
    environment.palette = AgencyPalette::forScheme(scheme);
    environment.agencyDesign = true;
    environment.colorScheme = environment.palette.isDark ? ColorScheme::dark : ColorScheme::light;
}

void AgencyThemed::applyNativePalette()
{
    setPalette(nativePalette(environment().palette));
}

} // namespace wexora

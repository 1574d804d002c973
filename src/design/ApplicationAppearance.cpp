#include "design/ApplicationAppearance.h"

#include "design/AgencyAppearanceSource.h"
#include "design/DesignScope.h"
#include "design/NativePalette.h"
#include "platform/Appearance.h"

#include <QtWidgets/QApplication>

namespace wexora {

ApplicationAppearance::ApplicationAppearance(AgencyAppearanceSource* choice, Appearance* desktop, QObject* parent)
    : QObject(parent), m_choice(choice), m_desktop(desktop), m_before(QApplication::palette())
{
    DesignScope::setDesktopAppearance(desktop);
    if (choice)
        connect(choice, &AgencyAppearanceSource::appearanceChanged, this, &ApplicationAppearance::apply);
    if (desktop)
        connect(desktop, &Appearance::colorSchemeChanged, this, &ApplicationAppearance::apply);
    apply();
}

ApplicationAppearance::~ApplicationAppearance()
{
    if (DesignScope::desktopAppearance() == m_desktop)
        DesignScope::setDesktopAppearance(nullptr);
    QApplication::setPalette(m_before);
}

AgencyPalette ApplicationAppearance::palette() const
{
    const AgencyAppearance choice = m_choice ? m_choice->appearance() : AgencyAppearance::system;
    const ColorScheme desktop = m_desktop ? m_desktop->colorScheme() : ColorScheme::light;
    return AgencyPalette::forScheme(resolvedScheme(choice, desktop));
}

void ApplicationAppearance::apply()
{
    QApplication::setPalette(nativePalette(palette()));
}

} // namespace wexora

#include "design/AgencyWindowChrome.h"

#include "design/AgencyAppearanceSource.h"

namespace wexora {

AgencyWindowChrome::AgencyWindowChrome(AgencyAppearanceSource* source, QWidget* content, QWidget* parent)
    : AgencyThemed(source ? source->appearance() : AgencyAppearance::system, content, parent), m_source(source)
{
    if (source)
        connect(source, &AgencyAppearanceSource::appearanceChanged, this, &AgencyThemed::setAppearance);
}

} // namespace wexora

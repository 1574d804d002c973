#pragma once

#include "design/AgencyAppearance.h"
#include "design/DesignScope.h"

namespace wexora {

// Draws its content in the agency look with the palette of an appearance choice: the scheme around it for
// system, else the chosen one. Inside, the colour scheme is the chosen palette's, so native controls in the
// content match it, and the accent is the palette's ink.
class AgencyThemed : public DesignScope {
    Q_OBJECT
public:
    explicit AgencyThemed(AgencyAppearance appearance = AgencyAppearance::system, QWidget* content = nullptr,
                          QWidget* parent = nullptr);

    AgencyAppearance appearance() const { return m_appearance; }
    void setAppearance(AgencyAppearance appearance);

protected:
    void adjust(DesignEnvironment& environment) const override;

private:
    void applyNativePalette();

    AgencyAppearance m_appearance;
};

} // namespace wexora

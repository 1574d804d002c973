#pragma once

#include "design/AgencyAppearance.h"
#include "design/AgencyPalette.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QPalette>

namespace wexora {

class AgencyAppearanceSource;
class Appearance;

// The whole application's appearance: the user's choice resolved against the desktop's scheme, both
// followed. Qt's own windows (message boxes, file dialogs, the menu bar and its menus, the About box) draw
// with the application's palette, which is set from it; the design scopes outside every other scope take the
// desktop's scheme, so "system" means the desktop's. Made once by the application; its end gives both back.
class ApplicationAppearance final : public QObject {
    Q_OBJECT
public:
    ApplicationAppearance(AgencyAppearanceSource* choice, Appearance* desktop, QObject* parent = nullptr);
    ~ApplicationAppearance() override;

    // The palette everything draws with now.
    AgencyPalette palette() const;

private:
    void apply();

    QPointer<AgencyAppearanceSource> m_choice;
    QPointer<Appearance> m_desktop;
    QPalette m_before;
};

} // namespace wexora

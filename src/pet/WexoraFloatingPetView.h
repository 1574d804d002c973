#pragma once

#include "pet/WexoraPetPose.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace wexora {

class Appearance;
class AgencyThemed;
class Preferences;
class WexoraPetArtworkView;
class WexoraPetMenu;
class WexoraPetPanelModel;

// The floating pet panel's whole content, 268 × 390: the animated pet at the pet rect and, while the menu is
// open, the menu card at the menu rect, both of the model's current placement. Drawn in the stored app
// appearance. The overrides serve still renderings.
class WexoraFloatingPetView : public QWidget {
    Q_OBJECT
public:
    struct Overrides {
        std::optional<QDateTime> previewDate;
        std::optional<WexoraPetPose> previewPose;
        std::optional<bool> reduceMotion;
    };

    // `preferences` gives the stored appearance choice (none: follow the desktop); `appearance` the desktop's
    // scheme and reduce-motion setting.
    WexoraFloatingPetView(WexoraPetPanelModel& model, std::function<QDateTime()> now,
                          const Preferences* preferences = nullptr, Appearance* appearance = nullptr,
                          Overrides overrides = {}, QWidget* parent = nullptr);

    WexoraPetArtworkView* artwork() const { return m_artwork; }
    WexoraPetMenu* menu() const { return m_menu; }
    AgencyThemed* themed() const { return m_themed; }
    // Lays the pet and the menu out for the model's state.
    void sync();

private:
    QPointer<WexoraPetPanelModel> m_model;
    std::function<QDateTime()> m_now;
    const Preferences* m_preferences = nullptr;
    Overrides m_overrides;
    AgencyThemed* m_themed = nullptr;
    QWidget* m_stack = nullptr;
    WexoraPetArtworkView* m_artwork = nullptr;
    QPointer<WexoraPetMenu> m_menu;
};

} // namespace wexora

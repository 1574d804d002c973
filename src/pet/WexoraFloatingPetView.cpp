#include "pet/WexoraFloatingPetView.h"

#include "design/AgencyThemed.h"
#include "design/DesignScope.h"
#include "pet/WexoraPetBustView.h"
#include "pet/WexoraPetMenu.h"
#include "pet/WexoraPetPanelModel.h"
#include "pet/WexoraPetPlacement.h"

#include <QtWidgets/QGraphicsDropShadowEffect>

namespace wexora {

WexoraFloatingPetView::WexoraFloatingPetView(WexoraPetPanelModel& model, std::function<QDateTime()> now,
                                             const Preferences* preferences, Appearance* appearance,
                                             Overrides overrides, QWidget* parent)
    : QWidget(parent), m_model(&model), m_now(std::move(now)), m_preferences(preferences), m_overrides(overrides)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(int(petgeometry::kPanelWidth), int(petgeometry::kPanelHeight));
    m_stack = new QWidget;
    m_stack->setAttribute(Qt::WA_TranslucentBackground);
    m_themed =
        new AgencyThemed(preferences ? storedAgencyAppearance(*preferences) : AgencyAppearance::system, m_stack, this);
    m_themed->setGeometry(rect());
    if (appearance)
        m_themed->followAppearance(appearance);
    if (overrides.reduceMotion)
        m_themed->setReduceMotion(*overrides.reduceMotion);

    auto source = [this](const QDateTime& time) {
        TimelineArtwork art;
        if (!m_model)
            return art;
        art.time = m_overrides.previewDate.value_or(time);
        art.pose = m_overrides.previewPose.value_or(m_model->pose());
        art.previousPose = m_overrides.previewPose ? std::nullopt : m_model->previousPose();
        art.poseStartedAt = m_model->poseStartedAt();
        art.transitionStartedAt = m_model->transitionStartedAt();
        art.reduceMotion = DesignScope::environmentOf(m_artwork).reduceMotion;
        return art;
    };
    m_artwork = new WexoraPetArtworkView(source, m_now, 128, nullptr, m_stack);
    // Before anything that may have the accessible element made: it is made once, by the factory the press installs.
    m_artwork->setAccessiblePress([this] {
        if (m_model)
            m_model->petTapped(m_now());
    });
    m_artwork->setToolTip(QStringLiteral("打开Wexora会话面板"));
    m_artwork->setAccessibleName(QStringLiteral("Wexora桌宠"));
    m_artwork->setAccessibleDescription(QStringLiteral("点击打开这个会话的面板，拖动可以换位置"));

    connect(&model, &WexoraPetPanelModel::changed, this, &WexoraFloatingPetView::sync);
    sync();
}

void WexoraFloatingPetView::sync()
{
    if (!m_model)
        return;
    // The stored choice is read again on every rebuild, so a change in the settings shows without a restart.
    if (m_preferences)
        m_themed->setAppearance(storedAgencyAppearance(*m_preferences));
    const auto placement = m_model->menuPlacement();
    m_artwork->move(petgeometry::petRect(placement).topLeft().toPoint());
    if (m_model->menuOpen() && !m_menu) {
        // Each opening builds the menu afresh, sized before it is shown.
        m_menu = new WexoraPetMenu(*m_model, m_now, m_stack);
        m_menu->setGeometry(petgeometry::menuRect(placement).toRect());
        auto* shadow = new QGraphicsDropShadowEffect(m_menu);
        shadow->setColor(QColor(0, 0, 0, int(0.22 * 255)));
        shadow->setBlurRadius(24);
        shadow->setOffset(0, 4);
        m_menu->setGraphicsEffect(shadow);
        m_menu->show();
    } else if (!m_model->menuOpen() && m_menu) {
        m_menu->hide();
        m_menu->deleteLater();
        m_menu = nullptr;
    }
    if (m_menu)
        m_menu->setGeometry(petgeometry::menuRect(placement).toRect());
    m_artwork->tick();
}

} // namespace wexora

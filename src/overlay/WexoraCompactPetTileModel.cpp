#include "overlay/WexoraCompactPetTileModel.h"

#include <algorithm>

namespace wexora {

WexoraCompactPetTileModel::WexoraCompactPetTileModel(NativePetStatus status, QString appName, Skin skin,
                                                     std::function<void()> onExpand, QObject* parent)
    : QObject(parent),
      onExpand(std::move(onExpand)),
      m_status(status),
      m_appName(std::move(appName)),
      m_skin(std::move(skin))
{}

void WexoraCompactPetTileModel::update(NativePetStatus status, const QString& appName, const Skin& skin)
{
    if (m_status != status) {
        m_status = status;
        emit statusChanged(status);
    }
    if (m_appName != appName) {
        m_appName = appName;
        emit appNameChanged(appName);
    }
    if (m_skin.id != skin.id) {
        m_skin = skin;
        emit skinChanged();
    }
}

QRectF compactPetTileFrame(const QRectF& frame)
{
    if (frame.isNull() || frame.isEmpty())
        return {};
    const double width = std::min(std::max(frame.width() - 20, 0.0), 176.0);
    const double height = std::min(std::max(frame.height() - 20, 0.0), 46.0);
    return {frame.right() - width - 10, frame.bottom() - height - 10, width, height};
}

} // namespace wexora

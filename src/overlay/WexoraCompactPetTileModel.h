#pragma once

#include "design/Skin.h"
#include "overlay/NativePetStatus.h"

#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <functional>

namespace wexora {

// The compact pet tile beside a chat window: its status, the client's name and the skin. Each field is
// published (its changed signal emitted) only when it really changes; skins count as equal by id.
class WexoraCompactPetTileModel : public QObject {
    Q_OBJECT
public:
    explicit WexoraCompactPetTileModel(
        NativePetStatus status = NativePetStatus::idle, QString appName = {}, Skin skin = Skin::glassLight(),
        std::function<void()> onExpand = [] {}, QObject* parent = nullptr);

    NativePetStatus status() const { return m_status; }
    const QString& appName() const { return m_appName; }
    const Skin& skin() const { return m_skin; }

    // The tile's expand button; replaced by the owner right after creation.
    std::function<void()> onExpand;

    void update(NativePetStatus status, const QString& appName, const Skin& skin);

signals:
    void statusChanged(wexora::NativePetStatus status);
    void appNameChanged(const QString& appName);
    void skinChanged();

private:
    NativePetStatus m_status;
    QString m_appName;
    Skin m_skin;
};

// The tile's frame for a message-area frame in screen coordinates (origin at the bottom left): the top right
// corner, 10 points in, at most 176 × 46 and shrunk with a smaller area; the zero rectangle for a null or
// empty frame.
QRectF compactPetTileFrame(const QRectF& frame);

} // namespace wexora

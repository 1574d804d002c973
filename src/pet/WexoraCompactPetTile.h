#pragma once

#include "design/Symbol.h"
#include "overlay/NativePetStatus.h"
#include "overlay/NativeShieldController.h"
#include "pet/WexoraPetPose.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>

namespace wexora {

class Appearance;
class Clock;
class DesignScope;
class WexoraCompactPetTileModel;
class WexoraPetArtworkView;

// What the tile shows for a status: its text, symbol and the pet's pose.
struct WexoraCompactPetTileStatus {
    QString text;
    Symbol symbol;
    WexoraPetPose pose;
    static WexoraCompactPetTileStatus forStatus(NativePetStatus status);
};

// The tile itself, 176 × 46: the small animated pet, "Wexora" over the status line, and a chevron. The whole
// tile is one button whose click expands the floating pet.
class WexoraCompactPetTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 176;
    static constexpr int kHeight = 46;

    WexoraCompactPetTile(std::function<QDateTime()> now, QWidget* parent = nullptr);
    void setStatus(NativePetStatus status, const QString& appName);
    NativePetStatus status() const { return m_status; }
    WexoraPetArtworkView* artwork() const { return m_artwork; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NativePetStatus m_status = NativePetStatus::idle;
    QString m_appName;
    WexoraPetArtworkView* m_artwork = nullptr;
};

// The tile's window beside a chat window: non-activating, unmanaged, taking clicks over its whole area. Its
// look follows the desktop's scheme, not the app's own appearance choice.
class WexoraCompactPetTilePanel : public QWidget {
    Q_OBJECT
public:
    WexoraCompactPetTilePanel(WexoraCompactPetTileModel& model, Appearance* appearance, std::function<QDateTime()> now,
                              QWidget* parent = nullptr);
    WexoraCompactPetTile* tile() const { return m_tile; }
    DesignScope* host() const { return m_host; }

private:
    void sync();

    QPointer<WexoraCompactPetTileModel> m_model;
    QPointer<Appearance> m_appearance;
    DesignScope* m_host = nullptr;
    WexoraCompactPetTile* m_tile = nullptr;
};

// The factory the native controllers build their tile panels with.
CompactPetTilePanelFactory makeCompactPetTilePanelFactory(Appearance* appearance, const Clock& clock);

} // namespace wexora

#pragma once

#include "base/ChatSource.h"
#include "design/Skin.h"
#include "engine/SoftenLevel.h"
#include "overlay/NativePetStatus.h"
#include "overlay/WexoraFloatingPetContext.h"
#include "overlay/WexoraPetActions.h"
#include "pet/WexoraPetPlacement.h"
#include "pet/WexoraPetPose.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QTimer>

#include <optional>

namespace wexora {

class Clock;
class WexoraPetAnimationCatalog;

// Which pet form is shown: the floating pet, or the compact tiles beside the chat windows.
struct WexoraPetDisplayState {
    bool floatingPetVisible = false;
    bool compactPetVisible = false;
    bool operator==(const WexoraPetDisplayState&) const = default;
};

struct WexoraPetStatePresentation {
    WexoraPetPose pose = WexoraPetPose::idle;
    QString bubble;

    // The pose and line for a chat's shield state.
    static WexoraPetStatePresentation forShieldState(bool isGloballyPaused, bool isProtected, bool isPresentationPaused,
                                                     NativePetStatus status, const std::optional<QString>& nudge,
                                                     bool isProcessing);
};

enum class WexoraProtectionConfirmation { protect, remove };

// The state behind the floating pet: a copy of the chat in front, the pose it shows (and the one it leaves),
// the menu, the pending confirmation and the actions behind the menu. `changed` is emitted once per operation
// that changed anything, so views repaint only on real changes. Timed poses expire through single-shot timers;
// their steps are public so tests drive them with the clock. Main thread only.
class WexoraPetPanelModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kGreetingMs = 3200;
    static constexpr int kSuccessMs = 2300;

    explicit WexoraPetPanelModel(const Clock& clock, const WexoraPetAnimationCatalog* catalog = nullptr,
                                 QObject* parent = nullptr);

    // Published fields.
    const QString& appName() const { return m_appName; }
    const Skin& skin() const { return m_skin; }
    NativePetStatus status() const { return m_status; }
    bool isProtected() const { return m_isProtected; }
    bool isGloballyPaused() const { return m_isGloballyPaused; }
    bool isPresentationPaused() const { return m_isPresentationPaused; }
    bool isProcessing() const { return m_isProcessing; }
    SoftenLevel level() const { return m_level; }
    bool coolCheck() const { return m_coolCheck; }
    bool canRant() const { return m_canRant; }
    bool speaks() const { return m_speaks; }
    const std::optional<QString>& nudge() const { return m_nudge; }
    WexoraPetPose pose() const { return m_pose; }
    std::optional<WexoraPetPose> previousPose() const { return m_previousPose; }
    const QDateTime& poseStartedAt() const { return m_poseStartedAt; }
    const QDateTime& transitionStartedAt() const { return m_transitionStartedAt; }
    const std::optional<QString>& bubble() const { return m_bubble; }
    bool menuOpen() const { return m_menuOpen; }
    void setMenuOpen(bool open);
    WexoraFloatingPetMenuPlacement menuPlacement() const { return m_menuPlacement; }
    void setMenuPlacement(WexoraFloatingPetMenuPlacement placement);
    std::optional<WexoraProtectionConfirmation> protectionConfirmation() const { return m_protectionConfirmation; }
    void setProtectionConfirmation(std::optional<WexoraProtectionConfirmation> confirmation);
    bool pauseConfirmationVisible() const { return m_pauseConfirmationVisible; }
    bool presentationConfirmationVisible() const { return m_presentationConfirmationVisible; }
    const std::optional<QString>& sessionKey() const { return m_sessionKey; }
    std::optional<ChatSource> source() const { return m_source; }
    bool hasContext() const { return m_hasContext; }
    // Why the shield does not run at all (the coordinator's blocked reason), or none while it may run. No chat
    // reaches the pet then, so the menu's title line says why instead, and the pet sleeps.
    const std::optional<QString>& blockedReason() const { return m_blockedReason; }
    void setBlockedReason(const std::optional<QString>& reason);

    // The composition root's four actions, laid over every chat's.
    WexoraPetActions persistentActions;
    void applyPersistentActions();
    // The actions in force.
    const WexoraPetActions& actions() const { return m_actions; }

    void apply(const std::optional<WexoraFloatingPetContext>& context, const QDateTime& now);
    // Opens the menu and plays the happy pose for its length.
    void petTapped(const QDateTime& now);
    // Closes the menu for a click (panel coordinates) outside the pet and the open menu.
    void handleOutsideClick(QPointF point);
    static QList<QRectF> interactiveRects(bool menuOpen, bool menuAbovePet);
    QList<QRectF> interactiveRects() const;

    void requestProtection(bool protect);
    void confirmProtection(const QDateTime& now);
    void resetConfirmations();
    void selectLevel(SoftenLevel level);

    std::optional<QString> statusText() const;
    QString statusCaption() const;
    bool showsOpenApp() const;

    // The pending timed presentation and transient pose, and their expiry steps (their timers call them).
    std::optional<WexoraPetStatePresentation> timedPresentation() const { return m_timedPresentation; }
    std::optional<WexoraPetPose> transientPose() const { return m_transientPose; }
    const QTimer& timedTimer() const { return m_timedTimer; }
    const QTimer& transientTimer() const { return m_transientTimer; }
    void expireTimedPresentation();
    void expireTransientPose();

signals:
    void changed();
    void menuOpenChanged(bool open);

private:
    WexoraPetActions mergedActions(WexoraPetActions actions) const;
    void showTimedPresentation(WexoraPetPose pose, const QString& bubble, const QDateTime& now, int durationMs);
    void clearTimedPresentation();
    void showTransientPose(WexoraPetPose pose, const QDateTime& now, int durationMs);
    void clearTransientPose();
    void updatePresentation(const QDateTime& now);
    void applyPresentation(WexoraPetPose pose, const QString& bubble, const QDateTime& now);
    template <typename T>
    void write(T& field, const T& value);
    void publish();

    const Clock& m_clock;
    const WexoraPetAnimationCatalog& m_catalog;

    QString m_appName;
    Skin m_skin;
    NativePetStatus m_status = NativePetStatus::idle;
    bool m_isProtected = false;
    bool m_isGloballyPaused = false;
    bool m_isPresentationPaused = false;
    bool m_isProcessing = false;
    SoftenLevel m_level = SoftenLevel::mid;
    bool m_coolCheck = true;
    bool m_canRant = true;
    bool m_speaks = true;
    std::optional<QString> m_nudge;
    WexoraPetPose m_pose = WexoraPetPose::sleepy;
    std::optional<WexoraPetPose> m_previousPose;
    QDateTime m_poseStartedAt;
    QDateTime m_transitionStartedAt;
    std::optional<QString> m_bubble = QStringLiteral("还没罩这个会话");
    bool m_menuOpen = false;
    WexoraFloatingPetMenuPlacement m_menuPlacement = WexoraFloatingPetMenuPlacement::belowPet;
    std::optional<WexoraProtectionConfirmation> m_protectionConfirmation;
    bool m_pauseConfirmationVisible = false;
    bool m_presentationConfirmationVisible = false;
    std::optional<QString> m_sessionKey;
    std::optional<ChatSource> m_source;
    bool m_hasContext = false;
    std::optional<QString> m_blockedReason;

    bool m_hasPersistentActions = false;
    WexoraPetActions m_actions;
    int m_lastSuccessRevision = 0;
    std::optional<WexoraPetStatePresentation> m_timedPresentation;
    std::optional<QDateTime> m_timedUntil;
    QTimer m_timedTimer;
    std::optional<WexoraPetPose> m_transientPose;
    std::optional<QDateTime> m_transientPoseUntil;
    QTimer m_transientTimer;

    bool m_dirty = false;
    int m_batch = 0;
};

} // namespace wexora

#include "pet/WexoraPetPanelModel.h"

#include "pet/WexoraPetAnimationCatalog.h"
#include "platform/Clock.h"

namespace wexora {

namespace {

const QString kPetModelGreeting = QStringLiteral("嘿，我在这");
const QString kPetModelSuccess = QStringLiteral("搞定了");
const QString kPetModelGuarding = QStringLiteral("罩着这个会话");
const QString kPetModelPaused = QStringLiteral("暂停防护中");
const QString kPetModelNotGuarded = QStringLiteral("还没罩这个会话");
// The same words the settings' shield section puts above the reason.
const QString kPetModelShieldOff = QStringLiteral("护罩未开启");

bool petModelHasText(const std::optional<QString>& text)
{
    return text.has_value() && !text->isEmpty();
}

// Emits `changed` once when the outermost operation ends, if anything changed.
class PetModelBatch {
public:
    PetModelBatch(int& depth, std::function<void()> end) : m_depth(depth), m_end(std::move(end)) { ++m_depth; }
    ~PetModelBatch()
    {
        if (--m_depth == 0)
            m_end();
    }
    PetModelBatch(const PetModelBatch&) = delete;
    PetModelBatch& operator=(const PetModelBatch&) = delete;

private:
    int& m_depth;
    std::function<void()> m_end;
};

} // namespace

WexoraPetStatePresentation WexoraPetStatePresentation::forShieldState(bool isGloballyPaused, bool isProtected,
                                                                      bool isPresentationPaused, NativePetStatus status,
                                                                      const std::optional<QString>& nudge,
                                                                      bool isProcessing)
{
    if (isGloballyPaused)
        return {WexoraPetPose::sleepy, kPetModelPaused};
    if (!isProtected)
        return {WexoraPetPose::sleepy, kPetModelNotGuarded};
    if (isPresentationPaused)
        return {WexoraPetPose::sleepy, kPetModelPaused};
    if (status == NativePetStatus::thorn || petModelHasText(nudge))
        return {WexoraPetPose::protect, kPetModelGuarding};
    if (isProcessing)
        return {WexoraPetPose::thinking, QStringLiteral("处理中")};
    return {WexoraPetPose::idle, kPetModelGuarding};
}

WexoraPetPanelModel::WexoraPetPanelModel(const Clock& clock, const WexoraPetAnimationCatalog* catalog, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_catalog(catalog ? *catalog : WexoraPetAnimationCatalog::shared()),
      m_skin(Skin::glassLight()),
      m_poseStartedAt(clock.now()),
      m_transitionStartedAt(m_poseStartedAt)
{
    m_timedTimer.setSingleShot(true);
    m_transientTimer.setSingleShot(true);
    connect(&m_timedTimer, &QTimer::timeout, this, &WexoraPetPanelModel::expireTimedPresentation);
    connect(&m_transientTimer, &QTimer::timeout, this, &WexoraPetPanelModel::expireTransientPose);
}

template <typename T>
void WexoraPetPanelModel::write(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    m_dirty = true;
}

void WexoraPetPanelModel::publish()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    emit changed();
}

void WexoraPetPanelModel::setMenuOpen(bool open)
{
    if (m_menuOpen == open)
        return;
    PetModelBatch batch(m_batch, [this] { publish(); });
    m_menuOpen = open;
    m_dirty = true;
    emit menuOpenChanged(open);
}

void WexoraPetPanelModel::setMenuPlacement(WexoraFloatingPetMenuPlacement placement)
{
    PetModelBatch batch(m_batch, [this] { publish(); });
    write(m_menuPlacement, placement);
}

void WexoraPetPanelModel::setProtectionConfirmation(std::optional<WexoraProtectionConfirmation> confirmation)
{
    PetModelBatch batch(m_batch, [this] { publish(); });
    write(m_protectionConfirmation, confirmation);
}

WexoraPetActions WexoraPetPanelModel::mergedActions(WexoraPetActions actions) const
{
    if (m_hasPersistentActions) {
        actions.openApp = persistentActions.openApp;
        actions.manageChats = persistentActions.manageChats;
        actions.closePet = persistentActions.closePet;
        actions.setFloatingPetEnabled = persistentActions.setFloatingPetEnabled;
    }
    return actions;
}

void WexoraPetPanelModel::applyPersistentActions()
{
    m_hasPersistentActions = true;
    m_actions = mergedActions(m_actions);
}

void WexoraPetPanelModel::apply(const std::optional<WexoraFloatingPetContext>& context, const QDateTime& now)
{
    PetModelBatch batch(m_batch, [this] { publish(); });
    if (!context) {
        if (!m_hasContext)
            return;
        write(m_hasContext, false);
        // Only the four persistent actions stay in force.
        WexoraPetActions kept;
        kept.openApp = m_actions.openApp;
        kept.manageChats = m_actions.manageChats;
        kept.closePet = m_actions.closePet;
        kept.setFloatingPetEnabled = m_actions.setFloatingPetEnabled;
        m_actions = mergedActions(kept);
        updatePresentation(now);
        return;
    }
    const WexoraFloatingPetContext& c = *context;
    const bool chatChanged = !m_sessionKey || *m_sessionKey != c.sessionKey;
    if (chatChanged) {
        const bool hadContext = m_hasContext;
        setMenuOpen(false);
        resetConfirmations();
        clearTimedPresentation();
        clearTransientPose();
        if (!hadContext)
            showTimedPresentation(WexoraPetPose::happy, kPetModelGreeting, now, kGreetingMs);
    }
    write(m_sessionKey, std::optional<QString>(c.sessionKey));
    write(m_source, c.source);
    write(m_hasContext, true);
    write(m_appName, c.appName);
    if (m_skin.id != c.skin.id || m_skin.background != c.skin.background) {
        m_skin = c.skin;
        m_dirty = true;
    }
    write(m_status, c.status);
    write(m_isProtected, c.isProtected);
    write(m_isGloballyPaused, c.isGloballyPaused);
    write(m_isPresentationPaused, c.isPresentationPaused);
    write(m_isProcessing, c.isProcessing);
    write(m_level, c.level);
    write(m_coolCheck, c.coolCheck);
    write(m_canRant, c.canRant);
    write(m_speaks, c.speaks);
    write(m_nudge, c.nudge);
    m_actions = mergedActions(c.actions);
    if (!chatChanged && m_lastSuccessRevision < c.successRevision)
        showTimedPresentation(WexoraPetPose::happy, kPetModelSuccess, now, kSuccessMs);
    m_lastSuccessRevision = c.successRevision;
    updatePresentation(now);
}

void WexoraPetPanelModel::updatePresentation(const QDateTime& now)
{
    PetModelBatch batch(m_batch, [this] { publish(); });
    WexoraPetStatePresentation candidate;
    if (m_timedPresentation && m_timedUntil && *m_timedUntil > now) {
        candidate = *m_timedPresentation;
    } else {
        m_timedPresentation.reset();
        m_timedUntil.reset();
        if (m_status == NativePetStatus::disconnected || m_blockedReason)
            candidate = {WexoraPetPose::sleepy, kPetModelPaused};
        else
            candidate = WexoraPetStatePresentation::forShieldState(
                m_isGloballyPaused, m_isProtected, m_isPresentationPaused, m_status, m_nudge, m_isProcessing);
        if (candidate.bubble == kPetModelGuarding && petModelHasText(m_nudge)) {
            candidate.bubble = *m_nudge;
            candidate.pose = WexoraPetPose::protect;
        }
    }
    if (m_transientPose && m_transientPoseUntil && *m_transientPoseUntil > now) {
        candidate.pose = *m_transientPose;
    } else {
        m_transientPose.reset();
        m_transientPoseUntil.reset();
    }
    applyPresentation(candidate.pose, candidate.bubble, now);
}

void WexoraPetPanelModel::applyPresentation(WexoraPetPose pose, const QString& bubble, const QDateTime& now)
{
    if (pose != m_pose) {
        m_previousPose = m_pose;
        m_transitionStartedAt = now;
        m_pose = pose;
        m_poseStartedAt = now;
        m_dirty = true;
    }
    write(m_bubble, std::optional<QString>(bubble));
}

void WexoraPetPanelModel::showTimedPresentation(WexoraPetPose pose, const QString& bubble, const QDateTime& now,
                                                int durationMs)
{
    PetModelBatch batch(m_batch, [this] { publish(); });
    m_timedPresentation = WexoraPetStatePresentation{pose, bubble};
    m_timedUntil = now.addMSecs(durationMs);
    // A new one cancels the one before, so a stale expiry can never clear it.
    m_timedTimer.stop();
    applyPresentation(pose, bubble, now);
    m_timedTimer.start(durationMs);
}

void WexoraPetPanelModel::clearTimedPresentation()
{
    m_timedTimer.stop();
    m_timedPresentation.reset();
    m_timedUntil.reset();
}

void WexoraPetPanelModel::expireTimedPresentation()
{
    PetModelBatch batch(m_batch, [this] { publish(); });
    m_timedTimer.stop();
    m_timedPresentation.reset();
    m_timedUntil.reset();
    updatePresentation(m_clock.now());
}

void WexoraPetPanelModel::showTransientPose(WexoraPetPose pose, const QDateTime& now, int durationMs)
{
    PetModelBatch batch(m_batch, [this] { publish(); });
    m_transientPose = pose;
    m_transientPoseUntil = now.addMSecs(durationMs);
    m_transientTimer.stop();
    updatePresentation(now);
    m_transientTimer.start(std::max(durationMs, 0));
}

void WexoraPetPanelModel::clearTransientPose()
{
    m_transientTimer.stop();
    m_transientPose.reset();
    m_transientPoseUntil.reset();
}

void WexoraPetPanelModel::expireTransientPose()
{
    PetModelBatch batch(m_batch, [this] { publish(); });
    m_transientTimer.stop();
    m_transientPose.reset();
    m_transientPoseUntil.reset();
    updatePresentation(m_clock.now());
}

void WexoraPetPanelModel::petTapped(const QDateTime& now)
{
    PetModelBatch batch(m_batch, [this] { publish(); });
    setMenuOpen(true);
    // Without artwork the happy pose lasts 0 ms: the tap only opens the menu.
    showTransientPose(WexoraPetPose::happy, now, m_catalog.lengthMs(WexoraPetPose::happy));
}

QList<QRectF> WexoraPetPanelModel::interactiveRects(bool menuOpen, bool menuAbovePet)
{
    const auto placement =
        menuAbovePet ? WexoraFloatingPetMenuPlacement::abovePet : WexoraFloatingPetMenuPlacement::belowPet;
    QList<QRectF> rects{petgeometry::petRect(placement)};
    if (menuOpen)
        rects.append(petgeometry::menuRect(placement));
    return rects;
}

QList<QRectF> WexoraPetPanelModel::interactiveRects() const
{
    return interactiveRects(m_menuOpen, m_menuPlacement == WexoraFloatingPetMenuPlacement::abovePet);
}

void WexoraPetPanelModel::handleOutsideClick(QPointF point)
{
    if (!m_menuOpen)
        return;
    for (const QRectF& rect : interactiveRects()) {
        if (rect.contains(point))
            return;
    }
    PetModelBatch batch(m_batch, [this] { publish(); });
    setMenuOpen(false);
    resetConfirmations();
}

void WexoraPetPanelModel::requestProtection(bool protect)
{
    PetModelBatch batch(m_batch, [this] { publish(); });
    if (protect) {
        write(m_protectionConfirmation, std::optional(WexoraProtectionConfirmation::protect));
    } else {
        if (!m_isProtected)
            return;
        write(m_protectionConfirmation, std::optional(WexoraProtectionConfirmation::remove));
    }
    write(m_pauseConfirmationVisible, false);
    write(m_presentationConfirmationVisible, false);
}

void WexoraPetPanelModel::confirmProtection(const QDateTime& now)
{
    PetModelBatch batch(m_batch, [this] { publish(); });
    if (m_protectionConfirmation == WexoraProtectionConfirmation::remove) {
        m_actions.unprotect();
    } else if (m_protectionConfirmation == WexoraProtectionConfirmation::protect) {
        m_actions.protect();
        showTimedPresentation(WexoraPetPose::happy, kPetModelGreeting, now, kGreetingMs);
    }
    write(m_protectionConfirmation, std::optional<WexoraProtectionConfirmation>());
}

void WexoraPetPanelModel::resetConfirmations()
{
    PetModelBatch batch(m_batch, [this] { publish(); });
    write(m_protectionConfirmation, std::optional<WexoraProtectionConfirmation>());
    write(m_pauseConfirmationVisible, false);
    write(m_presentationConfirmationVisible, false);
}

void WexoraPetPanelModel::selectLevel(SoftenLevel level)
{
    if (!m_isProtected)
        return;
    PetModelBatch batch(m_batch, [this] { publish(); });
    write(m_level, level);
    m_actions.setLevel(level);
}

std::optional<QString> WexoraPetPanelModel::statusText() const
{
    switch (m_status) {
    case NativePetStatus::unprotected:
        return QStringLiteral("还没罩住");
    case NativePetStatus::takeover:
        return QStringLiteral("正在接上");
    case NativePetStatus::processing:
        return QStringLiteral("正在处理");
    case NativePetStatus::paused:
        return QStringLiteral("防护已暂停");
    case NativePetStatus::presentationPaused:
        return QStringLiteral("投屏时已暂停");
    case NativePetStatus::originalWeb:
        return QStringLiteral("正在看原文");
    case NativePetStatus::unreadable:
        return QStringLiteral("暂时看不清");
    case NativePetStatus::serviceDown:
        return QStringLiteral("服务稍后恢复");
    case NativePetStatus::disconnected:
        return QStringLiteral("需要重新连接");
    case NativePetStatus::idle:
    case NativePetStatus::thorn:
        break;
    }
    return std::nullopt;
}

void WexoraPetPanelModel::setBlockedReason(const std::optional<QString>& reason)
{
    PetModelBatch batch(m_batch, [this] { publish(); });
    write(m_blockedReason, reason);
    updatePresentation(m_clock.now());
}

QString WexoraPetPanelModel::statusCaption() const
{
    // A blocked shield reads no chat: the last chat's name and status would claim a watch that is not kept.
    if (m_blockedReason)
        return kPetModelShieldOff + QStringLiteral(" · ") + *m_blockedReason;
    const auto text = statusText();
    return text ? m_appName + QStringLiteral(" · ") + *text : m_appName;
}

bool WexoraPetPanelModel::showsOpenApp() const
{
    return m_source != ChatSource::feishu;
}

} // namespace wexora

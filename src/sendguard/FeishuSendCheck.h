#pragma once

#include "chatapps/FeishuDesktopContext.h"
#include "chatapps/FeishuDesktopSendDraft.h"
#include "engine/ToneTag.h"
#include "platform/CancellationToken.h"
#include "platform/EventTap.h"
#include "sendguard/NativeCoolCheckModel.h"

#include <QCoro/QCoroTask>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QTimer;

namespace wexora {

class Appearance;
class Clock;
class EventLog;
class NativeCoolCheckPanel;
class RewriteService;

// The draft under review in the Feishu desktop client; approved once the user confirmed the original.
struct FeishuReview {
    FeishuDesktopQuickReply::SendDraft draft;
    std::optional<qint64> approvalExpiresNs; // monotonic; none until the original is confirmed

    // The confirmed original may go: approved, not lapsed, and the very same draft in the same place.
    bool allows(const FeishuDesktopQuickReply::SendDraft& captured, qint64 nowNs) const;
};

// What the review does with one send attempt, decided from the review in hand, the scan and the time.
enum class FeishuSendVerdict {
    pass,       // clean, or the approved original: the review (if any) is used up
    swallow,    // the same pending draft again: the card already shows it
    swallowNew, // a new review of the captured draft replaces whatever was there
};
FeishuSendVerdict feishuSendVerdict(const std::optional<FeishuReview>& review,
                                    const FeishuDesktopQuickReply::SendDraft& captured, bool thorny, qint64 nowNs);

// A calmer wording worth offering: trimmed, not empty, not the draft again and itself free of thorns.
std::optional<QString> feishuCleanSuggestion(const QString& candidate, const QString& draftText);

// The card's frame above the Feishu composer (accessibility coordinates): 65 high once approved, 180 otherwise.
QRectF feishuReviewCardFrame(const QRectF& composer, const NativeCoolCheckModel::State& state);

// What the review asks of the shield session, afresh each time; unset: no model, names not masked.
struct FeishuSendCheckSession {
    std::function<bool()> modelInUse;
    std::function<bool()> maskNames;
    std::function<std::shared_ptr<RewriteService>()> service;
};

// The review before send in the Feishu desktop client. The send guard hands it every Return, keypad Enter,
// Escape and left press while that client is in front: a thorny draft is swallowed and the cool-check card
// shows above the composer until the user fills the suggestion, edits, or confirms the original, which then
// passes once when sent again within the approval time. It never sends anything itself. The decision runs on
// the tap's thread; the card, its timer and the model request on the main thread. Releases of a swallowed
// press are the tap's to swallow.
class FeishuSendCheck : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFeishuApprovalNs = 30'000'000'000;
    static constexpr int kFeishuTickMs = 250;
    static constexpr double kFeishuSuggestionLimitSeconds = 8;

    struct Layers {
        FeishuDesktopContext context;
        Appearance* appearance = nullptr;
        const Clock* clock = nullptr; // null: the system clock
        EventLog* log = nullptr;
        std::function<std::unique_ptr<NativeCoolCheckPanel>(NativeCoolCheckModel& model)> makePanel;
        // What the tap's thread asks of the workspace (the desktop's own is the main thread's): the guard's
        // snapshot. None: the context's workspace, which must then be safe on any thread.
        std::shared_ptr<const Workspace> tapWorkspace;
        // How long the model may take for a wording (seconds); none: kFeishuSuggestionLimitSeconds.
        std::optional<double> suggestionLimitSeconds;
    };

    FeishuSendCheck(FeishuSendCheckSession session, Layers layers, QObject* parent = nullptr);
    ~FeishuSendCheck() override;

    // Tap thread: true swallows the event.
    bool handle(const EventTap::KeyEvent& event, qint64 feishuPid);
    // Ends whatever review there is (the client left the front, the guard stopped); any thread.
    void endAnyReview();

    // Main thread; public for the tests, which drive the timer's work directly.
    void beginReview(const FeishuDesktopQuickReply::SendDraft& draft, const QList<ToneTag>& tags,
                     const QStringList& fragments);
    void tick(const FeishuDesktopQuickReply::SendDraft& draft);
    void editMore(const FeishuDesktopQuickReply::SendDraft& draft);
    void sendOriginal(const FeishuDesktopQuickReply::SendDraft& draft);
    void useSuggestion(const FeishuDesktopQuickReply::SendDraft& draft);
    void hideReviewPanel();

    std::optional<FeishuReview> review() const;
    NativeCoolCheckModel& model() { return m_model; }
    NativeCoolCheckPanel* panel() const { return m_panel.get(); }
    bool tickRunning() const { return m_timer != nullptr; }
    bool fillRunning() const { return m_fillToken.has_value(); }
    bool suggestionRunning() const { return m_suggestionToken.has_value(); }

private:
    // Called with m_lock held: clears the review when no id is given or it is that draft's, and says whose.
    std::optional<QUuid> takeReview(const std::optional<QUuid>& id);
    void dismiss(const QUuid& id);
    void endReview(const QUuid& id);
    bool frontIs(qint64 pid) const;
    qint64 nowNs() const;
    void placePanel(const FeishuDesktopQuickReply::SendDraft& draft);
    void onMain(std::function<void()> work);
    static QCoro::Task<void> runSuggestion(QPointer<FeishuSendCheck> self, CancellationToken token,
                                           FeishuDesktopQuickReply::SendDraft draft, std::optional<QString> rule,
                                           QList<ToneTag> tags, QStringList fragments,
                                           std::shared_ptr<RewriteService> service, std::optional<QStringList> names);
    static QCoro::Task<void> runFill(QPointer<FeishuSendCheck> self, CancellationToken token,
                                     FeishuDesktopQuickReply::SendDraft draft, QString suggestion);

    FeishuSendCheckSession m_session;
    Layers m_layers;

    mutable std::mutex m_lock; // guards m_review only; never held across a capture, scan, log or the card
    std::optional<FeishuReview> m_review;

    // Main thread only.
    NativeCoolCheckModel m_model;
    std::unique_ptr<NativeCoolCheckPanel> m_panel;
    std::unique_ptr<QTimer> m_timer;
    std::optional<CancellationToken> m_suggestionToken;
    std::optional<CancellationToken> m_fillToken;
    std::optional<QUuid> m_visibleReview;
};

} // namespace wexora

#pragma once

#include "backend/MomentGenerating.h"
#include "moment/MomentRecords.h"

#include <QCoro/QCoroTask>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

namespace wexora {

class EventLog;
class Pasteboard;

// The model and state machine of the moment workspace ("此刻"): one message the user brings, worked
// through with the moment service (quick drafts, the see view, intent and anchors, draft candidates) and
// handed back by copying or saving. One instance lives as long as the process; the workspace controller
// owns it, wires its callbacks and sets its service. Main thread only.
//
// Every request records the generation counter and the source it was made for; an answer is applied only
// while the counter is unchanged. A dropped answer turns the loading placeholder it left back to idle, and
// a submit of another text sets results made for the earlier text back to idle.
class MomentSession : public QObject {
    Q_OBJECT

public:
    using LoadState = MomentLoadState;
    using QuickDraft = MomentQuickDraft;

    enum class Step { input, quick, see, intent, anchor, draft };
    enum class CandidateKind { close, alt };
    enum class Feedback { likeMe, unlikeMe, meaningKept, meaningChanged };

    static QString sampleSource() { return QStringLiteral("明天下午能把初稿发我吗？我需要确认一下排期。"); }
    static QString sampleRewriteSource()
    {
        return QStringLiteral("这需求改了八百遍了，到底有完没完？今天肯定给不了。");
    }
    static QString faithfulnessWarning()
    {
        return QStringLiteral("改写没通过忠实性校验，已保留原稿。你可以手动调整。");
    }
    static QString emptyClipboardText() { return QStringLiteral("剪贴板里没有可用文字"); }
    static QString putAsideText() { return QStringLiteral("先不回复，也是一种选择"); }
    static QString copiedText() { return QStringLiteral("已复制。回到会话粘贴后，你可以再改。"); }
    static QString feedbackThanksText() { return QStringLiteral("记下了。可以在「我的方式」里调整表达偏好"); }

    // `pasteboard` and `log` must outlive the session.
    MomentSession(Pasteboard& pasteboard, EventLog& log, QObject* parent = nullptr);
    ~MomentSession() override;

    // Published state.
    MomentMode mode() const { return m_mode; }
    const QString& source() const { return m_source; }
    MomentEntry entry() const { return m_entry; }
    Step step() const { return m_step; }
    bool emptyHint() const { return m_emptyHint; }
    int focusToken() const { return m_focusToken; }
    const QMap<QString, QuickDraft>& quickDrafts() const { return m_quickDrafts; }
    QuickDirection quickDirection() const { return m_quickDirection; }
    const std::optional<SeeView>& seeView() const { return m_seeView; }
    const LoadState& seeState() const { return m_seeState; }
    std::optional<MomentIntent> intent() const { return m_intent; }
    const QString& intentFree() const { return m_intentFree; }
    bool anchorChecked() const { return m_anchorChecked; }
    const QString& anchorSupplement() const { return m_anchorSupplement; }
    const QMap<CandidateKind, QuickDraft>& candidates() const { return m_candidates; }
    CandidateKind selectedCandidate() const { return m_selectedCandidate; }
    const LoadState& draftState() const { return m_draftState; }
    bool meaningLocked() const { return m_meaningLocked; }
    std::optional<Feedback> feedback() const { return m_feedback; }
    const QString& feedbackReason() const { return m_feedbackReason; }
    bool showsFeedbackReason() const { return m_showsFeedbackReason; }
    const std::optional<QString>& imSourceName() const { return m_imSourceName; }
    // The failure of the last re-toning of a candidate; the candidate itself stays ready with its text.
    const std::optional<QString>& adjustError() const { return m_adjustError; }

    // Internal state the owner reads and writes.
    int generation() const { return m_generation; }
    bool pendingSubmit() const { return m_pendingSubmit; }
    void setPendingSubmit(bool pending) { m_pendingSubmit = pending; }
    int variant() const { return m_variant; }
    const std::shared_ptr<MomentGenerating>& service() const { return m_service; }
    // None while the user cannot generate (signed out, or the model service off or without consent).
    void setService(std::shared_ptr<MomentGenerating> service);
    const VoicePreference& preference() const { return m_preference; }
    void setPreference(const VoicePreference& preference) { m_preference = preference; }

    std::function<void(const QString&)> onToast;
    std::function<void()> onLoginRequired;
    std::function<void(const QString& mode)> onGenerateEvent;

    // Writes of the views' bound controls; none has a side effect beyond the value.
    void setSource(const QString& source);
    void setStep(Step step);
    void setSeeState(const LoadState& state);
    void setIntent(std::optional<MomentIntent> intent);
    void setIntentFree(const QString& text);
    void setAnchorChecked(bool checked);
    void setAnchorSupplement(const QString& text);
    void setMeaningLocked(bool locked);
    void setFeedbackReason(const QString& text);
    void setShowsFeedbackReason(bool shows);
    void setVariant(int variant);

    // Entry operations.
    void openFromChat(const QString& text, const QString& applicationName);
    void pasteFromClipboard();
    void begin(const QString& text, MomentMode mode, MomentEntry entry);
    void startSample();
    void newMoment();
    void clear();
    void setMode(MomentMode mode);
    void submit();
    void putAside();
    void recordFeedback(Feedback feedback);
    void submitFeedbackReason();
    void copyResult(const QString& text);
    void reset();

    // What the owner does when sign-in ends: a completed sign-in runs the submit that waited for it; a
    // cancelled one drops it and gives the editor the focus back.
    void signInCompleted();
    void signInCancelled();
    // The global hot key, once the page is shown: the editor takes the focus.
    void raiseFocusToken();

    // Generation.
    void generateQuick(QuickDirection direction);
    void selectQuickDirection(QuickDirection direction);
    std::optional<QuickDraft> currentQuickDraft() const;
    void updateQuickText(const QString& text);
    void requestSee();
    std::optional<QString> intentText() const;
    void generateCandidates();
    std::optional<QuickDraft> selectedCandidateDraft() const;
    void selectCandidate(CandidateKind kind);
    void updateCandidateText(const QString& text);
    void adjustCandidate(DraftTone tone);

    // The anchors a candidate request carries: the trimmed supplement while the box is ticked.
    QStringList anchors() const;
    // The request each flow sends for the current state.
    MomentRequest quickRequest(QuickDirection direction) const;
    MomentRequest candidatesRequest() const;

signals:
    // After any published value changed (compared before publishing).
    void changed();
    void stepChanged();
    void sourceChanged();
    void focusTokenChanged(int token);

private:
    // What a request's loading mark belongs to, so a dropped answer can clear only its own mark.
    struct Ticket {
        int generation = 0;
        quint64 serial = 0;
    };
    // A draft after the faithfulness step: the user's own text with a warning when rewrites kept failing.
    struct Checked {
        MomentDraft draft;
        std::optional<QString> warning;
    };

    void runSampleFlow();
    // The sample's draft candidates, made from its quick drafts.
    void sampleCandidates();
    void logEvent(const QString& name, const QMap<QString, QString>& fields = {});
    void toast(const QString& text);
    // Emits the changed signals for what differs from the last published state.
    void publish();
    template <typename T>
    void assign(T& field, const T& value)
    {
        if (!(field == value)) {
            field = value;
            m_dirty = true;
        }
    }
    // Sets back to idle every result made for a text other than `source`.
    void dropResultsNotFor(const QString& source);
    quint64 nextSerial() { return ++m_serial; }

    static QCoro::Task<void> runQuick(QPointer<MomentSession> self, std::shared_ptr<MomentGenerating> service,
                                      MomentRequest request, QuickDirection direction, Ticket ticket);
    static QCoro::Task<void> runSee(QPointer<MomentSession> self, std::shared_ptr<MomentGenerating> service,
                                    QString source, Ticket ticket);
    static QCoro::Task<void> runCandidates(QPointer<MomentSession> self, std::shared_ptr<MomentGenerating> service,
                                           MomentRequest request, Ticket ticket);
    static QCoro::Task<void> runAdjust(QPointer<MomentSession> self, std::shared_ptr<MomentGenerating> service,
                                       MomentRequest request, CandidateKind kind, Ticket ticket);
    // Asks for a draft; in rewrite mode checks it against the source and retries once with the correction.
    static QCoro::Task<MomentResult<Checked>>
    generateFaithful(QPointer<MomentSession> self, std::shared_ptr<MomentGenerating> service, MomentRequest request);
    bool isCurrent(const Ticket& ticket) const { return ticket.generation == m_generation; }

    Pasteboard& m_pasteboard;
    EventLog& m_log;
    std::shared_ptr<MomentGenerating> m_service;
    VoicePreference m_preference;

    MomentMode m_mode = MomentMode::reply;
    QString m_source;
    MomentEntry m_entry = MomentEntry::manual;
    Step m_step = Step::input;
    bool m_emptyHint = false;
    int m_focusToken = 0;
    QMap<QString, QuickDraft> m_quickDrafts;
    QuickDirection m_quickDirection = QuickDirection::clarify;
    std::optional<SeeView> m_seeView;
    LoadState m_seeState;
    std::optional<MomentIntent> m_intent;
    QString m_intentFree;
    bool m_anchorChecked = true;
    QString m_anchorSupplement;
    QMap<CandidateKind, QuickDraft> m_candidates;
    CandidateKind m_selectedCandidate = CandidateKind::close;
    LoadState m_draftState;
    bool m_meaningLocked = false;
    std::optional<Feedback> m_feedback;
    QString m_feedbackReason;
    bool m_showsFeedbackReason = false;
    std::optional<QString> m_imSourceName;
    std::optional<QString> m_adjustError;

    int m_generation = 0;
    bool m_pendingSubmit = false;
    int m_variant = 0;

    // The text each result was made for, and the serial of the request whose loading mark it shows.
    QMap<QString, QString> m_quickFor;
    QMap<QString, quint64> m_quickSerial;
    QString m_seeFor;
    quint64 m_seeSerial = 0;
    QString m_candidatesFor;
    quint64 m_draftSerial = 0;
    QMap<CandidateKind, quint64> m_adjustSerial;
    quint64 m_serial = 0;

    bool m_dirty = false;
    Step m_publishedStep = Step::input;
    QString m_publishedSource;
    int m_publishedFocusToken = 0;
};

constexpr std::u16string_view caseName(MomentSession::CandidateKind value)
{
    switch (value) {
    case MomentSession::CandidateKind::close:
        return u"close";
    case MomentSession::CandidateKind::alt:
        return u"alt";
    }
    return {};
}

constexpr std::u16string_view caseName(MomentSession::Feedback value)
{
    switch (value) {
    case MomentSession::Feedback::likeMe:
        return u"likeMe";
    case MomentSession::Feedback::unlikeMe:
        return u"unlikeMe";
    case MomentSession::Feedback::meaningKept:
        return u"meaningKept";
    case MomentSession::Feedback::meaningChanged:
        return u"meaningChanged";
    }
    return {};
}

constexpr std::u16string_view caseName(MomentSession::Step value)
{
    switch (value) {
    case MomentSession::Step::input:
        return u"input";
    case MomentSession::Step::quick:
        return u"quick";
    case MomentSession::Step::see:
        return u"see";
    case MomentSession::Step::intent:
        return u"intent";
    case MomentSession::Step::anchor:
        return u"anchor";
    case MomentSession::Step::draft:
        return u"draft";
    }
    return {};
}

} // namespace wexora

#pragma once

#include "base/LogEvent.h"
#include "chatapps/QuickReplyContext.h"
#include "design/AgencyAppearance.h"
#include "moment/MomentRecords.h"

#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

namespace wexora {

class EventLog;
class MomentGenerating;
class Pasteboard;

// One quick reply to a message selected in a chat client: the message, a draft per direction, the state of
// the draft request, a notice, and the put-back into the conversation it came from. Late answers are dropped
// by a generation that every present and close moves on. Main thread only.
class AgencyQuickReplyController : public QObject {
    Q_OBJECT

public:
    static QString emptyDraftNotice() { return QStringLiteral("草稿还是空的，先写一点内容"); }

    AgencyQuickReplyController(Pasteboard* pasteboard, EventLog* log, QObject* parent = nullptr);
    ~AgencyQuickReplyController() override;

    // Published state.
    bool isOpen() const { return m_isOpen; }
    const QString& sourceLabel() const { return m_sourceLabel; }
    const QString& conversationTitle() const { return m_conversationTitle; }
    const QString& original() const { return m_original; }
    const QString& draft() const { return m_draft; }
    // The editor writes through this.
    void setDraft(const QString& draft);
    QuickDirection direction() const { return m_direction; }
    const MomentLoadState& state() const { return m_state; }
    const std::optional<QString>& notice() const { return m_notice; }
    bool canPutBack() const { return m_canPutBack; }
    bool needsLogin() const { return m_needsLogin; }
    int generation() const { return m_generation; }
    bool puttingBack() const { return m_puttingBack; }

    // Written by the owner.
    std::shared_ptr<MomentGenerating> service;
    // The user's expression preference as sent with requests; none unless enabled and confirmed.
    std::optional<QString> preferenceSummary;
    AgencyAppearance appearance() const { return m_appearance; }
    void setAppearance(AgencyAppearance appearance);
    std::function<void(const QString&)> onToast = [](const QString&) {};
    std::function<void()> onLoginRequired = [] {};
    std::function<void(const QString& message, const QString& sourceLabel)> onContinueInMoment = [](const QString&,
                                                                                                    const QString&) {};
    std::function<void()> restoreFocus = [] {};
    // Shows and hides the floating panel; the controller keeps its state without one.
    std::function<void()> showPanel;
    std::function<void()> hidePanel;

    void present(QuickReplyContext context);
    void generate(QuickDirection direction);
    void selectDirection(QuickDirection direction);
    void putBackDraft();
    void copyDraft();
    void copyToPasteboard(const QString& text);
    void close(bool restoreFocus);
    void continueInMoment();

signals:
    void changed();
    void appearanceChanged(wexora::AgencyAppearance appearance);

private:
    QCoro::Task<void> runGenerate(QuickDirection direction, int token, QString draftAtStart);
    QCoro::Task<void> runPutBack(QString text, int token);
    void log(const QString& name, LogFields fields = {}, LogLevel level = LogLevel::info);

    Pasteboard* m_pasteboard;
    EventLog* m_log;
    bool m_isOpen = false;
    QString m_sourceLabel;
    QString m_conversationTitle;
    QString m_original;
    QString m_draft;
    QuickDirection m_direction = QuickDirection::clarify;
    MomentLoadState m_state;
    std::optional<QString> m_notice;
    bool m_canPutBack = false;
    bool m_needsLogin = false;
    AgencyAppearance m_appearance = AgencyAppearance::system;
    QHash<QuickDirection, QString> m_edits;
    int m_generation = 0;
    bool m_puttingBack = false;
    std::function<QCoro::Task<PutBackOutcome>(QString)> m_putBack;
};

} // namespace wexora

#pragma once

#include "design/DesignWidget.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <optional>

class QMessageBox;

namespace wexora {

class SettingsView;
class Clock;
class SettingsRow;
class SettingsSwitch;
class ShieldSession;
class ShieldStore;
class StyledButton;

// The group "模型过滤": the one switch that lets the shield send messages to the model service, guarded by
// sign-in and a one-time consent, and the count of cached judgments with "清除". It sends nothing itself: it
// writes `llmEnabled` and `llmConsentAt` through the store and reads the cache's size.
class LLMSettingsSection final : public DesignWidget {
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("模型过滤");
    static inline const QString kServiceName = QStringLiteral("Wexora的服务端和模型服务");
    static inline const QString kLocalOnlyText = QStringLiteral("关闭时只用这台电脑上的词库和规则，消息不离开电脑");
    static inline const QString kBlockerText = QStringLiteral("还不能开启：请先登录账号");
    static inline const QString kConsentTitle = QStringLiteral("把消息发给模型服务？");
    static inline const QString kConsentAccept = QStringLiteral("同意并开启");
    static inline const QString kCancel = QStringLiteral("取消");
    static QString sendingText();
    static QString consentMessage();
    static QString judgmentSubtitle(int count);

    // What a request to switch the model on or off does.
    enum class FilterStep {
        switchOff,  // off: written at once, the consent kept
        nudge,      // on while signed out: nothing changes but the subtitle's colour
        askConsent, // on, signed in, never consented: the alert decides
        switchOn,   // on, signed in, consented before
    };
    static FilterStep filterStep(bool on, bool signedIn, bool consented);
    static QString modelSubtitle(bool llmEnabled, bool signedIn);

    // `session`, `store` and `clock` must outlive the section.
    LLMSettingsSection(ShieldSession& session, ShieldStore& store, const Clock& clock, QWidget* parent = nullptr);

    bool isSignedIn() const;
    std::optional<QString> enableBlocker() const;
    QString modelSubtitle() const;
    // The subtitle turns to the danger colour once a switch-on was refused for want of sign-in.
    bool subtitleWarns() const { return m_nudged && enableBlocker().has_value(); }

    void setModelFilter(bool on);
    void acceptConsent();
    void cancelConsent();

    bool askConsent() const { return m_askConsent; }
    bool nudged() const { return m_nudged; }
    // The open consent alert, or null.
    QMessageBox* consentAlert() const;

    SettingsSwitch* modelSwitch() const { return m_switch; }
    SettingsRow* modelRow() const { return m_modelRow; }
    SettingsRow* judgmentRow() const { return m_judgmentRow; }
    StyledButton* clearButton() const { return m_clear; }

private:
    void refresh();
    void openConsentAlert();

    ShieldSession& m_session;
    ShieldStore& m_store;
    const Clock& m_clock;
    bool m_askConsent = false;
    bool m_nudged = false;
    SettingsSwitch* m_switch = nullptr;
    SettingsRow* m_modelRow = nullptr;
    SettingsRow* m_judgmentRow = nullptr;
    StyledButton* m_clear = nullptr;
    QPointer<QMessageBox> m_alert;
};

// The block of the model service, with its own header.
QWidget* buildModelServiceSection(SettingsView& view);

} // namespace wexora

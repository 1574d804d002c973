#include "windows/LLMSettingsSection.h"

#include "design/DesignFont.h"
#include "design/StyledButton.h"
#include "platform/Clock.h"
#include "session/SessionAccount.h"
#include "session/ShieldSession.h"
#include "stores/ShieldStore.h"
#include "windows/SettingsPaneKit.h"
#include "windows/SettingsView.h"
#include "windows/SettingsWidgets.h"

#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

QString LLMSettingsSection::sendingText()
{
    return QStringLiteral("防护会话的文字消息、回击时的聊天记录和你在Wexora里发出的回复会发给 ") + kServiceName;
}

QString LLMSettingsSection::consentMessage()
{
    return QStringLiteral("开启后，防护会话里别人发来的文字消息；点回击时，被回击的那条、它前面最多 14 "
                          "条聊天记录和你写的意思；以及开着冷静检查时你在Wexora里发出的回复，都会发给第三方模型服务 ") +
           kServiceName + QStringLiteral("，由它判断和改写，包括没有刺的消息。") + QStringLiteral("\n\n") +
           QStringLiteral("已知的人名和 @ 会先换成代号，但消息正文里提到的其他人名和内容不会隐藏。"
                          "服务商如何保存这些内容，由它自己的政策决定，Wexora无法担保。") +
           QStringLiteral("\n\n") +
           QStringLiteral("判断结果会加密保存在这台电脑上，不用重复请求，30 "
                          "天后自动删除。保存的是改写和被标出的刺人片段，不保存完整原文。") +
           QStringLiteral("\n\n") + QStringLiteral("其他会话不受影响。工作内容外发前，请确认符合公司的信息安全规定。");
}

QString LLMSettingsSection::judgmentSubtitle(int count)
{
    return QString::number(count) + QStringLiteral(" 条结果加密保存在这台电脑上，不用重复请求，30 "
                                                   "天后自动删除。保存改写和被标出的刺人片段，不保存完整原文");
}

LLMSettingsSection::FilterStep LLMSettingsSection::filterStep(bool on, bool signedIn, bool consented)
{
    if (!on)
        return FilterStep::switchOff;
    if (!signedIn)
        return FilterStep::nudge;
    if (!consented)
        return FilterStep::askConsent;
    return FilterStep::switchOn;
}

QString LLMSettingsSection::modelSubtitle(bool llmEnabled, bool signedIn)
{
    // While on, the row says what leaves the computer, signed in or not.
    if (llmEnabled)
        return sendingText();
    return signedIn ? kLocalOnlyText : kBlockerText;
}

LLMSettingsSection::LLMSettingsSection(ShieldSession& session, ShieldStore& store, const Clock& clock, QWidget* parent)
    : DesignWidget(parent), m_session(session), m_store(store), m_clock(clock)
{
    setAccessibleName(kTitle);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* header = new SettingsText(kTitle, 13, FontWeight::semibold, SettingsTone::muted, this);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(6, 0, 0, 0);
    headerRow->addWidget(header);
    column->addLayout(headerRow);

    auto* card = new SettingsCard(this);
    m_switch = new SettingsSwitch(QStringLiteral("用模型判断和改写"));
    m_modelRow = settingsPaneRow(QStringLiteral("用模型判断和改写"), modelSubtitle(), m_switch);
    card->layout()->addWidget(m_modelRow);
    m_clear = new StyledButton(QStringLiteral("清除"), ButtonStyle::skinSecondary);
    m_clear->setGraphicsEffect(new QGraphicsOpacityEffect(m_clear));
    m_judgmentRow = settingsPaneRow(QStringLiteral("已判断的消息"), judgmentSubtitle(0), m_clear);
    card->layout()->addWidget(m_judgmentRow);
    column->addWidget(card);

    connect(m_switch, &SettingsSwitch::switched, this, &LLMSettingsSection::setModelFilter);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_store.clearJudgments(); });
    connect(&m_store, &ShieldStore::changed, this, &LLMSettingsSection::refresh);
    connect(&m_store, &ShieldStore::settingsChanged, this, &LLMSettingsSection::refresh);
    if (SessionAccount* account = m_session.account())
        connect(account, &SessionAccount::userIdChanged, this, &LLMSettingsSection::refresh);
    refresh();
}

bool LLMSettingsSection::isSignedIn() const
{
    const SessionAccount* account = m_session.account();
    return account && account->userId().has_value();
}

std::optional<QString> LLMSettingsSection::enableBlocker() const
{
    if (isSignedIn())
        return std::nullopt;
    return kBlockerText;
}

QString LLMSettingsSection::modelSubtitle() const
{
    return modelSubtitle(m_store.settings().llmEnabled, isSignedIn());
}

void LLMSettingsSection::setModelFilter(bool on)
{
    switch (filterStep(on, isSignedIn(), m_store.settings().llmConsentAt.has_value())) {
    case FilterStep::switchOff:
        m_store.updateSettings([](ShieldSettings& settings) { settings.llmEnabled = false; });
        break;
    case FilterStep::nudge:
        m_nudged = true;
        refresh();
        break;
    case FilterStep::askConsent:
        openConsentAlert();
        break;
    case FilterStep::switchOn:
        m_store.updateSettings([](ShieldSettings& settings) { settings.llmEnabled = true; });
        break;
    }
    // A refused change leaves the switch showing what holds.
    refresh();
}

void LLMSettingsSection::acceptConsent()
{
    m_askConsent = false;
    const QDateTime now = m_clock.now();
    m_store.updateSettings([now](ShieldSettings& settings) { settings.llmConsentAt = now; });
    m_store.updateSettings([](ShieldSettings& settings) { settings.llmEnabled = true; });
    refresh();
}

void LLMSettingsSection::cancelConsent()
{
    m_askConsent = false;
}

QMessageBox* LLMSettingsSection::consentAlert() const
{
    return m_alert.data();
}

void LLMSettingsSection::openConsentAlert()
{
    m_askConsent = true;
    if (m_alert)
        return;
    auto* alert = new QMessageBox(QMessageBox::NoIcon, kConsentTitle, consentMessage(), QMessageBox::NoButton, this);
    alert->setWindowTitle(kConsentTitle);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* accept = alert->addButton(kConsentAccept, QMessageBox::AcceptRole);
    QPushButton* cancel = alert->addButton(kCancel, QMessageBox::RejectRole);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    // Whichever way the alert closes, the flag goes back; only the accept button records the consent.
    connect(alert, &QMessageBox::buttonClicked, this, [this, accept](QAbstractButton* button) {
        if (button == accept)
            acceptConsent();
        else
            cancelConsent();
    });
    connect(alert, &QDialog::finished, this, [this] { m_askConsent = false; });
    m_alert = alert;
    alert->open();
}

void LLMSettingsSection::refresh()
{
    const ShieldSettings& settings = m_store.settings();
    m_switch->showValue(settings.llmEnabled);
    m_modelRow->label()->subtitleText()->setText(modelSubtitle());
    m_modelRow->label()->subtitleText()->setTone(subtitleWarns() ? SettingsTone::danger : SettingsTone::muted);
    const int count = m_store.judgmentCount();
    m_judgmentRow->label()->subtitleText()->setText(judgmentSubtitle(count));
    m_clear->setEnabled(count > 0);
    // The skinned secondary look does not dim by itself; a disabled "清除" must not look pressable.
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_clear->graphicsEffect()))
        effect->setOpacity(count > 0 ? 1.0 : 0.4);
}

QWidget* buildModelServiceSection(SettingsView& view)
{
    return new LLMSettingsSection(view.session(), view.store(), SystemClock::shared());
}

} // namespace wexora

#include "windows/SettingsPrivacyPane.h"

#include "design/AgencyNotice.h"
#include "design/InfoChip.h"
#include "design/StyledButton.h"
#include "engine/RewriteService.h"
#include "engine/ShieldEngine.h"
#include "session/SessionAccount.h"
#include "session/ShieldSession.h"
#include "stores/ShieldStore.h"
#include "windows/SettingsGeneralPane.h"
#include "windows/SettingsPaneKit.h"
#include "windows/SettingsView.h"
#include "windows/SettingsWidgets.h"

#include <QtCore/QPointer>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

QString SettingsPrivacyPane::processingScope(bool judgesAllMessages)
{
    if (judgesAllMessages)
        return QStringLiteral(
            "护罩按防护名单生效。飞书发送时先在本机检查当前草稿，符合条件的明显重话会交给模型生成建议。");
    return QStringLiteral("护罩按防护名单生效。飞书发送前检查处理当前输入框的文字。");
}

SettingsPrivacyPane::SettingsPrivacyPane(ShieldSession& session, ShieldStore& store, SettingsDataExport& exporter,
                                         Actions actions, QWidget* parent)
    : QWidget(parent), m_session(session), m_store(store), m_exporter(exporter), m_actions(std::move(actions))
{
    // The rows only: the window's section puts them on its card.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_bannerBox = new QWidget;
    auto* bannerLayout = new QVBoxLayout(m_bannerBox);
    bannerLayout->setContentsMargins(16, 11, 16, 11);
    m_bannerBox->hide();
    rows->addWidget(m_bannerBox);

    const QString maskTitle = QStringLiteral("发送前替换人名和 @");
    m_maskNames = new SettingsSwitch(maskTitle);
    rows->addWidget(settingsPaneRow(maskTitle, QStringLiteral("改写完成后在本机还原"), m_maskNames));
    m_scope = settingsPaneRow(QStringLiteral("消息处理范围"), processingScope(false),
                              new InfoChip(QStringLiteral("始终开启")));
    rows->addWidget(m_scope);
    m_signOut = new SettingsDangerButton(QStringLiteral("退出并清除"));
    rows->addWidget(settingsPaneRow(QStringLiteral("旧版飞书网页登录"),
                                    QStringLiteral("清除旧版保留在这台电脑上的登录状态"), m_signOut));
    m_exportButton = new StyledButton(QStringLiteral("导出"), ButtonStyle::skinSecondary);
    m_export = settingsPaneRow(QStringLiteral("导出我的数据"), kExportDescription, m_exportButton);
    rows->addWidget(m_export);
    m_delete = new SettingsDangerButton(QStringLiteral("删除"));
    rows->addWidget(settingsPaneRow(QStringLiteral("删除账号与全部数据"),
                                    QStringLiteral("服务端的账号、本机记录和飞书登录一起删除，不能恢复"), m_delete));

    connect(m_maskNames, &SettingsSwitch::switched, this, [this](bool on) {
        m_store.updateSettings([on](ShieldSettings& settings) { settings.maskNames = on; });
        refresh();
    });
    connect(m_signOut, &QAbstractButton::clicked, this, [this] {
        if (m_actions.confirmSignOut)
            m_actions.confirmSignOut();
    });
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        if (m_actions.confirmDelete)
            m_actions.confirmDelete();
    });
    connect(m_exportButton, &QAbstractButton::clicked, this, [this] { m_exporter.exportData(window()); });
    connect(&m_exporter, &SettingsDataExport::messageChanged, this, &SettingsPrivacyPane::refresh);
    // The session rebuilds its engine on a later turn when the model service comes or goes (settings or
    // sign-in changed); queued behind it, the scope line reads the new engine.
    connect(&m_store, &ShieldStore::settingsChanged, this, &SettingsPrivacyPane::refresh, Qt::QueuedConnection);
    if (SessionAccount* account = m_session.account())
        connect(account, &SessionAccount::userIdChanged, this, &SettingsPrivacyPane::refresh, Qt::QueuedConnection);
    connect(&m_session, &ShieldSession::changed, this, &SettingsPrivacyPane::refresh);
    refresh();
}

void SettingsPrivacyPane::showEvent(QShowEvent* event)
{
    refresh();
    QWidget::showEvent(event);
}

void SettingsPrivacyPane::refresh()
{
    m_maskNames->showValue(m_store.settings().maskNames);
    const std::shared_ptr<RewriteService> service = m_session.engine().service();
    m_scope->label()->subtitleText()->setText(processingScope(service && service->judgesAllMessages()));
    m_export->label()->subtitleText()->setText(m_exporter.message().value_or(kExportDescription));
    // The counter's "nothing to answer" belongs to the chat in front, not to this window.
    QString banner = m_session.banner().value_or(QString());
    if (banner == ShieldSession::kNothingToCounterText)
        banner.clear();
    if (banner == m_bannerText)
        return;
    m_bannerText = banner;
    delete m_bannerNotice;
    m_bannerNotice = nullptr;
    if (!banner.isEmpty()) {
        m_bannerNotice = new AgencyNotice(banner, AgencyNotice::Tone::danger);
        m_bannerNotice->setAccessibleName(banner);
        m_bannerBox->layout()->addWidget(m_bannerNotice);
    }
    m_bannerBox->setVisible(!banner.isEmpty());
}

QWidget* buildPrivacyPane(SettingsView& view)
{
    QPointer<SettingsView> owner(&view);
    SettingsPrivacyPane::Actions actions{.confirmSignOut =
                                             [owner] {
                                                 if (owner)
                                                     owner->askSignOutWebClient();
                                             },
                                         .confirmDelete =
                                             [owner] {
                                                 if (owner)
                                                     owner->askDeleteAccount();
                                             }};
    return view.section(SettingsPrivacyPane::kTitle,
                        {new SettingsPrivacyPane(view.session(), view.store(), settingsDataExport(view), actions)});
}

} // namespace wexora

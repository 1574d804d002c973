#include "windows/SettingsNativePane.h"

#include "design/StyledButton.h"
#include "overlay/NativeShieldCoordinator.h"
#include "platform/Accessibility.h"
#include "windows/SettingsView.h"
#include "windows/SettingsWidgets.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

NativeAccessRow::NativeAccessRow(NativeShieldCoordinator& native, std::function<bool()> trustCheck, QWidget* parent)
    : QWidget(parent), m_native(native), m_trustCheck(std::move(trustCheck))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        new SettingsText(QStringLiteral("辅助功能权限"), 14, FontWeight::regular, SettingsTone::ink, this));
    m_status = new SettingsText(QString(), 12, FontWeight::regular, SettingsTone::danger, this);
    m_status->setWrapping(true);
    texts->addWidget(m_status);
    row->addLayout(texts, 1);
    m_authorize = new StyledButton(QStringLiteral("授权"), ButtonStyle::skinPrimary, this);
    connect(m_authorize, &QAbstractButton::clicked, this, &NativeAccessRow::authorize);
    row->addWidget(m_authorize, 0, Qt::AlignVCenter);
    // This desktop has no accessibility page to open; the button is kept and does nothing.
    m_settings = new StyledButton(QStringLiteral("打开系统设置"), ButtonStyle::skinSecondary, this);
    connect(m_settings, &QAbstractButton::clicked, this, [this] { m_native.openAccessibilitySettings(); });
    row->addWidget(m_settings, 0, Qt::AlignVCenter);
    connect(&m_native, &NativeShieldCoordinator::trustedChanged, this, &NativeAccessRow::refresh);
    refresh();
}

void NativeAccessRow::authorize()
{
    m_native.setTrusted(m_trustCheck ? m_trustCheck() : false);
    refresh();
}

void NativeAccessRow::refresh()
{
    const bool trusted = m_native.trusted();
    m_status->setText(trusted ? QStringLiteral("已授权") : QStringLiteral("未授权：护罩看不见企业微信、钉钉的消息"));
    m_status->setTone(trusted ? SettingsTone::success : SettingsTone::danger);
    m_authorize->setHidden(trusted);
    m_settings->setHidden(trusted);
}

NativeBlockedRow::NativeBlockedRow(NativeShieldCoordinator& native, QWidget* parent) : QWidget(parent), m_native(native)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new SettingsText(QStringLiteral("护罩未开启"), 14, FontWeight::regular, SettingsTone::ink, this));
    m_reason = new SettingsText(QString(), 12, FontWeight::regular, SettingsTone::danger, this);
    m_reason->setWrapping(true);
    texts->addWidget(m_reason);
    row->addLayout(texts, 1);
    connect(&m_native, &NativeShieldCoordinator::blockedReasonChanged, this, &NativeBlockedRow::refresh);
    refresh();
}

void NativeBlockedRow::refresh()
{
    const std::optional<QString>& reason = m_native.blockedReason();
    m_reason->setText(reason.value_or(QString()));
    setHidden(!reason);
}

QWidget* buildNativePane(SettingsView& view)
{
    QList<QWidget*> rows{view.settingsRow(
        QStringLiteral("在企业微信、钉钉上加护罩"),
        QStringLiteral("防护会话的刺挡在护罩下面，发送前做冷静检查。需要辅助功能权限，不读取聊天记录文件"),
        view.switchToggle(&ShieldSettings::nativeShield, QStringLiteral("在企业微信、钉钉上加护罩")))};
    if (NativeShieldCoordinator* native = view.native()) {
        std::function<bool()> trustCheck;
        if (const std::shared_ptr<Accessibility>& accessibility = view.extras().accessibility)
            trustCheck = [accessibility] { return accessibility->isProcessTrusted(); };
        rows.append(new NativeAccessRow(*native, std::move(trustCheck)));
        rows.append(new NativeBlockedRow(*native));
    }
    return view.section(QStringLiteral("企业微信与钉钉"), rows);
}

} // namespace wexora

#include "workspace/PermissionWording.h"

namespace wexora::permission_wording {

QString displayName(ChatSource source)
{
    switch (source) {
    case ChatSource::feishu:
        return QStringLiteral("飞书");
    case ChatSource::wecom:
        return QStringLiteral("企业微信");
    case ChatSource::dingtalk:
        return QStringLiteral("钉钉");
    }
    return {};
}

QString title(ChatSource source)
{
    return QStringLiteral("为") + displayName(source) + QStringLiteral("开启辅助功能");
}

QString settingsPath()
{
    return QStringLiteral("桌面设置 › 辅助功能（无障碍）须开启，聊天客户端也要带着辅助功能启动");
}

QString explanation()
{
    return QStringLiteral("允许Wexora在你调用时读取所选文字。你可以在桌面设置中随时关闭辅助功能。");
}

QString hint(ChatSource source)
{
    if (source == ChatSource::feishu)
        return QStringLiteral("在飞书桌面端登录，点一下对话输入框，按 Ctrl+Alt+J 或点「回击」。"
                              "飞书须带着 ACCESSIBILITY_ENABLED=1 启动。");
    return QStringLiteral("能否读取还取决于客户端是否已登录，以及当前消息是否可选。");
}

QString deniedTitle()
{
    return QStringLiteral("辅助功能未开启");
}

QString deniedText()
{
    return QStringLiteral("你仍可把消息粘贴到「此刻」，再复制回复。");
}

QString rowCaption()
{
    return QStringLiteral("辅助功能");
}

QString waitingToast()
{
    return QStringLiteral("还没检测到权限。开启后稍等几秒再检查。");
}

QString grantedToast(ChatSource source)
{
    return QStringLiteral("权限已开启。去") + displayName(source) + QStringLiteral("里选一条消息。");
}

} // namespace wexora::permission_wording

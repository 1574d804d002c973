#include "overlay/NativeIMApp.h"

namespace wexora {

QString bundleIdentifier(NativeIMApp app)
{
    switch (app) {
    case NativeIMApp::wecom:
        return QStringLiteral("com.tencent.WeWorkMac");
    case NativeIMApp::dingtalk:
        return QStringLiteral("com.alibaba.DingTalkMac");
    }
    return {};
}

ChatSource chatSource(NativeIMApp app)
{
    switch (app) {
    case NativeIMApp::wecom:
        return ChatSource::wecom;
    case NativeIMApp::dingtalk:
        return ChatSource::dingtalk;
    }
    return ChatSource::wecom;
}

QString displayName(NativeIMApp app)
{
    switch (app) {
    case NativeIMApp::wecom:
        return QStringLiteral("企业微信");
    case NativeIMApp::dingtalk:
        return QStringLiteral("钉钉");
    }
    return {};
}

std::optional<RunningApplication> runningApplication(NativeIMApp app, const Workspace& workspace)
{
    const QString identifier = bundleIdentifier(app);
    for (const RunningApplication& running : workspace.runningApplications()) {
        if (running.bundleIdentifier == identifier && !workspace.isTerminated(running))
            return running;
    }
    return std::nullopt;
}

} // namespace wexora

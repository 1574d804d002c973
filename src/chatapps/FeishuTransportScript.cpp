#include "chatapps/FeishuTransportScript.h"

#include <QtCore/QFile>

// A resource compiled into a static library must be registered by hand, outside any namespace.
static void registerTransportScriptResource()
{
    Q_INIT_RESOURCE(FeishuTransportScript);
}

namespace wexora {

const QString& feishuTransportScript()
{
    static const QString script = [] {
        registerTransportScriptResource();
        QFile file(QStringLiteral(":/wexora/chatapps/FeishuTransportScript.js"));
        // The resource is part of the binary: failing to open it is a broken build, not a runtime state.
        if (!file.open(QIODevice::ReadOnly))
            qFatal("transport script resource missing");
        return QString::fromUtf8(file.readAll());
    }();
    return script;
}

} // namespace wexora

#pragma once

#include "support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QString>

namespace wexora {

// The Feishu web client's fixture pages under the service's real host names. The browser engine is started
// with this server as its HTTP proxy, so a page at http://www.feishu.cn/… comes from here while the
// address, the host rules and the page's origin stay those of the service.
class FeishuFixtureSite {
public:
    // Started once for the test program, before the engine.
    static LoopbackHttpServer& server();

    // Serves tests/data/feishu-web/<fileName> at `url` (an absolute http address).
    static void serveFixture(const QString& url, const QString& fileName);
    static void serveHtml(const QString& url, const QByteArray& html);
    // A 200 × 100 PNG served at kPhotoUrl.
    static QByteArray photoPng();

    static inline const QString kNextMessenger = QStringLiteral("http://www.feishu.cn/next/messenger/");
    static inline const QString kMessenger = QStringLiteral("http://www.feishu.cn/messenger/");
    static inline const QString kPhotoUrl = QStringLiteral("http://www.feishu.cn/img/photo.png");
};

} // namespace wexora

#include "FeishuFixtureSite.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace wexora {

namespace {

LoopbackHttpServer* g_server = nullptr;

// Starts the proxy before the first test, and so before the engine reads its command line.
class FixtureEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_server = new LoopbackHttpServer;
        ASSERT_TRUE(g_server->isListening());
        const QByteArray flags = "--proxy-server=http://127.0.0.1:" + QByteArray::number(g_server->port()) +
                                 " --disable-gpu --disable-features=UseSkiaRenderer";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        g_server->respond("GET", FeishuFixtureSite::kPhotoUrl.toUtf8(),
                          ScriptedResponse::answer(200, FeishuFixtureSite::photoPng(), "image/png"));
    }
    // The server lives until the process ends: pages may still ask for a resource while tests unwind.
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new FixtureEnvironment);

} // namespace

LoopbackHttpServer& FeishuFixtureSite::server()
{
    return *g_server;
}

void FeishuFixtureSite::serveFixture(const QString& url, const QString& fileName)
{
    QFile file(QStringLiteral(WEXORA_TEST_DATA_DIR "/feishu-web/") + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << fileName.toStdString();
        return;
    }
    serveHtml(url, file.readAll());
}

void FeishuFixtureSite::serveHtml(const QString& url, const QByteArray& html)
{
    server().respond("GET", url.toUtf8(), ScriptedResponse::answer(200, html, "text/html; charset=utf-8"));
}

QByteArray FeishuFixtureSite::photoPng()
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace wexora

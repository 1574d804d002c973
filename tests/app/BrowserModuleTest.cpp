// Built like the application: it links no browser code and loads the module the application loads.
#include "app/BrowserParts.h"

#include "account/WebAuthenticator.h"
#include "base/EventLog.h"
#include "platform/Clock.h"
#include "session/WebClientTransport.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

namespace wexora {
namespace {

class BrowserModuleLog final : public EventLog {
public:
    void log(const QString&, const QString&, LogDetails) override {}
};

TEST(BrowserModuleTest, TheBuiltModuleMakesTheWebClientAndTheLoginWindow)
{
    QString error;
    BrowserPartsSource source = browserModuleAt(QStringLiteral(WEXORA_BROWSER_MODULE));
    BrowserParts* parts = source(error);
    ASSERT_NE(parts, nullptr) << error.toStdString();
    EXPECT_EQ(source(error), parts) << "loaded once";

    TempDir dir;
    BrowserModuleLog log;
    const QString root = dir.path() + QStringLiteral("/WebData");
    std::unique_ptr<WebClientTransport> client = parts->makeFeishuWebClient(root, log, SystemClock::shared());
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->authState(), FeishuAuthState::unknown);
    EXPECT_FALSE(client->hasPage());
    // The store keeps its folders under the root the application gave.
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/current")));

    // The engine comes up in this process and gives the client its page.
    client->openPage();
    EXPECT_TRUE(client->hasPage());
    client.reset();

    std::shared_ptr<WebAuthenticator> authenticator = parts->makeAuthenticator(SystemClock::shared());
    ASSERT_NE(authenticator, nullptr);
    authenticator->discardPrepared();
}

TEST(BrowserModuleTest, AMissingOrForeignModuleIsAClearErrorAskedOnce)
{
    TempDir dir;
    const QString missing = dir.path() + QStringLiteral("/libwexora-browser.so");
    BrowserPartsSource source = browserModuleAt(missing);
    QString error;
    EXPECT_EQ(source(error), nullptr);
    EXPECT_EQ(error, QStringLiteral("missing: ") + missing);
    // Made afterwards, it is not tried again: the first answer stands.
    QFile::copy(QStringLiteral(WEXORA_BROWSER_MODULE), missing);
    QString again;
    EXPECT_EQ(source(again), nullptr);
    EXPECT_EQ(again, error);

    // A library that is not the module.
    const QString foreign = dir.path() + QStringLiteral("/foreign.so");
    ASSERT_TRUE(QFile::copy(QStringLiteral(WEXORA_FOREIGN_LIBRARY), foreign));
    QString refused;
    EXPECT_EQ(browserModuleAt(foreign)(refused), nullptr);
    EXPECT_EQ(refused, QStringLiteral("no browser parts in ") + foreign);
}

} // namespace
} // namespace wexora

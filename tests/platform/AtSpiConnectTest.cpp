#include "platform/AtSpiAccessibility.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

using namespace wexora;

// At login the accessibility bus may come up after us, or answer its first question late; the layer must
// connect once it is there instead of staying without accessibility until the next start.
TEST(AtSpiConnectTest, ABusThatIsThereOnlyAfterTheStartIsConnectedToLater)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString address = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("bus"));
    const auto ax = AtSpiAccessibility::create(address);
    ASSERT_FALSE(ax->isProcessTrusted()) << "nothing listens there yet";

    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=") + address});
    ASSERT_TRUE(bus.waitForStarted());
    const QDeadlineTimer deadline(std::chrono::seconds(40));
    bool trusted = false;
    while (!(trusted = ax->isProcessTrusted()) && !deadline.hasExpired()) {
        QThread::msleep(50);
    }
    EXPECT_TRUE(trusted);
    bus.terminate();
    bus.waitForFinished();
}

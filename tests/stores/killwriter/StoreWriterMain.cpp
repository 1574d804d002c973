// Makes changes through the stores as the application sets them up, without end, and says on standard output
// which of them it has flushed: a test kills it at random moments and checks what is on disk afterwards.
// Arguments: the root folder, a seed.

#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/FilePreferences.h"
#include "platform/SystemLog.h"
#include "stores/EventLogger.h"
#include "stores/ShieldStore.h"
#include "stores/StatsStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRandomGenerator>

#include <cstdio>

using namespace wexora;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const FixedAppPaths paths(args[1]);
    QRandomGenerator random(args[2].toUInt());
    CapturingSystemLog systemLog;
    EventLogger log(paths, systemLog, SystemClock::shared());
    FilePreferences preferences(paths.preferences(), QStringLiteral("app.wexora.Wexora"),
                                QStringLiteral("app.wexora.Wexora"), &systemLog, nullptr,
                                FilePreferences::Writes::deferred);
    ShieldStore store(preferences, nullptr, {ChatSource::wecom, ChatSource::dingtalk},
                      ShieldStore::Environment{.log = &log});

    // Resume from what the last (killed) run left, so the counts only grow across rounds.
    qint64 change = preferences.value(QStringLiteral("kill.change")).toLongLong();
    for (;;) {
        const int batch = 1 + static_cast<int>(random.bounded(8));
        for (int i = 0; i < batch; ++i) {
            ++change;
            store.addChat(QStringLiteral("群%1").arg(change), ProtectedChat::Kind::group, ChatSource::wecom);
            store.stats().recordRantSent();
            // A large value, as a draft list is, so that writes take long enough to be cut.
            preferences.setValue(QStringLiteral("agency.drafts"),
                                 QByteArray(256 * 1024 + static_cast<int>(random.bounded(256 * 1024)), 'd'));
            preferences.setValue(QStringLiteral("kill.change"), change);
            log.log(QStringLiteral("kill"), QStringLiteral("change"),
                    {.fields = {{QStringLiteral("n"), QString::number(change)}}});
        }
        if (!preferences.flush())
            return 1;
        std::printf("flushed %lld\n", static_cast<long long>(change));
        std::fflush(stdout);
    }
}

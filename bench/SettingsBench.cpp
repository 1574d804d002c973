#include <benchmark/benchmark.h>

#include "platform/FilePreferences.h"
#include "stores/ShieldSettings.h"

#include <QTemporaryDir>

using namespace wexora;

namespace {

// One settings save as the shield store does it: encode the whole value and replace the preferences file
// atomically, in a domain that already holds the other stores' values.
void BM_ShieldSettingsSave(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString domain = QStringLiteral("app.wexora.Wexora");
    FilePreferences prefs(dir.path(), domain, domain);
    prefs.setValue(QStringLiteral("shield.protectedChats.v1"), QByteArray(2048, 'b'));
    prefs.setValue(QStringLiteral("shield.stats.v1"), QByteArray(4096, 'c'));
    ShieldSettings settings;
    settings.llmModel = QStringLiteral("deepseek/chat-v3");
    settings.consentAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    settings.onboardingIMs = {ChatSource::wecom, ChatSource::dingtalk};
    qint64 n = 0;
    for (auto _ : state) {
        settings.autoFoldMinutes = 1 + (n++ % 30);
        if (!prefs.setValue(QStringLiteral("shield.settings.v1"), settings.encode()))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_ShieldSettingsSave)->Unit(benchmark::kMicrosecond);

// The store's own share of a save, without the file: encoding the whole value.
void BM_ShieldSettingsEncode(benchmark::State& state)
{
    ShieldSettings settings;
    settings.llmModel = QStringLiteral("deepseek/chat-v3");
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.encode());
}
BENCHMARK(BM_ShieldSettingsEncode)->Unit(benchmark::kMicrosecond);

} // namespace

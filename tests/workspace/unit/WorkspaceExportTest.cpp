#include "workspace/WorkspaceExport.h"

#include "doubles/ManualClock.h"
#include "doubles/MemoryPreferences.h"
#include "support/TempDir.h"
#include "workspace/AgencyStore.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

namespace wexora {
namespace {

class WorkspaceExportTest : public ::testing::Test {
protected:
    MemoryPreferences prefs;
    ManualClock clock;
    AgencyStore store{prefs, clock, nullptr};
    TempDir dir;
};

TEST_F(WorkspaceExportTest, ExportReplacesTheChosenFileWhole)
{
    store.saveDraft(QStringLiteral("稿"), MomentMode::reply);
    const QString path = dir.path() + QLatin1Char('/') + workspace_export::kFileName;
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(4096, 'x'));
    old.close();

    EXPECT_EQ(writeContentExport(store, path), QStringLiteral("已导出"));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(written.readAll()).object();
    EXPECT_EQ(root.value("drafts").toArray().size(), 1);
}

// A failed export says so, with the system's reason, instead of passing silently.
TEST_F(WorkspaceExportTest, UnwritableLocationToastsTheFailureWithItsReason)
{
    QFile blocker(dir.path() + QStringLiteral("/not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::optional<QString> toast =
        writeContentExport(store, blocker.fileName() + QLatin1Char('/') + workspace_export::kFileName);
    ASSERT_TRUE(toast.has_value());
    EXPECT_TRUE(toast->startsWith(QStringLiteral("导出失败："))) << toast->toStdString();
    EXPECT_GT(toast->size(), QStringLiteral("导出失败：").size());
}

} // namespace
} // namespace wexora

#include "shell/UpdateService.h"

#include "doubles/RecordedUpdater.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

TEST(UpdateService, StartsTheUpdaterAndShowsItsOwnSetting)
{
    for (const bool automatic : {true, false}) {
        RecordedUpdater updater(automatic);
        UpdateService service(updater);
        EXPECT_EQ(updater.starts(), 1);
        EXPECT_TRUE(service.isEnabled());
        EXPECT_EQ(service.automaticUpdates(), automatic);
        EXPECT_TRUE(updater.settings().isEmpty()) << "reading the setting changes nothing";
    }
}

TEST(UpdateService, TheToggleSetsCheckingAndDownloadingTogether)
{
    RecordedUpdater updater(true);
    UpdateService service(updater);
    QList<bool> published;
    QObject::connect(&service, &UpdateService::automaticUpdatesChanged, [&](bool value) {
        // Published before it is applied.
        EXPECT_EQ(updater.settings().size(), published.size());
        published.append(value);
    });
    service.setAutomaticUpdates(false);
    service.setAutomaticUpdates(true);
    EXPECT_EQ(published, (QList<bool>{false, true}));
    EXPECT_EQ(updater.settings(), (QList<std::pair<bool, bool>>{{false, false}, {true, true}}));
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
}

TEST(UpdateService, CheckNowGoesToTheUpdater)
{
    RecordedUpdater updater;
    UpdateService service(updater);
    service.checkForUpdates();
    EXPECT_EQ(updater.checks(), 1);
}

} // namespace
} // namespace wexora

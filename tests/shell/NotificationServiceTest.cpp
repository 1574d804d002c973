#include "shell/NotificationService.h"
#include "doubles/ManualClock.h"

#include "doubles/RecordedUserNotifications.h"
#include "platform/AppInfo.h"
#include "platform/Clock.h"
#include "platform/SystemLog.h"
#include "stores/EventLogger.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include "platform/AppPaths.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace std::chrono_literals;

void pumpFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class NotificationServiceTest : public ::testing::Test {
protected:
    StaticAppInfo m_bundle{{{AppInfo::kBundleIdentifier, QStringLiteral("app.wexora.Wexora")}}};
    StaticAppInfo m_noBundle{{}};
    RecordedUserNotifications m_centre;
    TempDir m_dir;
    FixedAppPaths m_paths{m_dir.path()};
    CapturingSystemLog m_systemLog;
    ManualClock m_clock;
    EventLogger m_log{m_paths, m_systemLog, m_clock};

    QList<QJsonObject> loggedEvents()
    {
        m_log.flush();
        QFile file(m_log.filePath());
        QList<QJsonObject> events;
        if (!file.open(QIODevice::ReadOnly))
            return events;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                events.append(QJsonDocument::fromJson(line).object());
        }
        return events;
    }
};

TEST_F(NotificationServiceTest, AuthorisedIsNoneUntilTheCentreAnswers)
{
    NotificationService service(m_centre, m_bundle, &m_log);
    EXPECT_FALSE(service.authorized().has_value());
    m_centre.setAllowed(false);
    service.refreshAuthorization();
    EXPECT_FALSE(service.authorized().has_value());
    ASSERT_TRUE(waitUntil([&] { return service.authorized().has_value(); }));
    EXPECT_EQ(service.authorized(), false);
    m_centre.setAllowed(true);
    service.refreshAuthorization();
    ASSERT_TRUE(waitUntil([&] { return service.authorized() == true; }));
}

TEST_F(NotificationServiceTest, RequestRecordsTheAnswerLogsItAndCallsTheCompletion)
{
    struct Case {
        bool granted;
        QString error;
        const char* level;
    };
    for (const Case& c :
         {Case{true, {}, "info"}, Case{false, QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown:3"), "warn"}}) {
        SCOPED_TRACE(c.level);
        m_centre.setAllowed(c.granted);
        m_centre.setRequestError(c.error);
        NotificationService service(m_centre, m_bundle, &m_log);
        std::optional<bool> completed;
        service.requestAuthorization([&](bool granted) {
            // The published value is set before the completion runs.
            EXPECT_EQ(service.authorized(), granted);
            completed = granted;
        });
        ASSERT_TRUE(waitUntil([&] { return completed.has_value(); }));
        EXPECT_EQ(*completed, c.granted);
        const auto events = loggedEvents();
        ASSERT_FALSE(events.isEmpty());
        const QJsonObject event = events.last();
        EXPECT_EQ(event.value(QStringLiteral("name")).toString(), QStringLiteral("notificationRequest"));
        EXPECT_EQ(event.value(QStringLiteral("category")).toString(), QStringLiteral("shield"));
        EXPECT_EQ(event.value(QStringLiteral("level")).toString(), QString::fromLatin1(c.level));
        const QJsonObject fields = event.value(QStringLiteral("fields")).toObject();
        EXPECT_EQ(fields.value(QStringLiteral("granted")).toString(),
                  c.granted ? QStringLiteral("true") : QStringLiteral("false"));
        EXPECT_EQ(fields.value(QStringLiteral("error")).toString(), c.error);
    }
}

TEST_F(NotificationServiceTest, TapsHandTheChatTitleToOnOpenLater)
{
    NotificationService service(m_centre, m_bundle, &m_log);
    m_centre.open({{QStringLiteral("chat"), QStringLiteral("早")}});
    pumpFor(20); // not yet the centre's delegate: nothing is heard
    QList<std::optional<QString>> opened;
    service.onOpen = [&opened](std::optional<QString> chat) { opened.append(chat); };
    pumpFor(20);
    EXPECT_TRUE(opened.isEmpty());

    service.refreshAuthorization();
    m_centre.open({{QStringLiteral("chat"), QStringLiteral("项目群")}});
    EXPECT_TRUE(opened.isEmpty()) << "handled on a later turn of the event loop";
    m_centre.open({});                                    // the daily report carries no chat
    m_centre.open({{QStringLiteral("chat"), qint64(7)}}); // not a text
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 3; }));
    EXPECT_EQ(opened[0], QStringLiteral("项目群"));
    EXPECT_EQ(opened[1], std::nullopt);
    EXPECT_EQ(opened[2], std::nullopt);
}

TEST_F(NotificationServiceTest, ATapBeforeOnOpenIsSetOnlyCompletes)
{
    NotificationService service(m_centre, m_bundle, &m_log);
    service.refreshAuthorization();
    m_centre.open({{QStringLiteral("chat"), QStringLiteral("项目群")}});
    pumpFor(20);
    int calls = 0;
    service.onOpen = [&calls](std::optional<QString>) { ++calls; };
    pumpFor(20);
    EXPECT_EQ(calls, 0);
}

TEST_F(NotificationServiceTest, WithoutABundleIdentifierTheCentreIsNeverTouched)
{
    NotificationService service(m_centre, m_noBundle, &m_log);
    bool completed = false;
    service.refreshAuthorization();
    service.requestAuthorization([&completed](bool) { completed = true; });
    pumpFor(30);
    EXPECT_EQ(m_centre.queries(), 0);
    EXPECT_EQ(m_centre.requests(), 0);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(service.authorized().has_value());
    int calls = 0;
    service.onOpen = [&calls](std::optional<QString>) { ++calls; };
    m_centre.open({});
    pumpFor(20);
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace wexora

#include "platform/SystemLog.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <mutex>
#include <thread>

using namespace wexora;

namespace {

struct Captured {
    QtMsgType type;
    QString category;
    QString message;
};

std::mutex capturedMutex;
std::vector<Captured> captured;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    std::lock_guard lock(capturedMutex);
    captured.push_back({type, QString::fromUtf8(context.category), message});
}

// Routes Qt messages into `captured` with every level of our categories enabled; restores both afterwards.
class QtMessageCapture {
public:
    QtMessageCapture()
    {
        {
            std::lock_guard lock(capturedMutex);
            captured.clear();
        }
        QLoggingCategory::setFilterRules(QStringLiteral("ai.torvix.*=true\nwexora.test.*=true"));
        m_previous = qInstallMessageHandler(capture);
    }
    ~QtMessageCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    std::vector<Captured> messages() const
    {
        std::lock_guard lock(capturedMutex);
        return captured;
    }

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST(SystemLogTest, QtLogWritesEachLevelToItsCategoryUnchanged)
{
    QtMessageCapture capture;
    QtSystemLog& log = QtSystemLog::shared();
    const QString line = QStringLiteral("09:30:00.125 [INFO] native.probe platform=wecom 100% 项目群");
    log.write(QStringLiteral("native"), SystemLogLevel::debug, line);
    log.write(QStringLiteral("native"), SystemLogLevel::info, QStringLiteral("probe"));
    log.write(QStringLiteral("account"), SystemLogLevel::warning, QStringLiteral("signIn"));
    log.write(QStringLiteral("account"), SystemLogLevel::error, QStringLiteral("tokenExchange %s %n"));

    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 4u);
    const struct {
        QtMsgType type;
        const char* category;
        QString message;
    } expected[] = {
        {QtDebugMsg, "ai.torvix.Quendlewarrow.native", line},
        {QtInfoMsg, "ai.torvix.Quendlewarrow.native", QStringLiteral("probe")},
        {QtWarningMsg, "ai.torvix.Quendlewarrow.account", QStringLiteral("signIn")},
        {QtCriticalMsg, "ai.torvix.Quendlewarrow.account", QStringLiteral("tokenExchange %s %n")},
    };
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i].type, expected[i].type);
        EXPECT_EQ(messages[i].category, QString::fromUtf8(expected[i].category));
        EXPECT_EQ(messages[i].message, expected[i].message);
    }
}

TEST(SystemLogTest, QtLogHonoursCategoryRulesAndItsOwnSubsystem)
{
    QtMessageCapture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("wexora.test.*=true\nwexora.test.*.debug=false"));
    {
        QtSystemLog log(QStringLiteral("wexora.test"));
        log.write(QStringLiteral("app"), SystemLogLevel::debug, QStringLiteral("hidden"));
        log.write(QStringLiteral("app"), SystemLogLevel::info, QStringLiteral("shown"));
    } // categories of a destroyed log are released cleanly

    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].category, QStringLiteral("wexora.test.app"));
    EXPECT_EQ(messages[0].message, QStringLiteral("shown"));
}

TEST(SystemLogTest, QtLogCreatesCategoriesSafelyFromManyThreads)
{
    QtMessageCapture capture;
    QtSystemLog log(QStringLiteral("wexora.test"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 50; ++i)
                log.write(QStringLiteral("c%1").arg(i % 5), SystemLogLevel::info, QStringLiteral("t%1").arg(t));
        });
    for (auto& thread : threads)
        thread.join();

    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 200u);
    for (const auto& m : messages)
        EXPECT_TRUE(m.category.startsWith(QLatin1String("wexora.test.c"))) << m.category.toStdString();
}

TEST(SystemLogTest, CapturingLogKeepsEveryEntryInOrder)
{
    CapturingSystemLog log;
    log.write(QStringLiteral("app"), SystemLogLevel::warning, QStringLiteral("first"));
    log.write(QStringLiteral("llm"), SystemLogLevel::debug, QStringLiteral("second"));
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].category, QStringLiteral("app"));
    EXPECT_EQ(entries[0].level, SystemLogLevel::warning);
    EXPECT_EQ(entries[0].message, QStringLiteral("first"));
    EXPECT_EQ(entries[1].category, QStringLiteral("llm"));
    EXPECT_EQ(entries[1].level, SystemLogLevel::debug);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log] {
            for (int i = 0; i < 100; ++i)
                log.write(QStringLiteral("app"), SystemLogLevel::info, QString::number(i));
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(log.entries().size(), 402u);
}

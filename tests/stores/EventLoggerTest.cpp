#include "stores/EventLogger.h"
#include "doubles/ManualClock.h"

#include "engine/MessageFingerprint.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/SystemLog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>

#include <sys/stat.h>
#include <thread>

using namespace wexora;

namespace {

QDateTime localTime(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

QString expectedFileName(const QDateTime& instant)
{
    return QStringLiteral("events-") + instant.toLocalTime().date().toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".jsonl");
}

QList<QByteArray> fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

LogEvent sampleEvent()
{
    LogEvent event;
    event.id = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"));
    event.ts = QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0), Qt::UTC);
    event.level = LogLevel::info;
    event.category = QStringLiteral("native");
    event.name = QStringLiteral("probe");
    return event;
}

class EventLoggerTest : public ::testing::Test {
protected:
    std::unique_ptr<EventLogger> makeLogger() { return std::make_unique<EventLogger>(paths, systemLog, clock); }

    TempDir dir;
    FixedAppPaths paths{dir.path()};
    CapturingSystemLog systemLog;
    ManualClock clock{localTime(2025, 3, 1, 9, 30)};
};

} // namespace

TEST(LogEventTest, LineOrdersHeadPlatformPidDurationThenFieldsByCodePoint)
{
    LogEvent event = sampleEvent();
    event.ts = localTime(2025, 3, 1, 9, 30, 0, 125);
    EXPECT_EQ(event.line(), QStringLiteral("09:30:00.125 [INFO] native.probe"));

    event.platform = QStringLiteral("wecom");
    event.pid = 4242;
    event.durationMs = 12.345;
    event.fields = {{QStringLiteral("b"), QStringLiteral("2")},
                    {QStringLiteral("a"), QStringLiteral("x y=z")},
                    {QStringLiteral("Z"), QStringLiteral("0")}};
    event.level = LogLevel::warn;
    EXPECT_EQ(event.line(),
              QStringLiteral("09:30:00.125 [WARN] native.probe platform=wecom pid=4242 12.3ms Z=0 a=x y=z b=2"));
}

TEST(LogEventTest, JsonLineHasSortedKeysUnescapedSlashesAndWholeSecondUtc)
{
    LogEvent event = sampleEvent();
    event.ts = QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0, 999), Qt::UTC);
    EXPECT_EQ(
        *event.toJsonLine(),
        QByteArray(
            R"({"category":"native","fields":{},"id":"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B","level":"info","name":"probe","ts":"2025-03-01T09:30:00Z"})"));

    event.platform = QStringLiteral("wecom");
    event.pid = -7;
    event.durationMs = 12.345;
    event.fields = {{QStringLiteral("path"), QStringLiteral("a/b \"q\"\n")},
                    {QStringLiteral("Z"), QStringLiteral("值")}};
    EXPECT_EQ(
        *event.toJsonLine(),
        QByteArray(
            R"({"category":"native","durationMs":12.345,"fields":{"Z":"值","path":"a/b \"q\"\n"},"id":"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B","level":"info","name":"probe","pid":-7,"platform":"wecom","ts":"2025-03-01T09:30:00Z"})"));

    const auto decoded = LogEvent::fromJsonLine(*event.toJsonLine());
    ASSERT_TRUE(decoded);
    LogEvent expected = event;
    expected.ts = QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0), Qt::UTC);
    EXPECT_EQ(*decoded, expected);

    event.durationMs = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(event.toJsonLine()) << "NaN is not JSON";
}

TEST(LogEventTest, DecodingIsStrictAboutRequiredKeysAndTypes)
{
    const QByteArray good = *sampleEvent().toJsonLine();
    ASSERT_TRUE(LogEvent::fromJsonLine(good));
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {R"("level":"info")", R"("level":"INFO")"},
        {R"("level":"info")", R"("level":"notice")"},
        {R"("fields":{})", R"("fields":{"n":1})"},
        {R"("fields":{},)", ""},
        {R"("ts":"2025-03-01T09:30:00Z")", R"("ts":"2025-03-01T09:30:00.5Z")"},
        {R"("ts":"2025-03-01T09:30:00Z")", R"("ts":"yesterday")"},
        {R"("name":"probe")", R"("name":7)"},
        {R"("id":"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B")", R"("id":"not-a-uuid")"},
        {R"("name":"probe")", R"("name":"probe","pid":1.5)"},
        {R"("name":"probe")", R"("name":"probe","platform":3)"},
    };
    for (const auto& c : cases) {
        QByteArray bad = good;
        bad.replace(c.from, c.to);
        ASSERT_NE(bad, good) << c.from;
        EXPECT_FALSE(LogEvent::fromJsonLine(bad)) << bad.constData();
    }
    QByteArray optional = good;
    optional.replace(R"("name":"probe")", R"("name":"probe","pid":12,"durationMs":null)");
    const auto decoded = LogEvent::fromJsonLine(optional);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pid, 12);
    EXPECT_FALSE(decoded->durationMs);
}

TEST(LogLevelTest, StoredNamesOnly)
{
    EXPECT_EQ(fromString<LogLevel>(u"warn"), LogLevel::warn);
    EXPECT_EQ(fromString<LogLevel>(u"warning"), std::nullopt);
    EXPECT_EQ(fromString<LogLevel>(u"Error"), std::nullopt);
    EXPECT_EQ(toString(LogLevel::debug), QStringLiteral("debug"));
}

TEST_F(EventLoggerTest, BodyBecomesLengthAndFingerprintOnly)
{
    auto logger = makeLogger();
    const QString body = QStringLiteral("你好 hello");
    LogEvent event = logger->makeEvent(
        QStringLiteral("shield"), QStringLiteral("incoming"),
        {.fields = {{QStringLiteral("bodyLen"), QStringLiteral("999")}, {QStringLiteral("state"), QStringLiteral("x")}},
         .body = body});
    EXPECT_EQ(event.fields.value(QStringLiteral("bodyLen")), QStringLiteral("8"));
    EXPECT_EQ(event.fields.value(QStringLiteral("bodyFp")), messageFingerprint(body));
    EXPECT_EQ(event.fields.value(QStringLiteral("state")), QStringLiteral("x"));
    EXPECT_EQ(event.ts, clock.now());

    // Grapheme clusters, not UTF-16 units: a family emoji and a flag are one character each.
    event = logger->makeEvent(QStringLiteral("shield"), QStringLiteral("incoming"),
                              {.body = QStringLiteral("👨‍👩‍👧🇨🇳e\u0301")});
    EXPECT_EQ(event.fields.value(QStringLiteral("bodyLen")), QStringLiteral("3"));

    event = logger->makeEvent(QStringLiteral("shield"), QStringLiteral("x"),
                              {.fields = {{QStringLiteral("bodyLen"), QStringLiteral("999")}}});
    EXPECT_EQ(event.fields.value(QStringLiteral("bodyLen")), QStringLiteral("999")) << "kept without a body";
    EXPECT_FALSE(event.fields.contains(QStringLiteral("bodyFp")));
}

TEST_F(EventLoggerTest, NoMessageTextReachesTheFileOrTheSystemLog)
{
    const QStringList bodies{QStringLiteral("你这个方案完全是垃圾，明天之前必须重做"),
                             QStringLiteral("Zyxwvut confidential quarterly numbers"),
                             QStringLiteral("张三说：\n别再拖了 deadline是周五")};
    auto logger = makeLogger();
    for (const QString& body : bodies) {
        for (LogLevel level : {LogLevel::debug, LogLevel::info, LogLevel::warn, LogLevel::error})
            logger->log(QStringLiteral("shield"), QStringLiteral("incoming"),
                        {.level = level, .platform = ChatSource::wecom, .body = body});
    }
    logger->flush();

    QFile file(logger->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    ASSERT_EQ(written.count('\n'), bodies.size() * 4);
    QString systemText;
    for (const auto& entry : systemLog.entries())
        systemText += entry.message + QLatin1Char('\n');
    for (const QString& body : bodies) {
        EXPECT_FALSE(written.contains(body.toUtf8()));
        EXPECT_TRUE(written.contains(messageFingerprint(body).toUtf8()));
        for (const QString& word : body.split(QRegularExpression(QStringLiteral("[\\s，：]+")), Qt::SkipEmptyParts)) {
            EXPECT_FALSE(written.contains(word.toUtf8())) << qPrintable(word);
            EXPECT_FALSE(systemText.contains(word)) << qPrintable(word);
        }
    }
}

TEST_F(EventLoggerTest, AppendsOneParsableLinePerEventInOrderToTheLaunchDaysFile)
{
    auto logger = makeLogger();
    EXPECT_EQ(logger->filePath(), paths.logs() + QLatin1Char('/') + expectedFileName(clock.now()));
    ASSERT_TRUE(logger->isFileOpen());
    for (int i = 0; i < 50; ++i)
        logger->log(QStringLiteral("llm"), QStringLiteral("step"),
                    {.pid = i, .fields = {{QStringLiteral("i"), QString::number(i)}}});
    logger->flush();

    const QList<QByteArray> lines = fileLines(logger->filePath());
    ASSERT_EQ(lines.size(), 50);
    for (int i = 0; i < 50; ++i) {
        const auto event = LogEvent::fromJsonLine(lines[i]);
        ASSERT_TRUE(event) << lines[i].constData();
        EXPECT_EQ(event->pid, i);
        EXPECT_EQ(event->category, QStringLiteral("llm"));
        EXPECT_EQ(event->ts, clock.now());
    }

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(logger->filePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(EventLoggerTest, ALaterRunOfTheSameDayAppendsAndClosesATornLine)
{
    {
        auto first = makeLogger();
        first->log(QStringLiteral("app"), QStringLiteral("first"));
    } // destruction writes what is queued
    const QString path = paths.logs() + QLatin1Char('/') + expectedFileName(clock.now());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(R"({"category":"app","fie)"); // an earlier run died mid-line
    }
    clock.advance(3600 * 1000);
    auto second = makeLogger();
    EXPECT_EQ(second->filePath(), path);
    second->log(QStringLiteral("app"), QStringLiteral("second"));
    second->flush();

    const QList<QByteArray> lines = fileLines(path);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(LogEvent::fromJsonLine(lines[0])->name, QStringLiteral("first"));
    EXPECT_FALSE(LogEvent::fromJsonLine(lines[1]));
    ASSERT_TRUE(LogEvent::fromJsonLine(lines[2]));
    EXPECT_EQ(LogEvent::fromJsonLine(lines[2])->name, QStringLiteral("second"));
}

TEST_F(EventLoggerTest, EventsAfterMidnightStayInTheLaunchDaysFile)
{
    clock.set(localTime(2025, 3, 1, 23, 50));
    auto logger = makeLogger();
    clock.set(localTime(2025, 3, 2, 0, 5));
    logger->log(QStringLiteral("shield"), QStringLiteral("late"));
    logger->flush();
    EXPECT_EQ(dir.entries(QStringLiteral("state/Quendlewarrow/logs")),
              QStringList{QStringLiteral("events-20250301.jsonl")});
    const QList<QByteArray> lines = fileLines(logger->filePath());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(LogEvent::fromJsonLine(lines[0])->ts, localTime(2025, 3, 2, 0, 5));
}

TEST_F(EventLoggerTest, FileNameAndTimesDoNotFollowTheUsersLocale)
{
    const QLocale previous;
    for (const char* name : {"ar_EG", "th_TH", "fa_IR"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        auto logger = makeLogger();
        EXPECT_TRUE(logger->filePath().endsWith(QStringLiteral("/events-20250301.jsonl"))) << name;
        LogEvent event = sampleEvent();
        event.ts = localTime(2025, 3, 1, 9, 30, 0, 125);
        event.durationMs = 1.26;
        EXPECT_EQ(event.line(), QStringLiteral("09:30:00.125 [INFO] native.probe 1.3ms")) << name;
    }
    QLocale::setDefault(previous);
}

TEST_F(EventLoggerTest, SystemLogGetsOnlyTheNameAtInfoAndAboveAndTheLineAtDebug)
{
    auto logger = makeLogger();
    const LogFields fields{{QStringLiteral("state"), QStringLiteral("attached")}};
    logger->log(QStringLiteral("native"), QStringLiteral("probe"),
                {.level = LogLevel::debug, .platform = ChatSource::wecom, .fields = fields});
    logger->log(QStringLiteral("native"), QStringLiteral("probe"),
                {.level = LogLevel::info, .platform = ChatSource::wecom, .fields = fields});
    logger->log(QStringLiteral("native"), QStringLiteral("probe"), {.level = LogLevel::warn, .fields = fields});
    logger->log(QStringLiteral("account"), QStringLiteral("refreshFailed"),
                {.level = LogLevel::error, .fields = fields});

    const auto entries = systemLog.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].level, SystemLogLevel::debug);
    EXPECT_TRUE(entries[0].message.endsWith(QStringLiteral("[DEBUG] native.probe platform=wecom state=attached")))
        << qPrintable(entries[0].message);
    EXPECT_EQ(entries[1].level, SystemLogLevel::info);
    EXPECT_EQ(entries[1].message, QStringLiteral("probe"));
    EXPECT_EQ(entries[2].level, SystemLogLevel::error);
    EXPECT_EQ(entries[2].message, QStringLiteral("probe"));
    EXPECT_EQ(entries[3].category, QStringLiteral("account"));
    EXPECT_EQ(entries[3].level, SystemLogLevel::error);
    EXPECT_EQ(entries[3].message, QStringLiteral("refreshFailed"));
}

TEST_F(EventLoggerTest, UnwritableLogsFolderTurnsOnlyTheFileSideOff)
{
    // A file where the folder should be: the folder cannot be created, even by root.
    ASSERT_TRUE(dir.write(QStringLiteral("state"), "not a folder"));
    auto logger = makeLogger();
    EXPECT_FALSE(logger->isFileOpen());
    logger->log(QStringLiteral("app"), QStringLiteral("start"), {.level = LogLevel::warn});
    logger->flush();
    ASSERT_EQ(systemLog.entries().size(), 1u);
    EXPECT_EQ(systemLog.entries()[0].message, QStringLiteral("start"));
    EXPECT_EQ(dir.entries(), QStringList{QStringLiteral("state")});
}

TEST_F(EventLoggerTest, EventThatIsNotJsonIsLeftOutOfTheFileOnly)
{
    auto logger = makeLogger();
    logger->log(QStringLiteral("llm"), QStringLiteral("bad"), {.durationMs = std::numeric_limits<double>::infinity()});
    logger->log(QStringLiteral("llm"), QStringLiteral("good"), {.durationMs = 3.5});
    logger->flush();
    const QList<QByteArray> lines = fileLines(logger->filePath());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(LogEvent::fromJsonLine(lines[0])->durationMs, 3.5);
    EXPECT_EQ(systemLog.entries().size(), 2u);
}

TEST_F(EventLoggerTest, TwoAppendersOnOneFileNeverOverwriteEachOthersLines)
{
    // Two loggers stand for two processes: each has its own open file description.
    auto a = makeLogger();
    auto b = makeLogger();
    ASSERT_EQ(a->filePath(), b->filePath());
    const QString big(3000, QLatin1Char('x')); // lines far larger than a pipe buffer
    constexpr int perLogger = 400;
    auto run = [&](EventLogger& logger, const QString& who) {
        for (int i = 0; i < perLogger; ++i)
            logger.log(QStringLiteral("app"), who,
                       {.fields = {{QStringLiteral("i"), QString::number(i)}, {QStringLiteral("pad"), big}}});
    };
    std::thread ta(run, std::ref(*a), QStringLiteral("a"));
    std::thread tb(run, std::ref(*b), QStringLiteral("b"));
    ta.join();
    tb.join();
    a->flush();
    b->flush();

    const QList<QByteArray> lines = fileLines(a->filePath());
    ASSERT_EQ(lines.size(), 2 * perLogger);
    QMap<QString, int> next{{QStringLiteral("a"), 0}, {QStringLiteral("b"), 0}};
    for (const QByteArray& line : lines) {
        const auto event = LogEvent::fromJsonLine(line);
        ASSERT_TRUE(event) << line.left(80).constData();
        // Each logger's lines stay whole and in the order they were logged.
        EXPECT_EQ(event->fields.value(QStringLiteral("i")).toInt(), next[event->name]++);
    }
    EXPECT_EQ(next.value(QStringLiteral("a")), perLogger);
    EXPECT_EQ(next.value(QStringLiteral("b")), perLogger);
}

TEST_F(EventLoggerTest, LoggingFromManyThreadsLosesNothing)
{
    auto logger = makeLogger();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < 200; ++i)
                logger->log(QStringLiteral("native"), QStringLiteral("t%1").arg(t));
        });
    }
    for (auto& thread : threads)
        thread.join();
    logger->flush();
    const QList<QByteArray> lines = fileLines(logger->filePath());
    EXPECT_EQ(lines.size(), 8 * 200);
    EXPECT_EQ(systemLog.entries().size(), 8u * 200u);
}

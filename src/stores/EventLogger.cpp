#include "stores/EventLogger.h"

#include "base/TextUnits.h"
#include "engine/MessageFingerprint.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/FileIo.h"
#include "platform/SystemLog.h"

#include <pthread.h>

namespace wexora {

namespace {

SystemLogLevel systemLevel(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return SystemLogLevel::debug;
    case LogLevel::info:
        return SystemLogLevel::info;
    case LogLevel::warn:
    case LogLevel::error:
        break;
    }
    return SystemLogLevel::error;
}

} // namespace

EventLogger::EventLogger(const AppPaths& paths, SystemLog& systemLog, const Clock& clock)
    : m_systemLog(systemLog), m_clock(clock)
{
    const QString folder = paths.logs();
    if (!folder.isEmpty()) {
        // The launch day in the machine's time zone, Gregorian digits whatever the user's locale.
        const QDate day = m_clock.now().toLocalTime().date();
        m_filePath = folder + QLatin1Char('/') +
                     QString::asprintf("events-%04d%02d%02d.jsonl", day.year(), day.month(), day.day());
        openFile(folder);
    }
    m_worker = std::thread([this] { run(); });
    // Thread names are limited to 15 bytes; the full label is kQueueLabel.
    pthread_setname_np(m_worker.native_handle(), "Quendlewarr.log");
}

EventLogger::~EventLogger()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

EventLogger& EventLogger::shared()
{
    static EventLogger* const instance = [] {
        static const XdgAppPaths paths;
        return new EventLogger(paths, QtSystemLog::shared(), SystemClock::shared()); // never destroyed on purpose
    }();
    return *instance;
}

void EventLogger::openFile(const QString& folder)
{
    // The log tells what the user did and when: new folders are kept to their owner.
    if (!files::makePrivateFolder(folder))
        return;
    if (auto file = AppendFile::open(m_filePath, 0600))
        m_file.emplace(std::move(*file));
}

LogEvent EventLogger::makeEvent(const QString& category, const QString& name, LogDetails details) const
{
    LogEvent event;
    event.id = QUuid::createUuid();
    event.ts = m_clock.now();
    event.level = details.level;
    event.category = category;
    event.name = name;
    if (details.platform)
        event.platform = toString(*details.platform);
    event.pid = details.pid;
    event.durationMs = details.durationMs;
    event.fields = std::move(details.fields);
    if (details.body) {
        // The body itself goes nowhere: only its length and fingerprint.
        event.fields.insert(QStringLiteral("bodyLen"), QString::number(text::characterCount(*details.body)));
        event.fields.insert(QStringLiteral("bodyFp"), messageFingerprint(*details.body));
    }
    return event;
}

void EventLogger::log(const QString& category, const QString& name, LogDetails details)
{
    LogEvent event = makeEvent(category, name, std::move(details));
    const QString line = event.line();
    // The system log keeps the event name only; the whole line (fields, platform) only at debug level.
    m_systemLog.write(category, systemLevel(event.level), event.level == LogLevel::debug ? line : name);
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(event));
        ++m_enqueued;
    }
    m_wake.notify_one();
}

void EventLogger::flush()
{
    std::unique_lock lock(m_mutex);
    const quint64 target = m_enqueued;
    m_drained.wait(lock, [&] { return m_written >= target; });
}

void EventLogger::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty() && m_stopping)
            return;
        std::deque<LogEvent> batch;
        batch.swap(m_queue);
        lock.unlock();
        for (const LogEvent& event : batch)
            write(event);
        lock.lock();
        m_written += batch.size();
        m_drained.notify_all();
    }
}

void EventLogger::write(const LogEvent& event)
{
    if (!m_file)
        return;
    const std::optional<QByteArray> json = event.toJsonLine();
    if (!json)
        return; // cannot be written as JSON; its system-log entry is already out
    // A line the disk refused is lost; the logger never fails its callers.
    (void)m_file->appendLine(*json);
}

} // namespace wexora

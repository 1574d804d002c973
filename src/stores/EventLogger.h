#pragma once

#include "platform/AppendFile.h"
#include "stores/ChatSource.h"
#include "stores/LogEvent.h"
#include "stores/LogLevel.h"

#include <QtCore/QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace wexora {

class AppPaths;
class Clock;
class SystemLog;

// What an event carries besides its category and name. Written with designated initialisers:
//   log.log(QStringLiteral("native"), QStringLiteral("probe"), {.level = LogLevel::warn, .platform = ChatSource::wecom});
// Every member has a default member initialiser so that naming only some of them does not warn.
struct LogDetails {
    LogLevel level = LogLevel::info;
    std::optional<ChatSource> platform{};
    std::optional<qint32> pid{};
    std::optional<double> durationMs{};
    LogFields fields{};
    // The body of a message the event is about. Its text is written nowhere: only "bodyLen" (user-perceived
    // characters) and "bodyFp" (its message fingerprint) are added to the fields, replacing any given ones.
    std::optional<QString> body{};
};

// The diagnostic record of the process. Every event goes at once to the system log (only the event name
// at info level and above, the whole line at debug) and, on the logger's own serial worker, as one JSON
// line appended to "events-<yyyyMMdd>.jsonl" in the logs folder. The file is chosen once, from the date
// at construction, so events after midnight stay in the launch day's file.
//
// The file is an AppendFile (O_APPEND, created with mode 0600, in a folder created with mode 0700): each line is
// one write, so several processes appending to the same file never overwrite each other's lines. When the folder
// or file cannot be created or opened, the file side is off for the whole run; the system log still gets every
// event.
//
// log() may be called from any thread, never blocks on disk and never fails.
class EventLogger {
public:
    // The label of the serial queue that writes the file.
    static constexpr const char* kQueueLabel = "ai.torvix.Quendlewarrow.log";

    EventLogger(const AppPaths& paths, SystemLog& systemLog, const Clock& clock);
    // Writes whatever is still queued, then stops the worker.
    ~EventLogger();
    EventLogger(const EventLogger&) = delete;
    EventLogger& operator=(const EventLogger&) = delete;

    // The process-wide logger over the XDG folders, the system log and the system clock; created on first
    // use (once, even when first touched from two threads) and never destroyed.
    static EventLogger& shared();

    void log(const QString& category, const QString& name, LogDetails details = {});

    // Builds the event log() would record, fields for the body included; nothing is written.
    LogEvent makeEvent(const QString& category, const QString& name, LogDetails details) const;

    // The file of this run (empty when the logs folder is unknown).
    QString filePath() const { return m_filePath; }
    // Whether the file side is on (the file could be opened for appending).
    bool isFileOpen() const { return m_file.has_value(); }
    // Waits until every event logged before this call has been written (or dropped).
    void flush();

private:
    void openFile(const QString& folder);
    void run();
    void write(const LogEvent& event);

    SystemLog& m_systemLog;
    const Clock& m_clock;
    QString m_filePath;
    std::optional<AppendFile> m_file; // written by the worker only

    std::mutex m_mutex; // guards the queue below only
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<LogEvent> m_queue;
    quint64 m_enqueued = 0;
    quint64 m_written = 0;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace wexora

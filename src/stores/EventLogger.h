#pragma once

#include "base/EventLog.h"
#include "platform/AppendFile.h"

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

// The diagnostic record of the process. Every event goes at once to the system log (only the event name
// at info level and above, the whole line at debug) and, on the logger's own serial worker, as one JSON
// line appended to "events-<yyyyMMdd>.jsonl" in the logs folder. The file is chosen once, from the date
// at construction, so events after midnight stay in the launch day's file.
//
// The file is an AppendFile (O_APPEND, created with mode 0600, in a folder created with mode 0700): each line is
// one write, so several processes appending to the same file never overwrite each other's lines. When the folder
// or file cannot be created or opened, the file side is off for the whole run; the system log still gets every
// event.
class EventLogger : public EventLog {
public:
    // The label of the serial queue that writes the file.
    static constexpr const char* kQueueLabel = "ai.torvix.Quendlewarrow.log";

    EventLogger(const AppPaths& paths, SystemLog& systemLog, const Clock& clock);
    // Writes whatever is still queued, then stops the worker.
    ~EventLogger() override;
    EventLogger(const EventLogger&) = delete;
    EventLogger& operator=(const EventLogger&) = delete;

    // The process-wide logger over the XDG folders, the system log and the system clock; created on first
    // use (once, even when first touched from two threads) and never destroyed.
    static EventLogger& shared();

    void log(const QString& category, const QString& name, LogDetails details = {}) override;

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

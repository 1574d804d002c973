#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <mutex>

class QThread;
class QObject;

namespace wexora {

// A serial work queue on a thread of its own: work items run one after another, in the order they
// were queued. The thread carries the queue's label as its name. Destroying the queue lets the
// running item finish, drops the items not yet started and stops the thread.
class SerialQueue {
public:
    explicit SerialQueue(const QString& label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    QString label() const { return m_label; }
    void async(std::function<void()> work);
    // True when called from a work item of this queue.
    bool isCurrent() const;

private:
    QString m_label;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_context;
    std::once_flag m_started;
};

} // namespace wexora

#include "platform/SerialQueue.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QThread>

namespace wexora {

SerialQueue::SerialQueue(const QString& label)
    : m_label(label), m_thread(std::make_unique<QThread>()), m_context(std::make_unique<QObject>())
{
    m_thread->setObjectName(label);
    m_context->moveToThread(m_thread.get());
}

SerialQueue::~SerialQueue()
{
    // The item running now finishes; items not yet started are dropped (nobody waits for them).
    if (m_thread->isRunning()) {
        m_thread->quit();
        m_thread->wait();
    }
    m_context.reset();
}

void SerialQueue::async(std::function<void()> work)
{
    // The thread starts with the first item, so a queue that is never used costs no thread.
    std::call_once(m_started, [this] { m_thread->start(QThread::HighestPriority); });
    QMetaObject::invokeMethod(m_context.get(), std::move(work), Qt::QueuedConnection);
}

bool SerialQueue::isCurrent() const
{
    return QThread::currentThread() == m_thread.get();
}

} // namespace wexora

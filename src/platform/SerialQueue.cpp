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
    m_thread->start(QThread::HighestPriority);
}

SerialQueue::~SerialQueue()
{
    // A quit request queued behind the pending work lets that work finish first.
    QThread* thread = m_thread.get();
    QMetaObject::invokeMethod(
        m_context.get(), [thread] { thread->quit(); }, Qt::QueuedConnection);
    m_thread->wait();
    m_context.reset();
}

void SerialQueue::async(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_context.get(), std::move(work), Qt::QueuedConnection);
}

bool SerialQueue::isCurrent() const
{
    return QThread::currentThread() == m_thread.get();
}

} // namespace wexora

#include "doubles/SimulatedKeyPoster.h"

#include "doubles/SimulatedAccessibility.h"
#include "platform/Pasteboard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

namespace wexora {

SimulatedKeyPoster::SimulatedKeyPoster(std::shared_ptr<SimulatedAccessibility> accessibility,
                                       std::shared_ptr<Pasteboard> pasteboard)
    : m_accessibility(std::move(accessibility)), m_pasteboard(std::move(pasteboard))
{}

void SimulatedKeyPoster::setLag(int milliseconds)
{
    std::lock_guard lock(m_mutex);
    m_lag = std::max(0, milliseconds);
}

void SimulatedKeyPoster::setFailingKey(Qt::Key key)
{
    std::lock_guard lock(m_mutex);
    m_failingKey = key;
}

QList<SimulatedKeyPoster::Post> SimulatedKeyPoster::posts() const
{
    std::lock_guard lock(m_mutex);
    return m_posts;
}

bool SimulatedKeyPoster::postKey(qint64 pid, QKeyCombination keys)
{
    int lag = 0;
    const Post post{pid, keys};
    {
        std::lock_guard lock(m_mutex);
        if (keys.key() != Qt::Key_unknown && keys.key() == m_failingKey) {
            return false;
        }
        m_posts.append(post);
        lag = m_lag;
    }
    if (lag == 0 || !QCoreApplication::instance()) {
        apply(post);
    } else {
        // Held weakly: a sink destroyed before its lag ends applies nothing.
        std::weak_ptr<int> lifetime = m_lifetime;
        QTimer::singleShot(lag, QCoreApplication::instance(), [this, post, lifetime] {
            if (lifetime.lock()) {
                apply(post);
            }
        });
    }
    return true;
}

void SimulatedKeyPoster::apply(const Post& post)
{
    const Qt::Key key = post.keys.key();
    const Qt::KeyboardModifiers modifiers = post.keys.keyboardModifiers();
    const bool command = modifiers.testFlag(kCommandModifier);
    if (key == Qt::Key_A && command) {
        m_accessibility->selectAllInFocused(post.pid);
    } else if (key == Qt::Key_V && command) {
        if (const auto text = m_pasteboard->string()) {
            m_accessibility->insertInFocused(post.pid, *text);
        }
    } else if (key == Qt::Key_Backspace && modifiers == Qt::NoModifier) {
        m_accessibility->deleteSelectionInFocused(post.pid);
    }
}

} // namespace wexora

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

void SimulatedKeyPoster::setFailingKey(int keyCode)
{
    std::lock_guard lock(m_mutex);
    m_failingKey = keyCode;
}

QList<SimulatedKeyPoster::Post> SimulatedKeyPoster::posts() const
{
    std::lock_guard lock(m_mutex);
    return m_posts;
}

bool SimulatedKeyPoster::postKey(qint64 pid, int keyCode, quint64 flags)
{
    int lag = 0;
    const Post post{pid, keyCode, flags};
    {
        std::lock_guard lock(m_mutex);
        if (keyCode == m_failingKey) {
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
    const bool command = (post.flags & kCommandFlag) != 0;
    if (post.keyCode == kKeyA && command) {
        m_accessibility->selectAllInFocused(post.pid);
    } else if (post.keyCode == kKeyV && command) {
        if (const auto text = m_pasteboard->string()) {
            m_accessibility->insertInFocused(post.pid, *text);
        }
    } else if (post.keyCode == kKeyDelete && post.flags == 0) {
        m_accessibility->deleteSelectionInFocused(post.pid);
    }
}

} // namespace wexora

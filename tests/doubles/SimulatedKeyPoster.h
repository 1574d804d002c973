#pragma once

#include "platform/KeyPoster.h"

#include <QtCore/QList>

#include <memory>
#include <mutex>

namespace wexora {

class SimulatedAccessibility;
class Pasteboard;

// A key sink for the simulated desktop: ⌘A, ⌘V and Backspace act on the focused editable
// element of the target process the way a text field does (select all, paste the pasteboard's text,
// delete the selection), after a scripted lag on the main thread. Every post is recorded.
class SimulatedKeyPoster final : public KeyPoster {
public:
    struct Post {
        qint64 pid = 0;
        QKeyCombination keys;
        bool operator==(const Post&) const = default;
    };

    SimulatedKeyPoster(std::shared_ptr<SimulatedAccessibility> accessibility, std::shared_ptr<Pasteboard> pasteboard);

    // Milliseconds between a post and its effect; 0 applies it before postKey returns.
    void setLag(int milliseconds);
    // Event creation fails for this key from now on, whatever its modifiers (Qt::Key_unknown: never fails).
    void setFailingKey(Qt::Key key);
    QList<Post> posts() const;

    bool postKey(qint64 pid, QKeyCombination keys) override;

private:
    void apply(const Post& post);

    std::shared_ptr<SimulatedAccessibility> m_accessibility;
    std::shared_ptr<Pasteboard> m_pasteboard;
    mutable std::mutex m_mutex;
    QList<Post> m_posts;
    int m_lag = 0;
    Qt::Key m_failingKey = Qt::Key_unknown;
    // Lagged posts hold this weakly and apply nothing once the sink is gone (main thread only).
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace wexora

#pragma once

#include <QtCore/QtGlobal>

#include <atomic>
#include <memory>

namespace wexora {

class Accessibility;

// The shared state behind element references. A reference names one element of one process; the
// backend that made it answers every request on it. The messaging time-out belongs to the
// reference, as it does on the platform the system was designed for.
struct AXElementHandle {
    std::weak_ptr<Accessibility> backend;
    quint64 identity = 0; // unique per element within its backend
    qint64 pid = 0;
    // Seconds; 0 means the backend's default. Shared by copies of the same reference.
    std::atomic<double> messagingTimeout{0.0};
};

// A reference to an element of another application's accessibility tree: a cheap value. Copies
// share one reference (and its time-out); two references are the same element when their backend
// and identity agree. Requests on a reference whose backend is gone fail as an invalid element.
class AXElement {
public:
    AXElement() = default;
    explicit AXElement(std::shared_ptr<AXElementHandle> handle) : m_handle(std::move(handle)) {}

    bool isNull() const { return !m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    quint64 identity() const { return m_handle ? m_handle->identity : 0; }
    qint64 pid() const { return m_handle ? m_handle->pid : 0; }
    std::shared_ptr<Accessibility> backend() const;

    // Seconds this reference's requests may wait for the client; 0 is the backend's default.
    double messagingTimeout() const { return m_handle ? m_handle->messagingTimeout.load() : 0.0; }
    void setMessagingTimeout(double seconds) const;

    // The same element of the same backend (CFEqual on the original platform).
    bool operator==(const AXElement& other) const;

private:
    std::shared_ptr<AXElementHandle> m_handle;
};

} // namespace wexora

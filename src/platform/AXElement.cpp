#include "platform/AXElement.h"

#include "platform/Accessibility.h"

namespace wexora {

std::shared_ptr<Accessibility> AXElement::backend() const
{
    return m_handle ? m_handle->backend.lock() : nullptr;
}

void AXElement::setMessagingTimeout(double seconds) const
{
    if (m_handle) {
        m_handle->messagingTimeout.store(seconds < 0 ? 0.0 : seconds);
    }
}

bool AXElement::operator==(const AXElement& other) const
{
    if (!m_handle || !other.m_handle) {
        return !m_handle && !other.m_handle;
    }
    if (m_handle == other.m_handle) {
        return true;
    }
    return m_handle->identity == other.m_handle->identity && !m_handle->backend.owner_before(other.m_handle->backend) &&
           !other.m_handle->backend.owner_before(m_handle->backend);
}

} // namespace wexora

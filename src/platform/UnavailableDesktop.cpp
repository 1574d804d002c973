#include "platform/UnavailableDesktop.h"

namespace wexora {

AXElement UnavailableAccessibility::applicationElement(qint64 pid)
{
    // An element must come back; every request on it fails.
    auto handle = std::make_shared<AXElementHandle>();
    handle->backend = weak_from_this();
    handle->pid = pid;
    handle->identity = ++m_nextIdentity;
    return AXElement(handle);
}

int UnavailableWorkspace::addObserver(Observer)
{
    // A token is owed (never 0); nothing is ever told to it.
    return m_next++;
}

} // namespace wexora

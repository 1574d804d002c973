#include "engine/ReferenceMode.h"

namespace wexora {

namespace {

thread_local bool referenceModeActive = false;

} // namespace

bool ReferenceMode::active()
{
    return referenceModeActive;
}

ReferenceMode::Scope::Scope() : m_previous(referenceModeActive)
{
    referenceModeActive = true;
}

ReferenceMode::Scope::~Scope()
{
    referenceModeActive = m_previous;
}

} // namespace wexora

#include "engine/OutgoingCheck.h"

namespace wexora {

const OutgoingCheck& OutgoingCheck::empty()
{
    static const OutgoingCheck value;
    return value;
}

} // namespace wexora

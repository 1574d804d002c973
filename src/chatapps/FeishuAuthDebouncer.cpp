#include "chatapps/FeishuAuthDebouncer.h"

namespace wexora {

FeishuAuthState FeishuAuthDebouncer::step(FeishuAuthState reading)
{
    if (reading == FeishuAuthState::unknown && isReady(current)) {
        ++unknownStreak;
        if (unknownStreak < unknownTolerance)
            return current;
    }
    unknownStreak = 0;
    current = reading;
    return current;
}

void FeishuAuthDebouncer::reset()
{
    current = FeishuAuthState::unknown;
    unknownStreak = 0;
}

} // namespace wexora

#include "chatapps/NativeWindowMissTracker.h"

namespace wexora {

bool NativeWindowMissTracker::recordMiss(double now)
{
    ++misses;
    if (!firstMissAt) {
        firstMissAt = now;
    }
    if (!grace) {
        return misses >= limit;
    }
    return now - *firstMissAt >= *grace;
}

void NativeWindowMissTracker::reset()
{
    misses = 0;
    firstMissAt.reset();
}

} // namespace wexora

#include "platform/ThreadPriority.h"

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace wexora {

void lowerCurrentThreadPriority()
{
    // On Linux a niceness set for a thread id applies to that thread alone.
    const auto thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (current == -1 && errno != 0)
        return;
    (void)::setpriority(PRIO_PROCESS, thread, std::min(current + 10, 19));
}

} // namespace wexora

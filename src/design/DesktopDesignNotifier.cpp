#include "design/DesktopDesignNotifier.h"

namespace wexora {

DesktopDesignNotifier& DesktopDesignNotifier::instance()
{
    static DesktopDesignNotifier notifier;
    return notifier;
}

} // namespace wexora

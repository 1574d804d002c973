#include "design/DesignResources.h"

#include <QtCore/QtGlobal>

// Q_INIT_RESOURCE names a function at global scope, so it cannot be called from inside a namespace.
static void initDesignResources()
{
    Q_INIT_RESOURCE(symbols);
    Q_INIT_RESOURCE(art);
}

namespace wexora {

void ensureDesignResources()
{
    static const bool done = [] {
        initDesignResources();
        return true;
    }();
    Q_UNUSED(done)
}

} // namespace wexora

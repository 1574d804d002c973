#include "app/DesignResources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initDesignResources()
{
    Q_INIT_RESOURCE(art);
    Q_INIT_RESOURCE(symbols);
}

namespace wexora {

void ensureDesignResources()
{
    static const bool done = [] {
        initDesignResources();
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace wexora

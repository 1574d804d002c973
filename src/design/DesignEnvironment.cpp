#include "design/DesignEnvironment.h"

namespace wexora {

bool DesignEnvironment::sameAs(const DesignEnvironment& other) const
{
    return palette == other.palette && agencyDesign == other.agencyDesign && skin.id == other.skin.id &&
           skin.background == other.skin.background && colorScheme == other.colorScheme &&
           reduceMotion == other.reduceMotion;
}

const DesignEnvironment& DesignEnvironment::defaults()
{
    static const DesignEnvironment environment;
    return environment;
}

} // namespace wexora

#include "design/SkinCopy.h"

#include "design/SkinTables.h"

namespace wexora {

// Function-local statics: built once, safe when two threads meet them first at once.
const SkinCopy& SkinCopy::glass()
{
    static const SkinCopy copy = makeSkinCopyGlass();
    return copy;
}

const SkinCopy& SkinCopy::soft()
{
    static const SkinCopy copy = makeSkinCopySoft();
    return copy;
}

const SkinCopy& SkinCopy::fire()
{
    static const SkinCopy copy = makeSkinCopyFire();
    return copy;
}

const SkinCopy& SkinCopy::neon()
{
    static const SkinCopy copy = makeSkinCopyNeon(glass());
    return copy;
}

const SkinCopy& SkinCopy::agency()
{
    static const SkinCopy copy = glass();
    return copy;
}

} // namespace wexora

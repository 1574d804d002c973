#include "backend/HeaderValue.h"

namespace wexora {

bool isSafeHeaderValue(QStringView value)
{
    for (const QChar c : value) {
        const char16_t unit = c.unicode();
        if (unit < 0x20 || unit == 0x7f)
            return false;
    }
    return true;
}

} // namespace wexora

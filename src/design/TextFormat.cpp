#include "design/TextFormat.h"

namespace wexora {

QString TextFormat::operator()(qint64 count) const
{
    // QString::number never groups digits and knows no locale.
    return (*this)(QString::number(count));
}

QString TextFormat::operator()(QStringView text) const
{
    if (!usesValue)
        return before;
    return before + text.toString() + after;
}

} // namespace wexora

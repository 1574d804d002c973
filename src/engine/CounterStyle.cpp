#include "engine/CounterStyle.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 4> kNames{u"evidence", u"soul", u"antiPUA", u"thickBlack"};
} // namespace

QString toString(CounterStyle value)
{
    return enumName(kNames, value);
}

std::optional<CounterStyle> counterStyleFromString(QStringView text)
{
    return enumFromName<CounterStyle>(kNames, text);
}

} // namespace wexora

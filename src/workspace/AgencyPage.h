#pragma once

#include "base/EnumNames.h"

namespace wexora {

// The pages of the main window, named by their stored form (fromString<AgencyPage> takes exactly one of them).
enum class AgencyPage { moment, ideas, voice, make, help };

constexpr std::u16string_view caseName(AgencyPage value)
{
    switch (value) {
    case AgencyPage::moment:
        return u"moment";
    case AgencyPage::ideas:
        return u"ideas";
    case AgencyPage::voice:
        return u"voice";
    case AgencyPage::make:
        return u"make";
    case AgencyPage::help:
        return u"help";
    }
    return {};
}

} // namespace wexora

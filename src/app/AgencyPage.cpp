#include "app/AgencyPage.h"

#include <array>

namespace wexora {

namespace {

constexpr std::array kPages{AgencyPage::moment, AgencyPage::ideas, AgencyPage::voice, AgencyPage::make,
                            AgencyPage::help};

} // namespace

QString toString(AgencyPage page)
{
    switch (page) {
    case AgencyPage::moment:
        return QStringLiteral("moment");
    case AgencyPage::ideas:
        return QStringLiteral("ideas");
    case AgencyPage::voice:
        return QStringLiteral("voice");
    case AgencyPage::make:
        return QStringLiteral("make");
    case AgencyPage::help:
        return QStringLiteral("help");
    }
    return {};
}

std::optional<AgencyPage> agencyPageFromString(QStringView text)
{
    for (const AgencyPage page : kPages) {
        if (text == toString(page))
            return page;
    }
    return std::nullopt;
}

} // namespace wexora

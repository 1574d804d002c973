#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace wexora {

// The pages of the main window, named by their stored form.
enum class AgencyPage { moment, ideas, voice, make, help };

QString toString(AgencyPage page);
// Exactly one of the five names; anything else is no page.
std::optional<AgencyPage> agencyPageFromString(QStringView text);

} // namespace wexora

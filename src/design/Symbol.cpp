#include "design/Symbol.h"

#include "design/DesignResources.h"

namespace wexora {

std::optional<Symbol> Symbol::fromName(QStringView name)
{
    for (const std::string_view known : kSymbolNames) {
        if (name == QLatin1StringView(known.data(), static_cast<qsizetype>(known.size())))
            return Symbol(known, Checked{});
    }
    return std::nullopt;
}

QString Symbol::resourcePath() const
{
    ensureDesignResources();
    return QStringLiteral(":/design/symbols/") +
           QLatin1StringView(m_name.data(), static_cast<qsizetype>(m_name.size())) + QStringLiteral(".svg");
}

} // namespace wexora

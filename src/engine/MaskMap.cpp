#include "engine/MaskMap.h"

namespace wexora {

std::optional<QString> MaskMap::placeholderFor(QStringView name) const
{
    for (const ReplacementPair& entry : m_entries) {
        if (entry.first == name)
            return entry.second;
    }
    return std::nullopt;
}

void MaskMap::insert(const QString& name, const QString& placeholder)
{
    if (!placeholderFor(name))
        m_entries.append({name, placeholder});
}

} // namespace wexora

#pragma once

#include "engine/ReplacementOrder.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace wexora {

// The names masked for one request, each with its placeholder, in the order they were added.
// One map is used for every masking of a request, so a name keeps one placeholder throughout,
// and then for restoring the reply. It belongs to that request alone.
class MaskMap {
public:
    MaskMap() = default;

    std::optional<QString> placeholderFor(QStringView name) const;
    // Adds an entry; a name that already has one keeps it.
    void insert(const QString& name, const QString& placeholder);

    // (name, placeholder) pairs in insertion order.
    const QList<ReplacementPair>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    bool operator==(const MaskMap&) const = default;

private:
    QList<ReplacementPair> m_entries;
};

} // namespace wexora

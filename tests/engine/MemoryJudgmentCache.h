#pragma once

// An in-memory judgment cache for engine tests: keeps what the engine stores, in order, keyed by
// the whitespace-normalised text as the real cache keys it, with no expiry.

#include "engine/JudgmentCache.h"
#include "engine/MessageFingerprint.h"

#include <QtCore/QHash>
#include <QtCore/QList>

namespace wexora {

class MemoryJudgmentCache final : public JudgmentCache {
public:
    struct Stored {
        QString text;
        StoredJudgment judgment;
    };

    std::optional<StoredJudgment> lookup(const QString& text) override
    {
        ++lookups;
        const auto found = entries.constFind(normalized(text));
        if (found == entries.constEnd())
            return std::nullopt;
        return *found;
    }

    void store(const StoredJudgment& judgment, const QString& text) override
    {
        stores.append(Stored{text, judgment});
        entries.insert(normalized(text), judgment);
    }

    static QString normalized(const QString& text) { return splitWords(text).join(u' '); }

    QHash<QString, StoredJudgment> entries;
    QList<Stored> stores; // every store call, in order
    int lookups = 0;
};

} // namespace wexora

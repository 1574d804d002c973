#pragma once

#include "engine/StoredJudgment.h"

#include <QtCore/QString>

#include <optional>

namespace wexora {

// What the shield engine needs of the per-account cache of model judgments. The store that keeps
// them on disk lives in a later layer and implements this; the engine only looks up and stores.
// Called from the main thread.
class JudgmentCache {
public:
    virtual ~JudgmentCache() = default;

    // The judgment stored for the text (texts differing only in white space share one) when it is
    // younger than 30 days; none otherwise.
    virtual std::optional<StoredJudgment> lookup(const QString& text) = 0;
    // Keeps the judgment for the text, dated now by the cache's own clock (the given `at` is ignored).
    virtual void store(const StoredJudgment& judgment, const QString& text) = 0;
};

} // namespace wexora

#pragma once

#include "backend/LLMRequestKind.h"
#include "engine/FaithfulnessFailure.h"
#include "engine/RewriteServiceError.h"

#include <QCoro/QCoroTask>

#include <QtCore/QString>

#include <expected>
#include <optional>

namespace wexora {

using LLMResult = std::expected<QString, RewriteServiceError>;

// One model call through whatever relays it; the answer is the model's text.
class LLMBackend {
public:
    virtual ~LLMBackend() = default;

    // `correction` names what was wrong with the previous answer for the same payload. `freshAttempt`
    // counts how many answers to this same request were already spent (0 for the first request): a
    // request that must not get an earlier answer back passes a higher number. Resending after a failure
    // to reach the model keeps the number, so a deduplicating backend may answer it from its record.
    virtual QCoro::Task<LLMResult> complete(LLMRequestKind kind, QString payload,
                                            std::optional<FaithfulnessFailure> correction, int freshAttempt) = 0;
};

} // namespace wexora

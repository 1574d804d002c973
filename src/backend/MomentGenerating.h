#pragma once

#include "backend/MomentDraft.h"
#include "backend/MomentRequest.h"
#include "backend/MomentServiceError.h"
#include "backend/SeeView.h"

#include <QCoro/QCoroTask>

#include <QtCore/QString>

#include <expected>

namespace wexora {

template <typename T>
using MomentResult = std::expected<T, MomentServiceError>;

// What the moment workspace asks of a drafting service.
class MomentGenerating {
public:
    virtual ~MomentGenerating() = default;

    virtual QCoro::Task<MomentResult<MomentDraft>> generate(MomentRequest request) = 0;
    virtual QCoro::Task<MomentResult<SeeView>> see(QString source) = 0;
};

} // namespace wexora

#pragma once

#include "platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

namespace wexora {

class RewriteService;

// The model's firmer wording of a thorny draft, given up after `limitSeconds` or on `token`: none when the
// answer fails, is unusable, or changes the draft's facts (strictly, with the thorn fragments blanked).
QCoro::Task<std::optional<QString>> askCoolCheckWording(QString original, std::shared_ptr<RewriteService> service,
                                                        std::optional<QStringList> names, QStringList fragments,
                                                        double limitSeconds, CancellationToken token);

} // namespace wexora

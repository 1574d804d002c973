#include "sendguard/CoolCheckWording.h"

#include "engine/FaithfulnessChecker.h"
#include "engine/RantConversion.h"
#include "engine/RewriteService.h"
#include "session/ShieldSession.h"

namespace wexora {

QCoro::Task<std::optional<QString>> askCoolCheckWording(QString original, std::shared_ptr<RewriteService> service,
                                                        std::optional<QStringList> names, QStringList fragments,
                                                        double limitSeconds, CancellationToken token)
{
    const RantConversionTask conversion = ShieldSession::convertRantOnMain(original, service, std::move(names));
    const quint64 onCancel = token.onCancel([conversion] { conversion.cancel(); });
    CancellationToken sleep;
    ShieldSession::cancelAfter(limitSeconds, conversion, sleep);
    auto waiting = conversion.result();
    const RantConversionTask::Result result = co_await waiting;
    sleep.cancel();
    token.removeCallback(onCancel);
    if (!result || !RantConversion::isUsable(*result))
        co_return std::nullopt;
    if (FaithfulnessChecker::check(original, result->text, fragments, true))
        co_return std::nullopt;
    co_return result->text;
}

} // namespace wexora

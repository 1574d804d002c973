#pragma once

#include "engine/CounterReply.h"
#include "engine/CounterRequest.h"
#include "engine/FaithfulnessFailure.h"
#include "engine/MessageVerdict.h"
#include "engine/OutgoingCheck.h"
#include "engine/RantIntent.h"
#include "engine/RantTone.h"
#include "engine/RewriteOutput.h"
#include "engine/RewriteServiceError.h"
#include "engine/SoftenLevel.h"

#include <QCoro/QCoroTask>

#include <QtCore/QList>
#include <QtCore/QString>

#include <expected>

namespace wexora {

template <typename T>
using RewriteResult = std::expected<T, RewriteServiceError>;

// The seam between the engine and whatever judges and rewrites text: the model service or the
// local rules. Texts may carry name placeholders; callers put the names back into the answers.
// Every operation is awaited from the main thread; implementations hold no lock across a call.
class RewriteService {
public:
    virtual ~RewriteService() = default;

    // True: every non-trivial message goes to judge(); false: only locally thorny ones go to rewrite().
    virtual bool judgesAllMessages() const = 0;
    virtual QCoro::Task<RewriteResult<MessageVerdict>> judge(QString text, SoftenLevel level) = 0;
    // A fresh verdict replacing any answer kept for the text, told what was wrong with the last one.
    virtual QCoro::Task<RewriteResult<MessageVerdict>> rejudge(QString text, SoftenLevel level,
                                                               FaithfulnessFailure correction) = 0;
    virtual QCoro::Task<RewriteResult<RewriteOutput>> rewrite(QString text, SoftenLevel level) = 0;
    virtual QCoro::Task<RewriteResult<QString>> convertRant(QString text, RantTone tone, QList<RantIntent> intents) = 0;
    virtual QCoro::Task<RewriteResult<CounterReply>> draftCounter(CounterRequest request) = 0;
    virtual QCoro::Task<RewriteResult<OutgoingCheck>> checkOutgoing(QString text) = 0;
};

} // namespace wexora

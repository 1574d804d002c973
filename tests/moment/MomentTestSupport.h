#pragma once

// Doubles for the moment session's tests: an event log that keeps what it is told, and a moment service
// whose answers the test releases one by one, so every ordering of answers and user actions can be set up.

#include "backend/MomentGenerating.h"
#include "base/EventLog.h"
#include "moment/MomentSession.h"

#include <QCoro/QCoroSignal>
#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <memory>
#include <mutex>
#include <ostream>

namespace wexora {

inline void PrintTo(const MomentLoadState& state, std::ostream* out)
{
    static const char* const kinds[] = {"idle", "loading", "ready", "failed"};
    *out << kinds[static_cast<int>(state.kind)];
    if (state.isFailed())
        *out << "(" << state.message.toStdString() << ")";
}

} // namespace wexora

namespace wexora::testing {

struct RecordedEvent {
    QString category;
    QString name;
    LogFields fields;
};

class RecordingLog final : public EventLog {
public:
    void log(const QString& category, const QString& name, LogDetails details = {}) override
    {
        std::lock_guard lock(m_mutex);
        events.append({category, name, details.fields});
    }
    QList<RecordedEvent> named(const QString& name) const
    {
        QList<RecordedEvent> found;
        for (const auto& event : events) {
            if (event.name == name)
                found.append(event);
        }
        return found;
    }
    QList<RecordedEvent> events;

private:
    std::mutex m_mutex;
};

// Each call waits until the test answers it.
class HeldMomentService final : public MomentGenerating {
public:
    struct Call {
        std::optional<MomentRequest> request; // generate
        std::optional<QString> seeSource;     // see
        std::unique_ptr<QTimer> gate = std::make_unique<QTimer>();
        std::optional<MomentResult<MomentDraft>> draft;
        std::optional<MomentResult<SeeView>> view;
        bool answered = false;
    };

    QCoro::Task<MomentResult<MomentDraft>> generate(MomentRequest request) override
    {
        auto call = std::make_shared<Call>();
        call->request = request;
        call->gate->setSingleShot(true);
        calls.append(call);
        co_await qCoro(call->gate.get(), &QTimer::timeout);
        co_return call->draft.value_or(std::unexpected(MomentServiceError::unavailable));
    }

    QCoro::Task<MomentResult<SeeView>> see(QString source) override
    {
        auto call = std::make_shared<Call>();
        call->seeSource = source;
        call->gate->setSingleShot(true);
        calls.append(call);
        co_await qCoro(call->gate.get(), &QTimer::timeout);
        co_return call->view.value_or(std::unexpected(MomentServiceError::unavailable));
    }

    void answer(qsizetype index, MomentResult<MomentDraft> draft)
    {
        calls[index]->draft = std::move(draft);
        release(index);
    }
    void failSee(qsizetype index, MomentServiceError error)
    {
        calls[index]->view.emplace(std::unexpect, error);
        release(index);
    }
    void answerSee(qsizetype index, MomentResult<SeeView> view)
    {
        calls[index]->view = std::move(view);
        release(index);
    }

    // Answers every call still waiting with a failure, so no flow is left suspended when a test ends.
    void finishAll()
    {
        for (qsizetype i = 0; i < calls.size(); ++i) {
            if (!calls[i]->answered)
                release(i);
        }
    }

    QList<std::shared_ptr<Call>> calls;

private:
    void release(qsizetype index)
    {
        calls[index]->answered = true;
        calls[index]->gate->start(0);
        // The timer fires and the waiting flow resumes and finishes within these turns.
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
    }
};

inline MomentResult<MomentDraft> draft(const QString& text, std::optional<QString> alternative = std::nullopt)
{
    return MomentDraft{text, std::move(alternative)};
}

} // namespace wexora::testing

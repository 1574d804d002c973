#pragma once

#include "engine/CounterContext.h"
#include "engine/CounterDraft.h"
#include "engine/CounterEdge.h"
#include "engine/CounterRequest.h"
#include "engine/CounterStyle.h"
#include "engine/MaskMap.h"

#include <QCoro/QCoroTask>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

namespace wexora {

class RewriteService;
struct CounterReply;

// The state machine behind one counter-reply draft: the message answered with its context, the user's own
// draft, the chosen style and edge; it asks the rewrite service for a draft (names masked on the way out and
// put back on the way in) and publishes the phase, the draft text and the full draft. Answers of a request
// that a newer one or a reset superseded are dropped by the generation. One per owner: the native counter
// panel and the shield session each have their own. Main thread only.
class CounterSession : public QObject {
    Q_OBJECT

public:
    enum class Phase { idle, loading, ready, failed };

    // A request as it leaves the machine, with the mapping that puts the masked names back.
    struct Prepared {
        CounterRequest request;
        MaskMap names;
    };

    CounterSession(std::shared_ptr<RewriteService> service, CounterStyle style, QObject* parent = nullptr);
    ~CounterSession() override;

    // Published state; every change emits changed().
    Phase phase() const { return m_phase; }
    const QString& text() const { return m_text; }
    // The panel rewrites the draft (placeholders filled in, red-line clauses removed).
    void setText(const QString& text);
    const std::optional<CounterDraft>& result() const { return m_result; }
    CounterStyle style() const { return m_style; }
    // The owner's choice at open; starts no request (selectStyle does).
    void setStyle(CounterStyle style);
    CounterEdge edge() const { return m_edge; }
    int variant() const { return m_variant; }
    void setVariant(int variant);
    const std::optional<CounterContext>& context() const { return m_context; }
    const QString& originalDraft() const { return m_originalDraft; }

    const std::shared_ptr<RewriteService>& service() const { return m_service; }
    // Replaced by the owner between counters; a request under way keeps the service it started with.
    void setService(std::shared_ptr<RewriteService> service);
    const std::optional<QStringList>& maskNames() const { return m_maskNames; }
    // Set before start; reset keeps it.
    void setMaskNames(std::optional<QStringList> names) { m_maskNames = std::move(names); }
    quint64 generation() const { return m_generation; }

    // Abandons the current draft: no answer of an earlier request changes the session afterwards.
    void reset();
    void start(const CounterContext& context, const QString& originalDraft);
    // Asks for a draft for the current context, style, edge, variant and original draft; nothing without a
    // context. The previous draft stays shown until the answer arrives.
    void generate();
    void selectStyle(CounterStyle style);
    void soften();
    void sharpen();

    // Ready, not blank, no placeholder left and no red line: the draft may go into a composer.
    bool canFill() const;
    bool hasOriginalDraft() const;
    bool showsSharpWarning() const;

    // The request for the current state; with names to mask the incoming message, the earlier lines and the
    // draft are masked with one mapping (in that order) and the sender is left out.
    static Prepared prepare(const CounterContext& context, const QString& draft, CounterStyle style, CounterEdge edge,
                            int variant, const std::optional<QStringList>& maskNames);
    // Puts the masked names back, the longest placeholder first so "@P1" never eats the front of "@P12".
    static QString unmask(const QString& text, const MaskMap& names);
    // The draft shown for a service answer to `request` (the request as the user wrote it, unmasked).
    static CounterDraft draftFor(const CounterRequest& request, const CounterReply& reply, const MaskMap& names);

signals:
    void changed();

private:
    QCoro::Task<void> run(std::shared_ptr<RewriteService> service, Prepared prepared, CounterRequest original,
                          quint64 generation);
    void applyResult(const CounterRequest& original, const CounterReply& reply, const MaskMap& names,
                     quint64 generation);
    void applyFailure(quint64 generation);
    template <typename T>
    void publish(T& field, T value);

    std::shared_ptr<RewriteService> m_service;
    Phase m_phase = Phase::idle;
    QString m_text;
    std::optional<CounterDraft> m_result;
    CounterStyle m_style;
    CounterEdge m_edge = CounterEdge::firm;
    int m_variant = 0;
    std::optional<CounterContext> m_context;
    QString m_originalDraft;
    std::optional<QStringList> m_maskNames;
    quint64 m_generation = 0;
};

constexpr std::u16string_view caseName(CounterSession::Phase value)
{
    switch (value) {
    case CounterSession::Phase::idle:
        return u"idle";
    case CounterSession::Phase::loading:
        return u"loading";
    case CounterSession::Phase::ready:
        return u"ready";
    case CounterSession::Phase::failed:
        return u"failed";
    }
    return {};
}

} // namespace wexora

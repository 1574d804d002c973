#include "session/ShieldEngineHost.h"

#include "backend/LLMRewriteService.h"
#include "engine/MockRewriteService.h"
#include "engine/ShieldEngine.h"
#include "platform/Clock.h"
#include "session/SessionAccount.h"
#include "stores/EventLogger.h"
#include "stores/JudgmentStore.h"
#include "stores/ShieldStore.h"

#include <QtCore/QPointer>

namespace wexora {

namespace {

const QString kLLM = QStringLiteral("llm");

} // namespace

ShieldEngineHost::ShieldEngineHost(ShieldStore& store, SessionAccount* account, EventLogger& log, const Clock& clock,
                                   QObject* parent)
    : QObject(parent),
      m_store(store),
      m_account(account),
      m_log(log),
      m_clock(clock),
      m_lastProbe(QDateTime::fromSecsSinceEpoch(0, Qt::UTC))
{
    m_engine = makeEngine(false);
    m_activeServiceKey = serviceKey(m_store, m_account);
}

ShieldEngineHost::~ShieldEngineHost() = default;

QString ShieldEngineHost::serviceKey(const ShieldStore& store, const SessionAccount* account)
{
    if (store.llmActive() && account && !account->requiredVersion() && account->userId())
        return QStringLiteral("relay|") + *account->userId();
    return QStringLiteral("local");
}

std::shared_ptr<ShieldEngine> ShieldEngineHost::makeEngine(bool simulateFailure) const
{
    if (!simulateFailure && serviceKey(m_store, m_account) != QLatin1String("local")) {
        std::shared_ptr<LLMBackend> relay = m_account->relayBackend();
        const std::optional<QString> secret = m_account->userSecret();
        if (relay && secret) {
            auto service = std::make_shared<LLMRewriteService>(std::move(relay), &m_log);
            return std::make_shared<ShieldEngine>(std::move(service),
                                                  m_store.makeJudgmentStore(*m_account->userId(), *secret));
        }
    }
    return std::make_shared<ShieldEngine>(std::make_shared<MockRewriteService>(simulateFailure));
}

void ShieldEngineHost::rebuild(bool simulateFailure)
{
    m_activeServiceKey = serviceKey(m_store, m_account);
    m_engine = makeEngine(simulateFailure);
    m_log.log(kLLM, QStringLiteral("serviceChanged"),
              {.level = LogLevel::info, .fields = {{QStringLiteral("usesModel"), logFlag(judgesAllMessages())}}});
}

bool ShieldEngineHost::judgesAllMessages() const
{
    return m_engine->service()->judgesAllMessages();
}

bool ShieldEngineHost::serviceFailing() const
{
    return judgesAllMessages() && m_engine->lastServiceError().has_value();
}

bool ShieldEngineHost::requestOutcome(const QString& text, SoftenLevel level, bool maskNames, const QStringList& names,
                                      Finished finished)
{
    const QString key = ShieldEngine::outcomeKey(text, level, maskNames);
    if (m_inFlight.contains(key))
        return false;
    m_inFlight.insert(key);
    resolve(m_engine, text, level, maskNames, names, key, m_generation, std::move(finished));
    return true;
}

QCoro::Task<void> ShieldEngineHost::resolve(std::shared_ptr<ShieldEngine> engine, QString text, SoftenLevel level,
                                            bool maskNames, QStringList names, QString key, quint64 generation,
                                            Finished finished)
{
    QPointer<ShieldEngineHost> self(this);
    auto resolving = engine->resolveOutcome(text, level, maskNames, names);
    const Outcome outcome = co_await resolving;
    if (!self)
        co_return;
    QMetaObject::invokeMethod(
        this,
        [this, engine, key, generation, outcome, finished = std::move(finished)] {
            // Work started for an account whose data were erased since ends here.
            if (generation != m_generation)
                return;
            m_inFlight.remove(key);
            finished(engine, outcome);
        },
        Qt::QueuedConnection);
}

void ShieldEngineHost::dropWork()
{
    ++m_generation;
    m_inFlight.clear();
}

bool ShieldEngineHost::probe(const QString& text, const QStringList& names, SoftenLevel level, bool maskNames,
                             std::function<void(bool recovered)> done)
{
    if (!judgesAllMessages())
        return false;
    const std::optional<RewriteServiceError> error = m_engine->lastServiceError();
    if (!error)
        return false;
    const double interval = *error == RewriteServiceError::unauthorized ? 300.0 : 30.0;
    const QDateTime now = m_clock.now();
    if (static_cast<double>(m_lastProbe.msecsTo(now)) / 1000.0 < interval)
        return false;
    m_lastProbe = now;
    runProbe(m_engine, text, level, maskNames, names, std::move(done));
    return true;
}

QCoro::Task<void> ShieldEngineHost::runProbe(std::shared_ptr<ShieldEngine> engine, QString text, SoftenLevel level,
                                             bool maskNames, QStringList names, std::function<void(bool)> done)
{
    QPointer<ShieldEngineHost> self(this);
    engine->clearLastServiceError();
    auto resolving = engine->resolveOutcome(text, level, maskNames, names);
    co_await resolving;
    if (!self)
        co_return;
    const bool recovered = !engine->service()->judgesAllMessages() || !engine->lastServiceError();
    m_log.log(kLLM, QStringLiteral("serviceProbe"),
              {.level = LogLevel::info, .fields = {{QStringLiteral("recovered"), logFlag(recovered)}}});
    done(recovered);
}

} // namespace wexora

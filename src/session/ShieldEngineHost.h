#pragma once

#include "engine/ShieldedMessage.h"
#include "engine/SoftenLevel.h"

#include <QCoro/QCoroTask>

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

namespace wexora {

class Clock;
class EventLogger;
class SessionAccount;
class ShieldEngine;
class ShieldStore;

// The shield engine of the session and the model work it runs: which service judges (the relay for a
// signed-in account that turned the model on, else the local rules), one analysis per outcome key at a
// time, and a generation that drops the answers of work started before the account's data were erased.
// Every caller of the session's decisions (the web path today) asks the model through it. Main thread only.
class ShieldEngineHost : public QObject {
    Q_OBJECT

public:
    using Outcome = ShieldedMessage::Outcome;
    // Runs on a later turn of the event loop with the engine that answered.
    using Finished = std::function<void(const std::shared_ptr<ShieldEngine>& engine, const Outcome& outcome)>;

    // `account` may be null. Everything given must outlive the host.
    ShieldEngineHost(ShieldStore& store, SessionAccount* account, EventLogger& log, const Clock& clock,
                     QObject* parent = nullptr);
    ~ShieldEngineHost() override;

    // "relay|<user id>" when the model service should judge, else "local".
    static QString serviceKey(const ShieldStore& store, const SessionAccount* account);
    std::shared_ptr<ShieldEngine> makeEngine(bool simulateFailure) const;
    // A new engine for the service called for now, logged.
    void rebuild(bool simulateFailure);
    // Whether the store and the account now call for another service than the engine's.
    bool serviceKeyChanged() const { return serviceKey(m_store, m_account) != m_activeServiceKey; }

    ShieldEngine& engine() const { return *m_engine; }
    const std::shared_ptr<ShieldEngine>& sharedEngine() const { return m_engine; }
    const QString& activeServiceKey() const { return m_activeServiceKey; }
    bool judgesAllMessages() const;
    // The model judges and its last call failed.
    bool serviceFailing() const;

    // Starts resolving `text` unless work for the same outcome key is under way; then nothing is started and
    // false is returned. The local rules answer at once, inside the caller's step: `finished` still runs on a
    // later turn of the event loop, never in the middle of it, and never for work older than dropWork().
    bool requestOutcome(const QString& text, SoftenLevel level, bool maskNames, const QStringList& names,
                        Finished finished);
    int inFlight() const { return static_cast<int>(m_inFlight.size()); }
    // Work under way belongs to an erased account: its answers are dropped.
    void dropWork();
    quint64 generation() const { return m_generation; }

    // Asks the failing model service again with `text`, at most every 30 s (300 s after it refused the user);
    // nothing when the local rules judge or the service has not failed. `done` gets whether it answers again.
    bool probe(const QString& text, const QStringList& names, SoftenLevel level, bool maskNames,
               std::function<void(bool recovered)> done);

private:
    QCoro::Task<void> resolve(std::shared_ptr<ShieldEngine> engine, QString text, SoftenLevel level, bool maskNames,
                              QStringList names, QString key, quint64 generation, Finished finished);
    QCoro::Task<void> runProbe(std::shared_ptr<ShieldEngine> engine, QString text, SoftenLevel level, bool maskNames,
                               QStringList names, std::function<void(bool)> done);

    ShieldStore& m_store;
    SessionAccount* m_account;
    EventLogger& m_log;
    const Clock& m_clock;
    std::shared_ptr<ShieldEngine> m_engine;
    QString m_activeServiceKey;
    QSet<QString> m_inFlight;
    quint64 m_generation = 0;
    QDateTime m_lastProbe;
};

} // namespace wexora

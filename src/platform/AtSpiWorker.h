#pragma once

#include "platform/AtSpiAccessibility.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusPendingCallWatcher>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

// The AT-SPI layer's thread side: the bus connection, the calls, the event registrations and the
// delivery of events to observers. Only the AT-SPI layer includes it.
namespace wexora {

// One registration set of one process; the worker delivers to it while it lives.
struct ObserverState {
    qint64 pid = 0;
    QPointer<QObject> context; // on the main thread; gone once the observer is
    AXObserver::Callback callback;
    std::mutex mutex;
    QList<std::pair<quint64, QString>> registrations; // identity (or 0: the whole application), notification
};

// Owns the accessibility bus connection; every D-Bus call is made here, asynchronously.
class AtSpiAccessibility::Worker : public QObject {
    Q_OBJECT
public:
    explicit Worker(AtSpiAccessibility* owner) : m_owner(owner) {}
    ~Worker() override;

    void connectBus(const QString& givenAddress);
    // Asks the element's attributes, or only what may have changed without an event when the rest is
    // still known (see kUnprovenLifetime and kProvenLifetime).
    void fetch(quint64 id, Target target, int timeoutMs, bool prefetchChildren);
    // Children fetched ahead wait here while many calls are out, so a client is never buried in
    // requests and the calls a caller waits for go out at once.
    void prefetch(quint64 id, Target target, int timeoutMs);
    void dropPrefetches() { m_prefetches.clear(); }
    // Asks what can have changed below the roots without an event; `done` runs on this thread once every
    // answer is in (a difference has moved the client's change stamp by then).
    void checkStill(const QString& service, const QList<std::pair<quint64, Target>>& roots, int timeoutMs,
                    std::function<void()> done);
    void resolveApplications(int timeoutMs);
    void call(const Target& target, const QString& interface, const QString& method, const QVariantList& args,
              int timeoutMs, std::function<void(const QDBusMessage&)> done);
    void subscribe();
    void registerEventsFor(const QString& service);
    void addObserver(const std::shared_ptr<ObserverState>& state);
    // See AtSpiAccessibility::leave: the connection closes once what is out was answered, or after `patience`.
    void leave(std::chrono::milliseconds patience);

signals:
    void drained(); // no call is out any more

public slots:
    void onEvent(const QDBusMessage& message);
    void onNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void connectTo(const QString& address);
    void closeBus();
    // Makes the call; `call` refuses new ones once the layer is leaving, this does not.
    void send(const Target& target, const QString& interface, const QString& method, const QVariantList& args,
              int timeoutMs, std::function<void(const QDBusMessage&)> done);
    void finish(bool connected);
    // A bus that is not there yet (a session still starting, a slow bus launcher) is asked again later,
    // so the process is not left without accessibility until it restarts.
    void retryLater();
    // One fetch of all of an element's attributes: each answer fills its part of the record under the
    // owner's lock, and the last one completes it.
    struct FetchRound {
        quint64 id = 0;
        Target target;
        std::shared_ptr<Record> record;
        int timeoutMs = 0;
        bool prefetchChildren = false;
        int pending = 0;
        AXError error = AXError::success;
        int gateLeft = 2;                 // the role and the object attributes decide whether text is asked
        std::function<void()> askForText; // dropped once decided: it refers to this round
        std::shared_ptr<const Record> previous;
        std::function<void()> done;
    };
    // `previous`: the record this fetch replaces, whose place is to be confirmed by what this fetch finds
    // and whose attributes, when this fetch finds others, move the client's change stamp. `done` runs once
    // the record is complete.
    void fetchAll(quint64 id, const Target& target, int timeoutMs, bool prefetchChildren,
                  std::shared_ptr<const Record> previous = nullptr, std::function<void()> done = nullptr);
    // The answer handler of one call of a round; an essential call's error is the record's, and so is any call's
    // time-out.
    std::function<void(const QDBusMessage&)> fetchPart(const std::shared_ptr<FetchRound>& round, bool essential,
                                                       bool gate, std::function<void(const QDBusMessage&)> fill);
    // Asks again what may have changed without an event: the extents unless its anchor places them, and
    // the children once the client's tree changed shape since they were asked.
    void refresh(quint64 id, const Target& target, const std::shared_ptr<const Record>& known, int timeoutMs,
                 bool prefetchChildren);
    // Marks the record done with `error`, wakes its callers and fetches its children ahead.
    void complete(quint64 id, const Target& target, const std::shared_ptr<Record>& record, AXError error,
                  bool prefetchChildren, int timeoutMs);
    // Whether an element's extents are asked on every read rather than kept against another's (under
    // the owner's lock).
    bool isAnchor(quint64 id) const;
    // The first other child of the element's parent reaching out of that parent, or 0 (under the owner's lock).
    quint64 scrollingSibling(quint64 id) const;
    // Notes where freshly asked extents lie against their anchor (under the owner's lock).
    void place(quint64 id, const QString& service, AtSpiAccessibility::Record& record) const;
    // The extents a kept placement gives now, when its anchor was asked in this read and nothing of the
    // client changed since (under the owner's lock).
    std::optional<QRect> placedExtents(const QString& service, const AtSpiAccessibility::Record& record,
                                       std::chrono::steady_clock::time_point now) const;
    // Whether a done record's attributes other than its extents still hold (under the owner's lock).
    bool stillKnown(const Record& record, std::chrono::steady_clock::time_point now) const;
    // Whether an observer of the client wants the notification; hands it, about the element, to each that does.
    bool observes(qint64 pid, const QString& notification);
    void deliver(const Target& target, const QString& notification);
    // Forgets what is known of the element an event is about, or of every element of a client whose
    // tree changed shape.
    void invalidate(const QDBusMessage& event);

    struct Prefetch {
        quint64 id;
        Target target;
        int timeoutMs;
    };
    void pump();
    // Hands a call's answer to its caller, once: from the bus, or a failure for a call still out when the
    // connection closes (its caller, and what waits for it, would else never hear of it).
    void finishCall(QDBusPendingCallWatcher* watcher, const QDBusMessage& reply);

    AtSpiAccessibility* m_owner;
    std::optional<QDBusConnection> m_bus;
    QString m_givenAddress;
    std::chrono::milliseconds m_retryDelay{1000};
    int m_inFlight = 0;
    QHash<QDBusPendingCallWatcher*, std::function<void(const QDBusMessage&)>> m_outstanding;
    std::deque<Prefetch> m_prefetches;
    bool m_subscribed = false;
    bool m_leaving = false;
    bool m_closed = false;
    QList<std::weak_ptr<ObserverState>> m_observers;
};

class AtSpiAccessibility::Observer final : public AXObserver {
public:
    Observer(std::shared_ptr<AtSpiAccessibility> owner, std::shared_ptr<ObserverState> state)
        : m_owner(std::move(owner)), m_state(std::move(state))
    {}
    ~Observer() override;

    AXError addNotification(const AXElement& element, const QString& notification) override;
    AXError removeNotification(const AXElement& element, const QString& notification) override;

private:
    std::shared_ptr<AtSpiAccessibility> m_owner;
    std::shared_ptr<ObserverState> m_state;
};

} // namespace wexora

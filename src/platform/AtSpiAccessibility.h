#pragma once

#include "platform/Accessibility.h"

#include <QtCore/QHash>
#include <QtCore/QMultiHash>
#include <QtCore/QRect>
#include <QtCore/QSet>
#include <QtDBus/QDBusMessage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class QThread;

namespace wexora {

// The accessibility facility over AT-SPI2, spoken directly over D-Bus (no libatspi: it blocks, is not
// thread-safe and wants a GLib main loop). A worker thread owns a connection of its own to the
// accessibility bus and makes every call asynchronously with the element's time-out as its deadline;
// a caller waits for its answer no longer than that. One element's attributes are fetched together in
// one round of parallel calls and kept for a moment, and walking an element's children fetches the
// children's attributes ahead, so a subtree walk costs round trips per level, not per call. While the
// clients' change events arrive, what does not change without one is kept between reads and only the
// extents (and, after the tree changed shape, the children) are asked again: each call costs the
// client a turn of its GUI thread, and a chat window has hundreds of elements.
//
// Clients must expose their tree: Qt applications with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, Chromium
// and Electron ones with ACCESSIBILITY_ENABLED=1. This layer never turns the desktop's accessibility
// switch (org.a11y.Status.IsEnabled) on: the bus launcher would store it in the user's settings.
class AtSpiAccessibility final : public Accessibility {
public:
    // The accessibility bus: asked of the session bus (org.a11y.Bus) when `busAddress` is empty.
    static std::shared_ptr<AtSpiAccessibility> create(const QString& busAddress = {});
    ~AtSpiAccessibility() override;

    // Leaves the accessibility bus in order: the event registrations are withdrawn and the calls still out
    // answered (each no longer than a moment) before the connection closes. Chromium's bridge, told that its
    // last listener left, removes its key listener from inside the call it makes for every key it handles;
    // the registry's own clearing of a vanished listener's registrations keeps that call waiting and so
    // widens that moment. Done when the application is about to quit, while its windows still hold the
    // keyboard, and when this ends; every request after it fails at once.
    void leave();

    // D-Bus calls made so far.
    qint64 callCount() const;
    // Forgets the attributes fetched so far, so the next request asks the clients again.
    void clearCache();

    // Accessibility. The process counts as trusted when the accessibility bus answers; whether a client
    // exposes a tree shows in the requests on its application element.
    bool isProcessTrusted() const override;
    AXElement applicationElement(qint64 pid) override;
    AXResult attributeValue(const AXElement& element, const QString& attribute) override;
    std::expected<QList<AXResult>, AXError> attributeValues(const AXElement& element,
                                                            const QStringList& attributes) override;
    AXResult parameterizedAttributeValue(const AXElement& element, const QString& attribute,
                                         const AXValue& parameter) override;
    AXError setAttributeValue(const AXElement& element, const QString& attribute, const AXValue& value) override;
    std::expected<bool, AXError> isAttributeSettable(const AXElement& element, const QString& attribute) override;
    std::expected<AXElement, AXError> elementAtPosition(const AXElement& application, float x, float y) override;
    std::expected<qint64, AXError> processId(const AXElement& element) override;
    std::expected<std::unique_ptr<AXObserver>, AXError> createObserver(qint64 pid,
                                                                       AXObserver::Callback callback) override;
    // Asks again only what can change without an event (the anchors' extents, and the records past their
    // time, compared with what was kept) and answers the client's count of changes seen.
    std::optional<quint64> changeStamp(const QList<AXElement>& roots) override;

    AtSpiAccessibility();

    // An object on the accessibility bus: its connection's unique name and its path.
    struct Target {
        QString service;
        QString path;
        bool operator==(const Target&) const = default;
    };
    // What one round of calls learnt about an element.
    struct Record {
        bool done = false;
        bool invalidated = false; // an event told of a change since it was asked
        AXError error = AXError::success;
        quint32 role = 0; // AtspiRole
        QString name;
        QString description;
        QHash<QString, QString> objectAttributes;
        quint64 states = 0;
        std::optional<QRect> extents;
        QList<Target> children;
        std::optional<QString> text;
        std::chrono::steady_clock::time_point fetchedAt;
        std::optional<std::chrono::steady_clock::time_point> firstAsked; // by a caller, not by fetching ahead
        // Until when the attributes other than the extents may serve later reads, and the shape of the
        // client's tree the children were read in.
        std::chrono::steady_clock::time_point stableUntil;
        quint64 shapeEpoch = 0;
        // Where the extents lay against the nearest element asked on every read (a window, a scroll
        // area and what it scrolls), as long as neither that element's size nor anything of the
        // client changed: the extents follow that element without a call of their own.
        struct Placement {
            quint64 anchor = 0;
            QPoint offset;
            QSize anchorSize;
            quint64 geometryEpoch = 0;
            bool confirmed = false; // the same in two reads (web content: also for a while, see placeSettled)
            std::chrono::steady_clock::time_point since; // when this offset was first found
        };
        std::optional<Placement> placement;
    };
    class Worker;
    class Observer;

private:
    using Clock = std::chrono::steady_clock;

    void start(const QString& busAddress);
    // The target of an element, resolving an application element by its pid first.
    std::expected<Target, AXError> targetOf(const AXElement& element, Clock::time_point deadline);
    std::expected<std::shared_ptr<const Record>, AXError> record(const AXElement& element, bool prefetchChildren);
    std::expected<std::shared_ptr<const Record>, AXError> recordOf(const Target& target, double timeout,
                                                                   bool prefetchChildren);
    AXElement referenceTo(const Target& target, qint64 pid, double timeout);
    // `role`: the record's role as the readers know it (axRole), worked out once per request.
    AXResult read(const AXElement& element, const Record& record, const QString& role, const QString& attribute);
    // The attributes only an application element has; none for any other.
    std::optional<AXResult> applicationAttribute(const AXElement& element, const Record& record,
                                                 const QString& attribute);
    // "AXValue": a text element's text, a web element's with its embedded children read in place.
    AXResult valueOf(const AXElement& element, const Record& record, const QString& role);
    // "AXSelectedText" and "AXSelectedTextRange".
    AXResult selectionAttribute(const AXElement& element, const Record& record, const QString& attribute);
    QList<AXElement> windowsOf(const AXElement& application, const Record& record);
    AXResult parentOf(const AXElement& element);
    AXResult focusedElementOf(const AXElement& application, const Record& record);
    // The focused element below a window through the Collection interface: none when nothing there has
    // the focus, an error when the client has no such interface (Qt) or does not answer.
    std::expected<std::optional<Target>, AXError> focusedByCollection(const Target& window, double timeout);
    // One call on the element's object, answered within the element's time-out.
    std::expected<QDBusMessage, AXError> callAndWait(const AXElement& element, const QString& interface,
                                                     const QString& method, const QVariantList& args);
    std::expected<QDBusMessage, AXError> callTarget(const Target& target, double timeout, const QString& interface,
                                                    const QString& method, const QVariantList& args);
    // Web content (Chromium) keeps the text of an element's children in its own text, one U+FFFC per
    // child that is not a static text. These read it as the platform the readers know presents it.
    QList<Target> embeddedChildren(const Record& record, double timeout);
    QString flattenedText(const Record& record, double timeout, int depth);
    // The element's text selection as start and end in characters, when it has one.
    std::optional<std::pair<int, int>> selectionOf(const Target& target, double timeout);
    std::optional<QString> selectedText(const Target& target, double timeout, int depth);
    AXResult selectedTextMarker(const AXElement& element);
    AXResult boundsForMarker(const AXElement& element, const AXTextMarkerRange& marker);
    bool serviceBlocked(const QString& service);
    // The identity of an object on the bus, made on first sight (under m_mutex).
    quint64 identityOfLocked(const Target& target);
    // Marks every kept record below `id` stale (under m_mutex).
    void invalidateBelowLocked(quint64 id);
    // Marks every kept record of a client that left the bus stale and forgets its pid (under m_mutex).
    void forgetServiceLocked(const QString& service);
    // Notes that something of a client changed or may have: its change stamp moves on (under m_mutex).
    void noteChangeLocked(const QString& service);
    // The record's place was taken against its anchor where the anchor lay then, and the anchor has been found
    // elsewhere since (a window the window manager moved, which its client tells no one of): the place is old
    // however recently it was read (under m_mutex).
    bool placementBehindLocked(const Record& record) const;
    // After an element's record changed or went: forgets its parent's scrolling children where the element
    // now counts otherwise among them (under m_mutex).
    void recordChangedLocked(quint64 id);
    // After an element's list of children was read or grew (under m_mutex).
    void childrenChangedLocked(quint64 id, const QList<quint64>& before);
    // After an element was found under another parent than the one it was listed under (under m_mutex).
    void parentChangedLocked(quint64 id, quint64 before);
    // Forgets every parent's scrolling children, with the records they came from (under m_mutex).
    void forgetScrollingLocked();
    // Waits for `done` under the lock until the deadline; false when it passed first or the layer left the bus.
    bool waitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, const std::function<bool()>& done);

    friend class Worker;
    friend class Observer;

    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr; // lives on m_thread
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_connectAttempted = false;
    bool m_connected = false;
    bool m_left = false;                             // see leave()
    bool m_busClosed = false;                        // the connection closed after leaving
    QHash<quint64, Target> m_targets;                // identity → target
    QHash<QString, QHash<QString, quint64>> m_ids;   // service → path → identity
    QHash<quint64, std::shared_ptr<Record>> m_cache; // identity → latest record
    // Records callers wait for (identity → callers): only their completion wakes the callers, not
    // every record fetched ahead.
    QHash<quint64, int> m_awaited;
    QHash<qint64, QString> m_servicesByPid;
    QHash<QString, qint64> m_pidsByService;
    QHash<QString, int> m_timeouts; // consecutive time-outs per client
    QHash<QString, Clock::time_point> m_blockedUntil;
    QHash<quint64, qint64> m_applicationPids; // identity of an application element → its pid
    quint64 m_resolveRounds = 0;              // registry listings finished
    QHash<QString, quint64> m_shapeEpochs;    // client → changes of its tree's shape seen
    // Client → from when on every change of it reaches this layer as an event; absent while not known.
    QHash<QString, std::chrono::steady_clock::time_point> m_eventsReachSince;
    // Clients that sent a change event after that moment: they tell of changes, so what was read of them
    // is kept longer (see kProvenLifetime).
    QSet<QString> m_eventsSeen;
    // Identity → the identities of its children as last read, or as found walking up from them: an
    // element that leaves the tree takes everything below it along, and the client's event names only
    // the parent, so the records below it go stale with it.
    QHash<quint64, QList<quint64>> m_childIds;
    QHash<quint64, quint64> m_parentIds; // identity → its parent, from the children lists read
    // Parent → its first two web children reaching out of it (see Worker::scrollingSibling), worked out once
    // while neither its record, its list of children nor a child's record changed: placing every element
    // below a long list would otherwise go over the whole list for each.
    struct ScrollingChildren {
        QRect parentExtents; // what the children were compared with
        quint64 first = 0;
        quint64 second = 0;
        QSet<quint64> reaching; // every child found reaching out
    };
    QHash<quint64, ScrollingChildren> m_scrollingChildren;
    // Children listed under a parent other than the one they name, → that parent: a change of theirs
    // forgets its scrolling children too.
    QMultiHash<quint64, quint64> m_scrollingStrays;
    QHash<QString, quint64> m_geometryEpochs; // client → events seen from it, of any kind
    // Client → its change stamp: drawn from one counter, so no two clients (nor one back on the bus under
    // a new name) ever share a value.
    QHash<QString, quint64> m_changeStamps;
    quint64 m_lastStamp = 0;
    quint64 m_nextId = 1;
    std::atomic<qint64> m_calls{0};
};

} // namespace wexora

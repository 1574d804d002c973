#include "platform/AtSpiProtocol.h"
#include "platform/AtSpiRoles.h"
#include "platform/AtSpiWorker.h"

#include <QtCore/QSet>

// The kept records: what one round of calls learnt about an element, how long it serves requests, and
// what the clients' change events make stale.
namespace wexora {

using namespace atspi;

namespace {

using Clock = std::chrono::steady_clock;

// How long fetched attributes serve later requests once asked for: one read of a chat window, not
// longer. Attributes fetched ahead wait longer for their first request: a walk of a large tree reaches
// the last of them only after the whole subtree came in.
constexpr auto kRecordLifetime = std::chrono::milliseconds(150);
constexpr auto kUnaskedRecordLifetime = std::chrono::milliseconds(1000);

// While the clients' change events reach this layer, what an element is (role, names, text, states,
// children) is kept after it was asked, unless an event about it arrives first. Its extents follow its
// anchor (see isAnchor) while nothing of the client changed, and its children are asked again once the
// client's tree changed shape. The limit bounds what a client can leave stale without telling: short for
// a client that has sent no change event since it learnt of the registrations (one that started while they
// were made never sends any), long for one that has (it tells of every change; the limit only guards
// against an event lost). The long limit is what a still chat costs: each element's seven calls again.
constexpr auto kUnprovenLifetime = std::chrono::seconds(5);
constexpr auto kProvenLifetime = std::chrono::seconds(60);
// Each element keeps its attributes up to this much longer, by its identity: the elements of one read
// then expire over many later reads instead of all in one, which would cost a whole first read.
constexpr auto kUnprovenSpread = std::chrono::milliseconds(2500);
constexpr auto kProvenSpread = std::chrono::milliseconds(60000);

std::chrono::milliseconds lifetimeSpreadOf(quint64 id, std::chrono::milliseconds spread)
{
    return std::chrono::milliseconds((id * 0x9E3779B97F4A7C15ull >> 32) % quint64(spread.count()));
}

bool isFresh(const AtSpiAccessibility::Record& record, Clock::time_point now)
{
    if (!record.done) {
        return true; // on its way
    }
    if (record.invalidated) {
        return false;
    }
    if (record.firstAsked) {
        return now - *record.firstAsked < kRecordLifetime;
    }
    return now - record.fetchedAt < kUnaskedRecordLifetime;
}
// A client that timed out this often in a row is not asked again for a while.
constexpr int kTimeoutsBeforeDrop = 2;
constexpr auto kDropInterval = std::chrono::seconds(5);
// Records kept at most; children are fetched ahead only below it.
constexpr qsizetype kPrefetchLimit = 20000;

// Where an anchor lies is asked on every read; below it, no toolkit moves an element against it
// without telling of some change (Qt sends no event when a widget moves, but a window move, a scroll or a
// resize moves an anchor, and a new or changed element comes with an event of the client).
bool anchorsItself(quint32 role)
{
    return role == roleFrame || role == roleWindow || role == roleDialog || role == roleApplication ||
           role == roleScrollPane || role == roleViewport;
}
constexpr int kAnchorSearchDepth = 64;
// Chromium's tree has a page's new places some frames after it tells of the change, and tells nothing when
// they arrive: right after a page changed (or was first read), two reads can agree on places it has not laid
// out yet. A web element's place is kept only once it held this long with nothing of the client changed;
// until then it is asked every read.
constexpr auto kWebPlacementSettle = std::chrono::seconds(2);

bool placeSettled(const AtSpiAccessibility::Record& record, Clock::time_point now)
{
    return !isWebContent(record) || (record.placement && now - record.placement->since >= kWebPlacementSettle);
}

// Whether a fetch found an element as it was kept: anything else may have changed without an event.
bool atSpiSameContent(const AtSpiAccessibility::Record& kept, const AtSpiAccessibility::Record& fetched)
{
    return kept.role == fetched.role && kept.name == fetched.name && kept.description == fetched.description &&
           kept.objectAttributes == fetched.objectAttributes && kept.states == fetched.states &&
           kept.children == fetched.children && kept.text == fetched.text && kept.extents == fetched.extents;
}

// Whether a child lies (partly) out of its parent as what a page's scroll container scrolls does. Web content
// only: other toolkits give their scroll areas a role (see anchorsItself), and a hidden widget's empty extents
// lie outside its parent without moving with anything.
bool reachesOut(const AtSpiAccessibility::Record* child, const QRect& parentExtents)
{
    return child && isWebContent(*child) && child->extents && !child->extents->isEmpty() &&
           !parentExtents.contains(*child->extents);
}

} // namespace

bool AtSpiAccessibility::Worker::isAnchor(quint64 id) const
{
    const auto record = m_owner->m_cache.value(id);
    const quint64 parent = m_owner->m_parentIds.value(id);
    if (!record || parent == 0 || anchorsItself(record->role)) {
        return true;
    }
    // Content reaching out of its parent is what a scroll area moves, whatever role the toolkit gives
    // the area (Qt sends no event when it scrolls).
    if (const auto parentRecord = m_owner->m_cache.value(parent); !parentRecord || !record->extents ||
                                                                  !parentRecord->extents ||
                                                                  !parentRecord->extents->contains(*record->extents)) {
        return true;
    }
    // A scroll area's viewport and what scrolls in it move against the area itself.
    for (quint64 above = parent, level = 0; above != 0 && level < 2;
         above = m_owner->m_parentIds.value(above), ++level) {
        const auto aboveRecord = m_owner->m_cache.value(above);
        if (!aboveRecord) {
            return true;
        }
        if (aboveRecord->role == roleScrollPane || aboveRecord->role == roleViewport) {
            return true;
        }
    }
    return false;
}

quint64 AtSpiAccessibility::Worker::scrollingSibling(quint64 id) const
{
    const quint64 parent = m_owner->m_parentIds.value(id);
    const auto parentRecord = m_owner->m_cache.value(parent);
    if (!parentRecord || !parentRecord->extents) {
        return 0;
    }
    auto known = m_owner->m_scrollingChildren.find(parent);
    if (known == m_owner->m_scrollingChildren.end() || known->parentExtents != *parentRecord->extents) {
        ScrollingChildren found;
        found.parentExtents = *parentRecord->extents;
        for (const quint64 child : m_owner->m_childIds.value(parent)) {
            if (m_owner->m_parentIds.value(child) != parent && !m_owner->m_scrollingStrays.contains(child, parent)) {
                m_owner->m_scrollingStrays.insert(child, parent);
            }
            if (reachesOut(m_owner->m_cache.value(child).get(), found.parentExtents)) {
                found.reaching.insert(child);
                if (found.first == 0) {
                    found.first = child;
                } else if (found.second == 0) {
                    found.second = child;
                }
            }
        }
        known = m_owner->m_scrollingChildren.insert(parent, std::move(found));
    }
    return known->first != id ? known->first : known->second;
}

void AtSpiAccessibility::recordChangedLocked(quint64 id)
{
    if (m_scrollingChildren.isEmpty()) {
        return;
    }
    const auto record = m_cache.value(id);
    // Only a child that now reaches out where it did not (or the reverse) can change which come first.
    const auto check = [&](quint64 parent) {
        const auto known = m_scrollingChildren.constFind(parent);
        if (known != m_scrollingChildren.cend() &&
            reachesOut(record.get(), known->parentExtents) != known->reaching.contains(id)) {
            m_scrollingChildren.erase(known);
        }
    };
    check(m_parentIds.value(id));
    for (auto stray = m_scrollingStrays.constFind(id); stray != m_scrollingStrays.cend() && stray.key() == id;
         ++stray) {
        check(stray.value());
    }
}

void AtSpiAccessibility::childrenChangedLocked(quint64 id, const QList<quint64>& before)
{
    if (m_childIds.value(id) != before) {
        m_scrollingChildren.remove(id);
    }
}

void AtSpiAccessibility::parentChangedLocked(quint64 id, quint64 before)
{
    if (before != 0 && m_parentIds.value(id) != before && !m_scrollingStrays.contains(id, before)) {
        m_scrollingStrays.insert(id, before); // still listed there until that list is read again
    }
}

void AtSpiAccessibility::forgetScrollingLocked()
{
    m_scrollingChildren.clear();
    m_scrollingStrays.clear();
}

void AtSpiAccessibility::Worker::place(quint64 id, const QString& service, Record& record) const
{
    const auto previous = record.placement;
    record.placement.reset();
    // Web pages scroll their own containers, which carry no role saying so; what such a container scrolls
    // reaches out of it, so it is an anchor (isAnchor) as in any toolkit.
    if (!record.extents || isAnchor(id)) {
        return;
    }
    // A scroll moves everything a container holds, what lies in view as much as what reaches out of it: an
    // element (or the element above it) beside a child reaching out of their parent is kept against that child,
    // which is asked every read. Kept against the window instead, a page's rows in view held their places through
    // a wheel, which Chromium tells of with no event, while the rows out of view told the read to look again.
    quint64 anchor = 0;
    quint64 at = id;
    for (int level = 0; at != 0 && level < kAnchorSearchDepth; ++level) {
        if (at != id && isAnchor(at)) {
            anchor = at;
            break;
        }
        if (const quint64 sibling = scrollingSibling(at)) {
            anchor = sibling;
            break;
        }
        at = m_owner->m_parentIds.value(at);
        anchor = at;
    }
    const auto anchorRecord = m_owner->m_cache.value(anchor);
    if (anchor == 0 || !anchorRecord || !anchorRecord->done || anchorRecord->invalidated || !anchorRecord->extents) {
        return;
    }
    Record::Placement placement{anchor, record.extents->topLeft() - anchorRecord->extents->topLeft(),
                                anchorRecord->extents->size(), m_owner->m_geometryEpochs.value(service)};
    placement.since = Clock::now();
    // Kept only once two reads found the same: an answer that crossed a scroll in flight must not stick.
    const bool same = previous && previous->anchor == placement.anchor && previous->offset == placement.offset &&
                      previous->anchorSize == placement.anchorSize;
    if (same && previous->geometryEpoch == placement.geometryEpoch) {
        placement.since = previous->since; // held with nothing of the client changed meanwhile
    }
    record.placement = placement;
    record.placement->confirmed = same && placeSettled(record, Clock::now());
}

std::optional<QRect> AtSpiAccessibility::Worker::placedExtents(const QString& service, const Record& record,
                                                               Clock::time_point now) const
{
    if (!record.extents || !record.placement || !record.placement->confirmed ||
        record.placement->geometryEpoch != m_owner->m_geometryEpochs.value(service)) {
        return std::nullopt;
    }
    const auto anchor = m_owner->m_cache.value(record.placement->anchor);
    // The anchor must have been asked in this read (not merely fetched ahead a while ago).
    if (!anchor || !anchor->done || anchor->invalidated || anchor->error != AXError::success || !anchor->extents ||
        now - anchor->fetchedAt >= kRecordLifetime || anchor->extents->size() != record.placement->anchorSize) {
        return std::nullopt;
    }
    return QRect(anchor->extents->topLeft() + record.placement->offset, record.extents->size());
}

bool AtSpiAccessibility::Worker::stillKnown(const Record& record, Clock::time_point now) const
{
    return record.done && !record.invalidated && record.error == AXError::success && now < record.stableUntil;
}

void AtSpiAccessibility::Worker::fetch(quint64 id, Target target, int timeoutMs, bool prefetchChildren)
{
    std::shared_ptr<const Record> known;
    std::shared_ptr<const Record> previous;
    {
        std::lock_guard lock(m_owner->m_mutex);
        const auto now = Clock::now();
        if (m_owner->m_cache.size() >= kPrefetchLimit) {
            // Keep the cache to what is fresh or still known; everything older is asked again anyway.
            m_owner->m_cache.removeIf([this, now](const auto& entry) {
                return !isFresh(*entry.value(), now) && !stillKnown(*entry.value(), now);
            });
            m_owner->forgetScrollingLocked();
        }
        const auto slot = m_owner->m_cache.value(id);
        if (slot && isFresh(*slot, now) && !m_owner->placementBehindLocked(*slot)) {
            return; // already on its way, or fresh
        }
        if (slot && stillKnown(*slot, now)) {
            known = slot;
        } else if (slot && slot->done && slot->error == AXError::success) {
            previous = slot; // a record past its time keeps its place once found again
        }
    }
    if (known) {
        refresh(id, target, known, timeoutMs, prefetchChildren);
    } else {
        fetchAll(id, target, timeoutMs, prefetchChildren, previous);
    }
}

void AtSpiAccessibility::Worker::refresh(quint64 id, const Target& target, const std::shared_ptr<const Record>& known,
                                         int timeoutMs, bool prefetchChildren)
{
    std::shared_ptr<Record> record;
    bool childrenToo = false;
    bool extentsToo = false;
    {
        std::lock_guard lock(m_owner->m_mutex); // callers and events touch the known record under it
        record = std::make_shared<Record>(*known);
        record->done = false;
        record->firstAsked.reset();
        const quint64 shape = m_owner->m_shapeEpochs.value(target.service);
        childrenToo = record->shapeEpoch != shape;
        record->shapeEpoch = shape;
        if (const auto placed = placedExtents(target.service, *record, Clock::now())) {
            record->extents = placed;
        } else {
            extentsToo = record->extents.has_value();
        }
        m_owner->m_cache.insert(id, record);
        m_owner->recordChangedLocked(id);
    }
    struct Round {
        int pending = 0;
        AXError error = AXError::success;
        bool askAfresh = false;
    };
    auto round = std::make_shared<Round>();
    const auto answer = [this, id, target, record, round, timeoutMs,
                         prefetchChildren](std::function<void(const QDBusMessage&)> fill) {
        ++round->pending;
        return [this, id, target, record, round, timeoutMs, prefetchChildren,
                fill = std::move(fill)](const QDBusMessage& reply) {
            bool last = false;
            {
                std::lock_guard lock(m_owner->m_mutex);
                if (reply.type() == QDBusMessage::ReplyMessage) {
                    fill(reply);
                } else if (const AXError error = errorOf(reply); error == AXError::failure) {
                    round->askAfresh = true; // the element changed in a way no event told
                } else if (round->error == AXError::success) {
                    round->error = error;
                }
                last = --round->pending == 0;
            }
            if (!last) {
                return;
            }
            if (round->askAfresh && round->error == AXError::success) {
                fetchAll(id, target, timeoutMs, prefetchChildren);
            } else {
                complete(id, target, record, round->error, prefetchChildren, timeoutMs);
            }
        };
    };
    std::optional<std::function<void(const QDBusMessage&)>> extentsDone;
    std::optional<std::function<void(const QDBusMessage&)>> childrenDone;
    // Under the owner's lock, as every answer is handled.
    const auto noteIf = [this, service = target.service](bool changed) {
        if (changed) {
            m_owner->noteChangeLocked(service);
        }
    };
    if (extentsToo) {
        extentsDone = answer([this, id, record, noteIf](const QDBusMessage& r) {
            const auto extents = rectFrom(firstArgument(r));
            noteIf(extents != record->extents);
            record->extents = extents;
            m_owner->recordChangedLocked(id);
        });
    }
    if (childrenToo) {
        childrenDone = answer([record, noteIf](const QDBusMessage& r) {
            auto children = referencesFrom(firstArgument(r));
            noteIf(children != record->children);
            record->children = std::move(children);
        });
    }
    if (!extentsDone && !childrenDone) {
        complete(id, target, record, AXError::success, prefetchChildren, timeoutMs); // nothing that may have moved
        return;
    }
    if (extentsDone) {
        call(target, kComponent, QStringLiteral("GetExtents"), {quint32(0)}, timeoutMs, std::move(*extentsDone));
    }
    if (childrenDone) {
        call(target, kAccessible, QStringLiteral("GetChildren"), {}, timeoutMs, std::move(*childrenDone));
    }
}

void AtSpiAccessibility::Worker::complete(quint64 id, const Target& target, const std::shared_ptr<Record>& record,
                                          AXError error, bool prefetchChildren, int timeoutMs)
{
    QList<std::pair<quint64, Target>> children;
    {
        std::lock_guard lock(m_owner->m_mutex);
        record->error = error;
        record->fetchedAt = Clock::now();
        record->done = true;
        auto& timeouts = m_owner->m_timeouts[target.service];
        if (record->error == AXError::cannotComplete) {
            if (++timeouts >= kTimeoutsBeforeDrop) {
                m_owner->m_blockedUntil[target.service] = Clock::now() + kDropInterval;
            }
        } else {
            timeouts = 0;
        }
        if (m_owner->m_awaited.contains(id)) {
            m_owner->m_changed.notify_all();
        }
        QList<quint64> childIds;
        if (record->error == AXError::success) {
            place(id, target.service, *record);
            childIds.reserve(record->children.size());
            for (const Target& child : record->children) {
                childIds.append(m_owner->identityOfLocked(child));
                const quint64 before = m_owner->m_parentIds.value(childIds.last());
                m_owner->m_parentIds.insert(childIds.last(), id);
                m_owner->parentChangedLocked(childIds.last(), before);
            }
            const QList<quint64> before = m_owner->m_childIds.value(id);
            m_owner->m_childIds.insert(id, childIds);
            m_owner->childrenChangedLocked(id, before);
        }
        if (prefetchChildren && record->error == AXError::success && m_owner->m_cache.size() < kPrefetchLimit) {
            for (qsizetype i = 0; i < childIds.size(); ++i) {
                children.append({childIds[i], record->children[i]});
            }
        }
    }
    for (const auto& [childId, child] : children) {
        prefetch(childId, child, timeoutMs);
    }
}

std::function<void(const QDBusMessage&)>
AtSpiAccessibility::Worker::fetchPart(const std::shared_ptr<FetchRound>& round, bool essential, bool gate,
                                      std::function<void(const QDBusMessage&)> fill)
{
    ++round->pending;
    return [this, round, essential, gate, fill = std::move(fill)](const QDBusMessage& reply) {
        std::function<void()> askForText;
        bool last = false;
        {
            std::lock_guard lock(m_owner->m_mutex);
            if (reply.type() == QDBusMessage::ReplyMessage) {
                fill(reply);
            } else if (const AXError error = errorOf(reply);
                       round->error == AXError::success && (essential || error == AXError::cannotComplete)) {
                // An element without an answer for this part (no such interface: Chromium says the method is
                // unknown, Qt the object) simply lacks it; one that did not answer in time leaves a record that
                // merely looks so: no children, no place, no text. Kept, it would drop a row from every read.
                round->error = error;
            }
            if (gate && --round->gateLeft == 0) {
                askForText = std::move(round->askForText);
                round->askForText = nullptr;
                if (round->error == AXError::success && mayCarryText(*round->record)) {
                    ++round->pending;
                } else {
                    askForText = nullptr;
                }
            }
            last = --round->pending == 0;
        }
        if (askForText) {
            askForText(); // its answer completes the record
        }
        if (last) {
            {
                std::lock_guard lock(m_owner->m_mutex);
                if (!round->previous || round->error != AXError::success ||
                    !atSpiSameContent(*round->previous, *round->record)) {
                    m_owner->noteChangeLocked(round->target.service);
                }
            }
            complete(round->id, round->target, round->record, round->error, round->prefetchChildren, round->timeoutMs);
            if (round->done) {
                round->done();
            }
        }
    };
}

void AtSpiAccessibility::Worker::fetchAll(quint64 id, const Target& target, int timeoutMs, bool prefetchChildren,
                                          std::shared_ptr<const Record> previous, std::function<void()> done)
{
    auto record = std::make_shared<Record>();
    if (previous) {
        record->placement = previous->placement; // only compared with what this fetch finds, never used as it is
    }
    {
        std::lock_guard lock(m_owner->m_mutex);
        const auto now = Clock::now();
        record->shapeEpoch = m_owner->m_shapeEpochs.value(target.service);
        // Kept past this read only when every change made from now on sends an event.
        if (const auto since = m_owner->m_eventsReachSince.find(target.service);
            since != m_owner->m_eventsReachSince.end() && now >= *since) {
            record->stableUntil = m_owner->m_eventsSeen.contains(target.service)
                                      ? now + kProvenLifetime + lifetimeSpreadOf(id, kProvenSpread)
                                      : now + kUnprovenLifetime + lifetimeSpreadOf(id, kUnprovenSpread);
        }
        m_owner->m_cache.insert(id, record);
        m_owner->recordChangedLocked(id);
    }
    auto round = std::make_shared<FetchRound>();
    round->id = id;
    round->target = target;
    round->record = record;
    round->timeoutMs = timeoutMs;
    round->prefetchChildren = prefetchChildren;
    round->previous = std::move(previous);
    round->done = std::move(done);
    const auto part = [this, round](bool essential, bool gate, std::function<void(const QDBusMessage&)> fill) {
        return fetchPart(round, essential, gate, std::move(fill));
    };
    auto roleDone = part(true, true, [record](const QDBusMessage& r) { record->role = firstArgument(r).toUInt(); });
    auto nameDone = part(
        false, false, [record](const QDBusMessage& r) { record->name = unwrapVariant(firstArgument(r)).toString(); });
    auto descriptionDone = part(false, false, [record](const QDBusMessage& r) {
        record->description = unwrapVariant(firstArgument(r)).toString();
    });
    auto attributesDone = part(false, true, [this, id, record](const QDBusMessage& r) {
        record->objectAttributes = stringMapFrom(firstArgument(r));
        m_owner->recordChangedLocked(id);
    });
    auto statesDone =
        part(false, false, [record](const QDBusMessage& r) { record->states = statesFrom(firstArgument(r)); });
    auto childrenDone =
        part(false, false, [record](const QDBusMessage& r) { record->children = referencesFrom(firstArgument(r)); });
    auto extentsDone = part(false, false, [this, id, record](const QDBusMessage& r) {
        record->extents = rectFrom(firstArgument(r));
        m_owner->recordChangedLocked(id);
    });
    // The text is asked only of elements that can have one, once the role and attributes are in: most
    // elements of a toolkit's tree have no Text interface, and asking costs a call each.
    auto textDone = part(false, false, [record](const QDBusMessage& r) { record->text = firstArgument(r).toString(); });
    --round->pending; // counted when asked
    round->askForText = [this, target, timeoutMs, textDone = std::move(textDone)]() mutable {
        call(target, kText, QStringLiteral("GetText"), {0, -1}, timeoutMs, std::move(textDone));
    };

    call(target, kAccessible, QStringLiteral("GetRole"), {}, timeoutMs, std::move(roleDone));
    call(target, kProperties, QStringLiteral("Get"), {kAccessible, QStringLiteral("Name")}, timeoutMs,
         std::move(nameDone));
    call(target, kProperties, QStringLiteral("Get"), {kAccessible, QStringLiteral("Description")}, timeoutMs,
         std::move(descriptionDone));
    call(target, kAccessible, QStringLiteral("GetAttributes"), {}, timeoutMs, std::move(attributesDone));
    call(target, kAccessible, QStringLiteral("GetState"), {}, timeoutMs, std::move(statesDone));
    call(target, kAccessible, QStringLiteral("GetChildren"), {}, timeoutMs, std::move(childrenDone));
    call(target, kComponent, QStringLiteral("GetExtents"), {quint32(0)}, timeoutMs, std::move(extentsDone));
}

void AtSpiAccessibility::Worker::checkStill(const QString& service, const QList<std::pair<quint64, Target>>& roots,
                                            int timeoutMs, std::function<void()> done)
{
    // Answers come in on this thread: the count needs no lock.
    struct Check {
        int pending = 1; // the scan itself, released last
        std::function<void()> done;
        quint64 stamp = 0; // the client's, when the scan began
        // Records whose extents, placed against an anchor, were found again where they were kept.
        QList<std::shared_ptr<Record>> agreed;
    };
    auto check = std::make_shared<Check>();
    check->done = std::move(done);
    const auto release = [this, check, service] {
        if (--check->pending != 0) {
            return;
        }
        {
            // Nothing of the client moved while the answers came in: each agreed placement has now been
            // found the same twice, as two reads would have found it.
            std::lock_guard lock(m_owner->m_mutex);
            if (m_owner->m_changeStamps.value(service) == check->stamp) {
                const quint64 geometry = m_owner->m_geometryEpochs.value(service);
                const auto now = Clock::now();
                for (const auto& record : check->agreed) {
                    if (record->placement && record->placement->geometryEpoch == geometry &&
                        placeSettled(*record, now)) {
                        record->placement->confirmed = true;
                    }
                }
            }
        }
        check->done();
    };
    struct Ask {
        quint64 id;
        Target target;
        std::optional<QRect> kept;
        std::shared_ptr<Record> placed; // its placement awaits confirming
    };
    QList<Ask> extents;
    QList<std::pair<Target, std::shared_ptr<const Record>>> expired;
    QList<quint64> expiredIds;
    {
        std::lock_guard lock(m_owner->m_mutex);
        const auto now = Clock::now();
        const quint64 shape = m_owner->m_shapeEpochs.value(service);
        const quint64 geometry = m_owner->m_geometryEpochs.value(service);
        check->stamp = m_owner->m_changeStamps.value(service);
        // A record that is missing, stale, on its way, read in an older shape of the tree or never kept
        // (the client's events are not known to reach this layer): only a read tells what is there now.
        const auto usable = [&](const std::shared_ptr<Record>& record) {
            return record && record->done && !record->invalidated && record->error == AXError::success &&
                   record->shapeEpoch == shape && record->stableUntil != Clock::time_point{};
        };
        QSet<quint64> seen;
        QList<std::pair<quint64, quint64>> placed; // element, its anchor
        QList<quint64> pending;
        for (const auto& root : roots) {
            pending.append(root.first);
        }
        bool changed = false;
        while (!pending.isEmpty() && !changed) {
            const quint64 id = pending.takeLast();
            if (seen.contains(id)) {
                continue;
            }
            seen.insert(id);
            const auto record = m_owner->m_cache.value(id);
            const auto children = m_owner->m_childIds.constFind(id);
            if (seen.size() > kPrefetchLimit || !usable(record) || children == m_owner->m_childIds.cend() ||
                m_owner->placementBehindLocked(*record)) {
                changed = true;
                break;
            }
            pending.append(*children);
            if (now >= record->stableUntil) {
                // Past its time: asked again in full, and compared with what was kept.
                expired.append({m_owner->m_targets.value(id), record});
                expiredIds.append(id);
            } else if (!record->extents) {
                continue;
            } else if (record->placement && record->placement->confirmed &&
                       record->placement->geometryEpoch == geometry && !isAnchor(id)) {
                placed.append({id, record->placement->anchor});
            } else {
                const bool awaitsConfirming =
                    record->placement && !record->placement->confirmed && record->placement->geometryEpoch == geometry;
                extents.append(
                    {id, m_owner->m_targets.value(id), record->extents, awaitsConfirming ? record : nullptr});
            }
        }
        // A placed element lies where it lay while its anchor does. An anchor above the roots (a read of
        // them does not ask it) is asked here once, and compared with what was last asked of it anywhere:
        // a refresh that found it moved has moved the stamp already.
        QSet<quint64> above;
        for (const auto& [id, anchor] : placed) {
            if (changed || seen.contains(anchor) || above.contains(anchor)) {
                continue;
            }
            above.insert(anchor);
            const auto record = m_owner->m_cache.value(anchor);
            if (!record || !record->done || record->error != AXError::success || !record->extents) {
                changed = true;
            } else {
                extents.append({anchor, m_owner->m_targets.value(anchor), record->extents, nullptr});
            }
        }
        if (changed) {
            m_owner->noteChangeLocked(service);
            extents.clear();
            expired.clear();
        }
    }
    for (const Ask& ask : extents) {
        ++check->pending;
        call(ask.target, kComponent, QStringLiteral("GetExtents"), {quint32(0)}, timeoutMs,
             [this, service, kept = ask.kept, placed = ask.placed, check, release](const QDBusMessage& reply) {
                 {
                     std::lock_guard lock(m_owner->m_mutex);
                     if (reply.type() != QDBusMessage::ReplyMessage || rectFrom(firstArgument(reply)) != kept) {
                         m_owner->noteChangeLocked(service);
                     } else if (placed) {
                         check->agreed.append(placed);
                     }
                 }
                 release();
             });
    }
    for (qsizetype i = 0; i < expired.size(); ++i) {
        ++check->pending;
        // Counted as asked when it comes in: a record fetched ahead serves a read for up to a second,
        // and this one could then hand a later read extents from before a scroll.
        fetchAll(
            expiredIds[i], expired[i].first, timeoutMs, false, expired[i].second, [this, id = expiredIds[i], release] {
                {
                    std::lock_guard lock(m_owner->m_mutex);
                    if (const auto record = m_owner->m_cache.value(id); record && record->done && !record->firstAsked) {
                        record->firstAsked = record->fetchedAt;
                    }
                }
                release();
            });
    }
    release();
}

void AtSpiAccessibility::Worker::invalidate(const QDBusMessage& event)
{
    const QList<QVariant> args = event.arguments();
    const QString detail = args.isEmpty() ? QString() : args.first().toString();
    const bool isObjectEvent = event.interface() == QLatin1String("org.a11y.atspi.Event.Object");
    const bool childrenChanged = isObjectEvent && event.member() == QLatin1String("ChildrenChanged");
    // Elements that come, go, show or hide change the shape of the tree. The event names one element
    // (or its parent), never every list that holds it, so every kept list of children of that client is
    // asked again.
    const bool reshapes =
        childrenChanged ||
        (isObjectEvent && event.member() == QLatin1String("StateChanged") &&
         (detail == QLatin1String("showing") || detail == QLatin1String("visible") ||
          detail == QLatin1String("defunct"))) ||
        (!isObjectEvent && (event.member() == QLatin1String("Create") || event.member() == QLatin1String("Destroy")));
    // An element removed (a text replaced in a web page removes its text element), gone or a window
    // destroyed takes its subtree along. The removal names the parent and at most the removed child,
    // never what lay below it: every record below the element the event names may answer for an element
    // that is gone.
    const bool removes =
        (childrenChanged && detail.startsWith(QLatin1String("remove"))) ||
        (isObjectEvent && event.member() == QLatin1String("StateChanged") && detail == QLatin1String("defunct")) ||
        (!isObjectEvent && event.member() == QLatin1String("Destroy"));
    std::lock_guard lock(m_owner->m_mutex);
    // A client that sends an event once its registrations reached it has read them.
    if (const auto since = m_owner->m_eventsReachSince.find(event.service());
        since != m_owner->m_eventsReachSince.end() && Clock::now() >= *since) {
        m_owner->m_eventsSeen.insert(event.service());
    }
    if (reshapes) {
        ++m_owner->m_shapeEpochs[event.service()];
    }
    // Any change a client tells of may move what lies below an anchor (a longer text, a new row): no
    // kept placement of that client is trusted until asked again.
    ++m_owner->m_geometryEpochs[event.service()];
    m_owner->noteChangeLocked(event.service());
    const quint64 id = m_owner->m_ids.value(event.service()).value(event.path());
    if (const auto record = m_owner->m_cache.value(id)) {
        // Kept for callers already waiting on it; the next request asks again.
        record->invalidated = true;
    }
    if (removes && id != 0) {
        m_owner->invalidateBelowLocked(id);
    }
    if (childrenChanged && args.size() > 3) {
        if (const auto child = referenceFrom(args[3])) {
            const quint64 childId = m_owner->m_ids.value(child->service).value(child->path);
            if (const auto record = m_owner->m_cache.value(childId)) {
                record->invalidated = true;
            }
            if (removes && childId != 0) {
                m_owner->invalidateBelowLocked(childId);
            }
        }
    }
}

void AtSpiAccessibility::invalidateBelowLocked(quint64 id)
{
    QList<quint64> pending = m_childIds.value(id);
    QSet<quint64> seen{id};
    while (!pending.isEmpty()) {
        const quint64 next = pending.takeLast();
        if (seen.contains(next)) {
            continue;
        }
        seen.insert(next);
        if (const auto record = m_cache.value(next)) {
            record->invalidated = true;
        }
        pending.append(m_childIds.value(next));
    }
}

void AtSpiAccessibility::noteChangeLocked(const QString& service)
{
    m_changeStamps.insert(service, ++m_lastStamp);
}

bool AtSpiAccessibility::placementBehindLocked(const Record& record) const
{
    if (!record.done || !record.placement || !record.extents) {
        return false;
    }
    const auto anchor = m_cache.value(record.placement->anchor);
    return anchor && anchor->extents &&
           anchor->extents->topLeft() + record.placement->offset != record.extents->topLeft();
}

void AtSpiAccessibility::forgetServiceLocked(const QString& service)
{
    ++m_geometryEpochs[service];
    noteChangeLocked(service);
    m_eventsSeen.remove(service);
    for (const quint64 id : m_ids.value(service)) {
        if (const auto record = m_cache.value(id)) {
            record->invalidated = true;
        }
    }
    // The same process on the bus again (or another with its pid) is looked up afresh.
    if (const auto pid = m_pidsByService.find(service); pid != m_pidsByService.end()) {
        if (m_servicesByPid.value(*pid) == service) {
            m_servicesByPid.remove(*pid);
        }
        m_pidsByService.erase(pid);
    }
}

void AtSpiAccessibility::clearCache()
{
    {
        std::lock_guard lock(m_mutex);
        m_cache.clear();
        forgetScrollingLocked();
        for (auto stamp = m_changeStamps.begin(); stamp != m_changeStamps.end(); ++stamp) {
            *stamp = ++m_lastStamp; // what is fetched next is compared with nothing
        }
    }
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->dropPrefetches(); });
}

std::optional<quint64> AtSpiAccessibility::changeStamp(const QList<AXElement>& roots)
{
    if (roots.isEmpty()) {
        return std::nullopt;
    }
    const int timeoutMs = milliseconds(effectiveTimeout(roots.first()));
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs) + kWaitSlack;
    QList<std::pair<quint64, Target>> targets;
    for (const AXElement& root : roots) {
        const auto target = targetOf(root, deadline);
        if (!target || (!targets.isEmpty() && target->service != targets.first().second.service)) {
            return std::nullopt;
        }
        std::lock_guard lock(m_mutex);
        targets.append({identityOfLocked(*target), *target});
    }
    const QString service = targets.first().second.service;
    auto finished = std::make_shared<bool>(false); // under m_mutex
    {
        std::lock_guard lock(m_mutex);
        if (serviceBlocked(service)) {
            return std::nullopt;
        }
        if (!m_changeStamps.contains(service)) {
            noteChangeLocked(service);
        }
    }
    QMetaObject::invokeMethod(m_worker, [this, worker = m_worker, service, targets, timeoutMs, finished] {
        worker->checkStill(service, targets, timeoutMs, [this, finished] {
            std::lock_guard lock(m_mutex);
            *finished = true;
            m_changed.notify_all();
        });
    });
    std::unique_lock lock(m_mutex);
    if (!waitUntil(lock, deadline, [&] { return *finished; })) {
        noteChangeLocked(service); // not known in time: read
    }
    return m_changeStamps.value(service);
}

std::expected<std::shared_ptr<const AtSpiAccessibility::Record>, AXError>
AtSpiAccessibility::record(const AXElement& element, bool prefetchChildren)
{
    const double timeout = effectiveTimeout(element);
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds(timeout)) + kWaitSlack;
    auto target = targetOf(element, deadline);
    if (!target) {
        return std::unexpected(target.error());
    }
    auto fetched = recordOf(*target, timeout, prefetchChildren);
    if (!fetched && fetched.error() == AXError::invalidElement) {
        // An application that left the bus (or restarted) is looked up afresh next time.
        std::lock_guard lock(m_mutex);
        if (m_applicationPids.contains(element.identity())) {
            m_servicesByPid.remove(element.pid());
        }
    }
    return fetched;
}

std::expected<std::shared_ptr<const AtSpiAccessibility::Record>, AXError>
AtSpiAccessibility::recordOf(const Target& target, double timeout, bool prefetchChildren)
{
    const int timeoutMs = milliseconds(timeout);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs) + kWaitSlack;
    quint64 id = 0;
    {
        std::unique_lock lock(m_mutex);
        if (serviceBlocked(target.service)) {
            return std::unexpected(AXError::cannotComplete);
        }
        id = identityOfLocked(target);
        // A record past its time stays in the cache until the worker replaces it: wait for the new one,
        // or the caller would read old attributes while the fetch it asked for is still on its way.
        std::shared_ptr<Record> outdated = m_cache.value(id);
        if (!outdated || !isFresh(*outdated, Clock::now()) || placementBehindLocked(*outdated)) {
            lock.unlock();
            QMetaObject::invokeMethod(m_worker, [worker = m_worker, id, target, timeoutMs, prefetchChildren] {
                worker->fetch(id, target, timeoutMs, prefetchChildren);
            });
            lock.lock();
        } else {
            outdated.reset();
        }
        std::shared_ptr<Record> found;
        ++m_awaited[id];
        const bool ready = waitUntil(lock, deadline, [&] {
            found = m_cache.value(id);
            return found && found != outdated && found->done;
        });
        if (--m_awaited[id] == 0) {
            m_awaited.remove(id);
        }
        if (!ready) {
            return std::unexpected(AXError::cannotComplete);
        }
        if (found->error != AXError::success) {
            m_cache.remove(id);
            recordChangedLocked(id);
            return std::unexpected(found->error);
        }
        if (!found->firstAsked) {
            found->firstAsked = Clock::now();
        }
        return found;
    }
}

} // namespace wexora

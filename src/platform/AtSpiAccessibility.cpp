#include "platform/AtSpiAccessibility.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusVariant>

#include <algorithm>
#include <atomic>
#include <deque>
#include <thread>

namespace wexora {

namespace {

using Clock = std::chrono::steady_clock;

const QString kRegistryService = QStringLiteral("org.a11y.atspi.Registry");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kEditableText = QStringLiteral("org.a11y.atspi.EditableText");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// How long fetched attributes serve later requests once asked for: one read of a chat window, not
// longer. Attributes fetched ahead wait longer for their first request: a walk of a large tree reaches
// the last of them only after the whole subtree came in.
constexpr auto kRecordLifetime = std::chrono::milliseconds(150);
constexpr auto kUnaskedRecordLifetime = std::chrono::milliseconds(1000);

// While the clients' change events reach this layer, what an element is (role, names, text, states,
// children) is kept this long after it was asked, unless an event about it arrives first. Its extents
// are asked again on each read (Qt sends no event when a widget moves), and its children once the
// client's tree changed shape. The limit bounds what a client that sends no events can leave stale.
constexpr auto kEventBackedLifetime = std::chrono::seconds(5);
// Each element keeps its attributes up to this much longer, by its identity: the elements of one read
// then expire over several later reads instead of all in one, which would cost a whole first read.
constexpr auto kLifetimeSpread = std::chrono::milliseconds(2500);

std::chrono::milliseconds lifetimeSpreadOf(quint64 id)
{
    return std::chrono::milliseconds((id * 0x9E3779B97F4A7C15ull >> 32) % quint64(kLifetimeSpread.count()));
}
// Clients learn of a new event registration through the registry a moment later: changes made before
// then send nothing, so attributes fetched that early are not kept.
constexpr auto kRegistrationGrace = std::chrono::milliseconds(500);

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
// Extra time a caller gives the worker beyond the call's own deadline.
constexpr auto kWaitSlack = std::chrono::milliseconds(50);
// Records kept at most; children are fetched ahead only below it.
constexpr qsizetype kPrefetchLimit = 20000;
constexpr auto kConnectWait = std::chrono::milliseconds(800);
// Elements a search for the focused one looks at, at most.
constexpr int kFocusSearchLimit = 3000;
// Calls out at once before fetching ahead waits.
constexpr int kMaxCallsInFlight = 256;

// AT-SPI state bits (AtspiStateType).
enum StateBit : int {
    stateActive = 1,
    stateEditable = 7,
    stateEnabled = 8,
    stateFocused = 12,
    stateIconified = 15,
    stateSelected = 23,
};

bool hasState(quint64 states, StateBit bit)
{
    return (states >> int(bit)) & 1;
}

// AT-SPI roles (AtspiRole) the readers tell apart, and the roles they know them by.
enum AtSpiRole : quint32 {
    roleAlert = 2,
    roleCheckBox = 7,
    roleComboBox = 11,
    roleDialog = 16,
    roleFrame = 23,
    roleIcon = 26,
    roleImage = 27,
    roleLabel = 29,
    roleList = 31,
    roleMenu = 33,
    roleMenuItem = 35,
    rolePasswordText = 40,
    rolePushButton = 43,
    roleScrollPane = 49,
    roleSpinButton = 52,
    roleSplitPane = 53,
    roleTable = 55,
    roleTableCell = 56,
    roleTerminal = 60,
    roleText = 61,
    roleToggleButton = 62,
    roleTreeTable = 66,
    roleWindow = 69,
    roleParagraph = 73,
    roleApplication = 75,
    roleEntry = 79,
    roleCaption = 81,
    roleDocumentFrame = 82,
    roleHeading = 83,
    roleSection = 85,
    roleLink = 88,
    roleTableRow = 90,
    roleDocumentText = 94,
    roleDocumentWeb = 95,
    roleListBox = 98,
    roleStatic = 116,
};

const QHash<quint32, QString>& roleNames()
{
    static const QHash<quint32, QString> roles{
        {roleApplication, QStringLiteral("AXApplication")},
        {roleFrame, QStringLiteral("AXWindow")},
        {roleWindow, QStringLiteral("AXWindow")},
        {roleDialog, QStringLiteral("AXWindow")},
        {roleAlert, QStringLiteral("AXWindow")},
        {roleTable, QStringLiteral("AXTable")},
        {roleTreeTable, QStringLiteral("AXTable")},
        {roleTableRow, QStringLiteral("AXRow")},
        {roleTableCell, QStringLiteral("AXCell")},
        {roleImage, QStringLiteral("AXImage")},
        {roleIcon, QStringLiteral("AXImage")},
        {roleLabel, QStringLiteral("AXStaticText")},
        {roleStatic, QStringLiteral("AXStaticText")},
        {roleCaption, QStringLiteral("AXStaticText")},
        {roleText, QStringLiteral("AXTextArea")},
        {roleEntry, QStringLiteral("AXTextField")},
        {rolePasswordText, QStringLiteral("AXTextField")},
        {rolePushButton, QStringLiteral("AXButton")},
        {roleToggleButton, QStringLiteral("AXButton")},
        {roleSplitPane, QStringLiteral("AXSplitter")},
        {roleScrollPane, QStringLiteral("AXScrollArea")},
        {roleList, QStringLiteral("AXList")},
        {roleListBox, QStringLiteral("AXList")},
        {roleDocumentWeb, QStringLiteral("AXWebArea")},
        {roleDocumentFrame, QStringLiteral("AXWebArea")},
        {roleLink, QStringLiteral("AXLink")},
        {roleHeading, QStringLiteral("AXHeading")},
        {roleCheckBox, QStringLiteral("AXCheckBox")},
        {roleMenu, QStringLiteral("AXMenu")},
        {roleMenuItem, QStringLiteral("AXMenuItem")},
    };
    return roles;
}

// The role the readers know an element by; containers of every other kind are groups, and an
// editable section (a rich composer in a web page) is a text area.
QString axRole(const AtSpiAccessibility::Record& record)
{
    if (hasState(record.states, stateEditable) && (record.role == roleSection || record.role == roleParagraph)) {
        return QStringLiteral("AXTextArea");
    }
    return roleNames().value(record.role, QStringLiteral("AXGroup"));
}

// Web content (Chromium) names each element's tag among its object attributes.
bool isWebContent(const AtSpiAccessibility::Record& record)
{
    return record.objectAttributes.contains(QStringLiteral("tag"));
}

constexpr QChar kEmbeddedObject(0xFFFC);
// How deep the readings that follow embedded children go.
constexpr int kEmbeddingDepthLimit = 24;

// The UTF-16 index of a character offset (AT-SPI counts characters).
qsizetype utf16Index(const QString& text, int characters)
{
    qsizetype index = 0;
    for (int counted = 0; counted < characters && index < text.size(); ++counted) {
        index += (text[index].isHighSurrogate() && index + 1 < text.size()) ? 2 : 1;
    }
    return index;
}

// Whether an element may have a Text interface: web content always has one; a toolkit gives it to
// its text widgets.
bool mayCarryText(const AtSpiAccessibility::Record& record)
{
    if (isWebContent(record)) {
        return true;
    }
    switch (record.role) {
    case roleLabel:
    case roleStatic:
    case roleCaption:
    case roleText:
    case roleEntry:
    case rolePasswordText:
    case roleParagraph:
    case roleSection:
    case roleHeading:
    case roleLink:
    case roleComboBox:
    case roleSpinButton:
    case roleTerminal:
    case roleDocumentFrame:
    case roleDocumentWeb:
    case roleDocumentText:
        return true;
    default:
        return false;
    }
}

bool isTextRole(const QString& role)
{
    return role == QLatin1String("AXTextArea") || role == QLatin1String("AXTextField") ||
           role == QLatin1String("AXStaticText");
}

AXError errorOf(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
        name == QLatin1String("org.freedesktop.DBus.Error.TimedOut")) {
        return AXError::cannotComplete;
    }
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) {
        return AXError::invalidElement;
    }
    return AXError::failure;
}

QVariant firstArgument(const QDBusMessage& reply)
{
    const QList<QVariant> args = reply.arguments();
    return args.isEmpty() ? QVariant() : args.first();
}

QList<AtSpiAccessibility::Target> referencesFrom(const QVariant& value)
{
    QList<AtSpiAccessibility::Target> result;
    if (!value.canConvert<QDBusArgument>()) {
        return result;
    }
    const auto arg = value.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString service;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> service >> path;
        arg.endStructure();
        result.append({service, path.path()});
    }
    arg.endArray();
    return result;
}

QHash<QString, QString> stringMapFrom(const QVariant& value)
{
    QHash<QString, QString> result;
    if (!value.canConvert<QDBusArgument>()) {
        return result;
    }
    const auto arg = value.value<QDBusArgument>();
    arg.beginMap();
    while (!arg.atEnd()) {
        QString key;
        QString entry;
        arg.beginMapEntry();
        arg >> key >> entry;
        arg.endMapEntry();
        result.insert(key, entry);
    }
    arg.endMap();
    return result;
}

std::optional<QRect> rectFrom(const QVariant& value)
{
    if (!value.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    const auto arg = value.value<QDBusArgument>();
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    arg.beginStructure();
    arg >> x >> y >> w >> h;
    arg.endStructure();
    return QRect(x, y, w, h);
}

quint64 statesFrom(const QVariant& value)
{
    QList<uint> words;
    if (value.canConvert<QDBusArgument>()) {
        const auto arg = value.value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            uint word = 0;
            arg >> word;
            words.append(word);
        }
        arg.endArray();
    } else {
        words = value.value<QList<uint>>();
    }
    quint64 states = 0;
    if (!words.isEmpty()) {
        states |= words[0];
    }
    if (words.size() > 1) {
        states |= quint64(words[1]) << 32;
    }
    return states;
}

QVariant unwrapVariant(const QVariant& value)
{
    if (value.canConvert<QDBusVariant>()) {
        return value.value<QDBusVariant>().variant();
    }
    return value;
}

int milliseconds(double seconds)
{
    return std::max(1, int(seconds * 1000));
}

// The notification an AT-SPI event stands for; empty when the readers have no use for it.
QString notificationFor(const QString& interface, const QString& member, const QString& detail)
{
    if (interface == QLatin1String("org.a11y.atspi.Event.Object")) {
        if (member == QLatin1String("TextChanged")) {
            return QStringLiteral("AXValueChanged");
        }
        if (member == QLatin1String("ChildrenChanged")) {
            return detail.startsWith(QLatin1String("remove")) ? QStringLiteral("AXUIElementDestroyed")
                                                              : QStringLiteral("AXCreated");
        }
        if (member == QLatin1String("PropertyChange") && detail == QLatin1String("accessible-name")) {
            return QStringLiteral("AXTitleChanged");
        }
        if (member == QLatin1String("BoundsChanged")) {
            return QStringLiteral("AXLayoutChanged");
        }
        return {};
    }
    if (interface == QLatin1String("org.a11y.atspi.Event.Window")) {
        if (member == QLatin1String("Activate")) {
            return QStringLiteral("AXFocusedWindowChanged");
        }
        if (member == QLatin1String("Create")) {
            return QStringLiteral("AXWindowCreated");
        }
        if (member == QLatin1String("Minimize")) {
            return QStringLiteral("AXWindowMiniaturized");
        }
        if (member == QLatin1String("Restore")) {
            return QStringLiteral("AXWindowDeminiaturized");
        }
        if (member == QLatin1String("Move")) {
            return QStringLiteral("AXWindowMoved");
        }
        if (member == QLatin1String("Resize")) {
            return QStringLiteral("AXWindowResized");
        }
    }
    return {};
}

} // namespace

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
    ~Worker() override
    {
        if (m_bus) {
            QDBusConnection::disconnectFromBus(m_bus->name());
        }
    }

    void connectBus(const QString& givenAddress);
    // Asks the element's attributes, or only what may have changed without an event when the rest is
    // still known (see kEventBackedLifetime).
    void fetch(quint64 id, Target target, int timeoutMs, bool prefetchChildren);
    // Children fetched ahead wait here while many calls are out, so a client is never buried in
    // requests and the calls a caller waits for go out at once.
    void prefetch(quint64 id, Target target, int timeoutMs);
    void dropPrefetches() { m_prefetches.clear(); }
    void resolveApplications(int timeoutMs);
    void call(const Target& target, const QString& interface, const QString& method, const QVariantList& args,
              int timeoutMs, std::function<void(const QDBusMessage&)> done);
    void subscribe();
    void registerEventsFor(const QString& service);
    void addObserver(const std::shared_ptr<ObserverState>& state);

public slots:
    void onEvent(const QDBusMessage& message);

private:
    void connectTo(const QString& address);
    void finish(bool connected);
    void fetchAll(quint64 id, const Target& target, int timeoutMs, bool prefetchChildren);
    // Asks again what may have changed without an event: the extents, and the children once the client's
    // tree changed shape since they were asked.
    void refresh(quint64 id, const Target& target, const std::shared_ptr<const Record>& known, int timeoutMs,
                 bool prefetchChildren);
    // Marks the record done with `error`, wakes its callers and fetches its children ahead.
    void complete(quint64 id, const Target& target, const std::shared_ptr<Record>& record, AXError error,
                  bool prefetchChildren, int timeoutMs);
    // Whether a done record's attributes other than its extents still hold (under the owner's lock).
    bool stillKnown(const Record& record, Clock::time_point now) const;
    // Forgets what is known of the element an event is about, or of every element of a client whose
    // tree changed shape.
    void invalidate(const QDBusMessage& event);

    struct Prefetch {
        quint64 id;
        Target target;
        int timeoutMs;
    };
    void pump();

    AtSpiAccessibility* m_owner;
    std::optional<QDBusConnection> m_bus;
    int m_inFlight = 0;
    std::deque<Prefetch> m_prefetches;
    bool m_subscribed = false;
    QList<std::weak_ptr<ObserverState>> m_observers;
};

class AtSpiAccessibility::Observer final : public AXObserver {
public:
    Observer(std::shared_ptr<AtSpiAccessibility> owner, std::shared_ptr<ObserverState> state)
        : m_owner(std::move(owner)), m_state(std::move(state))
    {}
    ~Observer() override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->registrations.clear();
        delete m_state->context.data();
    }

    AXError addNotification(const AXElement& element, const QString& notification) override
    {
        if (element.isNull() || element.pid() != m_state->pid) {
            return AXError::illegalArgument;
        }
        std::lock_guard lock(m_state->mutex);
        m_state->registrations.append({element.identity(), notification});
        return AXError::success;
    }

    AXError removeNotification(const AXElement& element, const QString& notification) override
    {
        std::lock_guard lock(m_state->mutex);
        const qsizetype removed = m_state->registrations.removeAll({element.identity(), notification});
        return removed > 0 ? AXError::success : AXError::failure;
    }

private:
    std::shared_ptr<AtSpiAccessibility> m_owner;
    std::shared_ptr<ObserverState> m_state;
};

void AtSpiAccessibility::Worker::connectBus(const QString& givenAddress)
{
    if (!givenAddress.isEmpty()) {
        connectTo(givenAddress);
        return;
    }
    auto session = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("wexora-a11y-session"));
    if (!session.isConnected()) {
        finish(false);
        return;
    }
    const auto message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    auto* watcher = new QDBusPendingCallWatcher(session.asyncCall(message, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        const QString address = firstArgument(reply).toString();
        if (reply.type() != QDBusMessage::ReplyMessage || address.isEmpty()) {
            finish(false);
            return;
        }
        connectTo(address);
    });
}

void AtSpiAccessibility::Worker::connectTo(const QString& address)
{
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("wexora-a11y-%1").arg(serial.fetch_add(1));
    m_bus = QDBusConnection::connectToBus(address, name);
    finish(m_bus->isConnected());
}

void AtSpiAccessibility::Worker::finish(bool connected)
{
    if (connected) {
        subscribe(); // the change events keep what was read valid between reads
    }
    std::lock_guard lock(m_owner->m_mutex);
    m_owner->m_connectAttempted = true;
    m_owner->m_connected = connected;
    m_owner->m_changed.notify_all();
}

void AtSpiAccessibility::Worker::call(const Target& target, const QString& interface, const QString& method,
                                      const QVariantList& args, int timeoutMs,
                                      std::function<void(const QDBusMessage&)> done)
{
    if (!m_bus || !m_bus->isConnected()) {
        done(QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), {}));
        return;
    }
    auto message = QDBusMessage::createMethodCall(target.service, target.path, interface, method);
    message.setArguments(args);
    ++m_owner->m_calls;
    ++m_inFlight;
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(message, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, done = std::move(done)] {
        watcher->deleteLater();
        --m_inFlight;
        done(watcher->reply());
        pump();
    });
}

void AtSpiAccessibility::Worker::prefetch(quint64 id, Target target, int timeoutMs)
{
    m_prefetches.push_back({id, std::move(target), timeoutMs});
    pump();
}

void AtSpiAccessibility::Worker::pump()
{
    while (m_inFlight < kMaxCallsInFlight && !m_prefetches.empty()) {
        Prefetch next = std::move(m_prefetches.front());
        m_prefetches.pop_front();
        fetch(next.id, next.target, next.timeoutMs, true);
    }
}

bool AtSpiAccessibility::Worker::stillKnown(const Record& record, Clock::time_point now) const
{
    return record.done && !record.invalidated && record.error == AXError::success && now < record.stableUntil;
}

void AtSpiAccessibility::Worker::fetch(quint64 id, Target target, int timeoutMs, bool prefetchChildren)
{
    std::shared_ptr<const Record> known;
    {
        std::lock_guard lock(m_owner->m_mutex);
        const auto now = Clock::now();
        if (m_owner->m_cache.size() >= kPrefetchLimit) {
            // Keep the cache to what is fresh or still known; everything older is asked again anyway.
            m_owner->m_cache.removeIf([this, now](const auto& entry) {
                return !isFresh(*entry.value(), now) && !stillKnown(*entry.value(), now);
            });
        }
        const auto slot = m_owner->m_cache.value(id);
        if (slot && isFresh(*slot, now)) {
            return; // already on its way, or fresh
        }
        if (slot && stillKnown(*slot, now)) {
            known = slot;
        }
    }
    if (known) {
        refresh(id, target, known, timeoutMs, prefetchChildren);
    } else {
        fetchAll(id, target, timeoutMs, prefetchChildren);
    }
}

void AtSpiAccessibility::Worker::refresh(quint64 id, const Target& target, const std::shared_ptr<const Record>& known,
                                         int timeoutMs, bool prefetchChildren)
{
    std::shared_ptr<Record> record;
    bool childrenToo = false;
    {
        std::lock_guard lock(m_owner->m_mutex); // callers and events touch the known record under it
        record = std::make_shared<Record>(*known);
        record->done = false;
        record->firstAsked.reset();
        const quint64 shape = m_owner->m_shapeEpochs.value(target.service);
        childrenToo = record->shapeEpoch != shape;
        record->shapeEpoch = shape;
        m_owner->m_cache.insert(id, record);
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
    if (record->extents) {
        extentsDone = answer([record](const QDBusMessage& r) { record->extents = rectFrom(firstArgument(r)); });
    }
    if (childrenToo) {
        childrenDone = answer([record](const QDBusMessage& r) { record->children = referencesFrom(firstArgument(r)); });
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
    QList<Target> children;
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
        if (prefetchChildren && record->error == AXError::success && m_owner->m_cache.size() < kPrefetchLimit) {
            children = record->children;
        }
    }
    for (const Target& child : children) {
        quint64 childId = 0;
        {
            std::lock_guard lock(m_owner->m_mutex);
            auto& ids = m_owner->m_ids[child.service];
            childId = ids.value(child.path);
            if (childId == 0) {
                childId = m_owner->m_nextId++;
                ids.insert(child.path, childId);
                m_owner->m_targets.insert(childId, child);
            }
        }
        prefetch(childId, child, timeoutMs);
    }
}

void AtSpiAccessibility::Worker::fetchAll(quint64 id, const Target& target, int timeoutMs, bool prefetchChildren)
{
    auto record = std::make_shared<Record>();
    {
        std::lock_guard lock(m_owner->m_mutex);
        const auto now = Clock::now();
        record->shapeEpoch = m_owner->m_shapeEpochs.value(target.service);
        // Kept past this read only when every change made from now on sends an event.
        if (const auto since = m_owner->m_eventsReachSince.find(target.service);
            since != m_owner->m_eventsReachSince.end() && now >= *since) {
            record->stableUntil = now + kEventBackedLifetime + lifetimeSpreadOf(id);
        }
        m_owner->m_cache.insert(id, record);
    }
    struct Round {
        int pending = 0;
        AXError error = AXError::success;
        int gateLeft = 2;                 // the role and the object attributes decide whether text is asked
        std::function<void()> askForText; // dropped once decided: it refers to this round
    };
    auto round = std::make_shared<Round>();
    // Each answer fills its part under the lock; the last one completes the record.
    const auto part = [this, id, target, record, round, timeoutMs,
                       prefetchChildren](bool essential, bool gate, std::function<void(const QDBusMessage&)> fill) {
        ++round->pending;
        return [this, id, target, record, round, timeoutMs, prefetchChildren, essential, gate,
                fill = std::move(fill)](const QDBusMessage& reply) {
            std::function<void()> askForText;
            bool last = false;
            {
                std::lock_guard lock(m_owner->m_mutex);
                if (reply.type() == QDBusMessage::ReplyMessage) {
                    fill(reply);
                } else if (essential && round->error == AXError::success) {
                    round->error = errorOf(reply);
                }
                if (gate && --round->gateLeft == 0) {
                    askForText = std::move(round->askForText);
                    round->askForText = nullptr;
                    if (round->error == AXError::success && mayCarryText(*record)) {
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
                complete(id, target, record, round->error, prefetchChildren, timeoutMs);
            }
        };
    };
    auto roleDone = part(true, true, [record](const QDBusMessage& r) { record->role = firstArgument(r).toUInt(); });
    auto nameDone = part(
        false, false, [record](const QDBusMessage& r) { record->name = unwrapVariant(firstArgument(r)).toString(); });
    auto descriptionDone = part(false, false, [record](const QDBusMessage& r) {
        record->description = unwrapVariant(firstArgument(r)).toString();
    });
    auto attributesDone = part(
        false, true, [record](const QDBusMessage& r) { record->objectAttributes = stringMapFrom(firstArgument(r)); });
    auto statesDone =
        part(false, false, [record](const QDBusMessage& r) { record->states = statesFrom(firstArgument(r)); });
    auto childrenDone =
        part(false, false, [record](const QDBusMessage& r) { record->children = referencesFrom(firstArgument(r)); });
    auto extentsDone =
        part(false, false, [record](const QDBusMessage& r) { record->extents = rectFrom(firstArgument(r)); });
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

void AtSpiAccessibility::Worker::resolveApplications(int timeoutMs)
{
    const auto done = [this] {
        std::lock_guard lock(m_owner->m_mutex);
        ++m_owner->m_resolveRounds;
        m_owner->m_changed.notify_all();
    };
    call({kRegistryService, kRootPath}, kAccessible, QStringLiteral("GetChildren"), {}, timeoutMs,
         [this, timeoutMs, done](const QDBusMessage& reply) {
             const QList<Target> applications = referencesFrom(firstArgument(reply));
             if (reply.type() != QDBusMessage::ReplyMessage || applications.isEmpty()) {
                 done();
                 return;
             }
             auto pending = std::make_shared<int>(int(applications.size()));
             for (const Target& application : applications) {
                 call({QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")},
                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
                      {application.service}, timeoutMs, [this, application, pending, done](const QDBusMessage& r) {
                          if (r.type() == QDBusMessage::ReplyMessage) {
                              const qint64 pid = firstArgument(r).toLongLong();
                              bool firstSeen = false;
                              {
                                  std::lock_guard lock(m_owner->m_mutex);
                                  firstSeen = !m_owner->m_pidsByService.contains(application.service);
                                  m_owner->m_servicesByPid.insert(pid, application.service);
                                  m_owner->m_pidsByService.insert(application.service, pid);
                              }
                              if (firstSeen) {
                                  registerEventsFor(application.service);
                              }
                          }
                          if (--*pending == 0) {
                              done();
                          }
                      });
             }
         });
}

void AtSpiAccessibility::Worker::registerEventsFor(const QString& service)
{
    // A client reads the registered events when it starts and again whenever a registration is made, but
    // one starting while the layer registers can miss it: registering anew once the client is on the
    // bus makes it read them again.
    const std::initializer_list<const char*> events{"object:text-changed",    "object:children-changed",
                                                    "object:property-change", "object:bounds-changed",
                                                    "object:state-changed",   "window:"};
    auto pending = std::make_shared<int>(int(events.size()));
    for (const char* event : events) {
        call({kRegistryService, QStringLiteral("/org/a11y/atspi/registry")}, QStringLiteral("org.a11y.atspi.Registry"),
             QStringLiteral("RegisterEvent"), {QString::fromLatin1(event)}, 2000,
             [this, service, pending](const QDBusMessage& reply) {
                 if (reply.type() != QDBusMessage::ReplyMessage) {
                     *pending = -1; // some change would go unreported: keep nothing between reads
                 }
                 if (*pending > 0 && --*pending == 0) {
                     std::lock_guard lock(m_owner->m_mutex);
                     m_owner->m_eventsReachSince.insert(service, Clock::now() + kRegistrationGrace);
                 }
             });
    }
}

void AtSpiAccessibility::Worker::subscribe()
{
    if (m_subscribed || !m_bus) {
        return;
    }
    m_subscribed = true;
    registerEventsFor({}); // for the clients already running; each one is registered for again once found
    const QStringList objectMembers{QStringLiteral("TextChanged"), QStringLiteral("ChildrenChanged"),
                                    QStringLiteral("PropertyChange"), QStringLiteral("BoundsChanged"),
                                    QStringLiteral("StateChanged")};
    for (const QString& member : objectMembers) {
        m_bus->connect({}, {}, QStringLiteral("org.a11y.atspi.Event.Object"), member, this,
                       SLOT(onEvent(QDBusMessage)));
    }
    // "Destroy" tells no observer anything, but a window gone changes the shape of its client's tree.
    const QStringList windowMembers{QStringLiteral("Activate"), QStringLiteral("Create"),  QStringLiteral("Destroy"),
                                    QStringLiteral("Minimize"), QStringLiteral("Restore"), QStringLiteral("Move"),
                                    QStringLiteral("Resize")};
    for (const QString& member : windowMembers) {
        m_bus->connect({}, {}, QStringLiteral("org.a11y.atspi.Event.Window"), member, this,
                       SLOT(onEvent(QDBusMessage)));
    }
}

void AtSpiAccessibility::Worker::addObserver(const std::shared_ptr<ObserverState>& state)
{
    m_observers.append(state);
    subscribe();
}

void AtSpiAccessibility::Worker::invalidate(const QDBusMessage& event)
{
    const QList<QVariant> args = event.arguments();
    const QString detail = args.isEmpty() ? QString() : args.first().toString();
    const bool isObjectEvent = event.interface() == QLatin1String("org.a11y.atspi.Event.Object");
    // Elements that come, go, show or hide change the shape of the tree. The event names one element
    // (or its parent), never every list that holds it, so every kept list of children of that client is
    // asked again.
    const bool reshapes =
        (isObjectEvent && event.member() == QLatin1String("ChildrenChanged")) ||
        (isObjectEvent && event.member() == QLatin1String("StateChanged") &&
         (detail == QLatin1String("showing") || detail == QLatin1String("visible") ||
          detail == QLatin1String("defunct"))) ||
        (!isObjectEvent && (event.member() == QLatin1String("Create") || event.member() == QLatin1String("Destroy")));
    std::lock_guard lock(m_owner->m_mutex);
    if (reshapes) {
        ++m_owner->m_shapeEpochs[event.service()];
    }
    const quint64 id = m_owner->m_ids.value(event.service()).value(event.path());
    if (const auto record = m_owner->m_cache.value(id)) {
        // Kept for callers already waiting on it; the next request asks again.
        record->invalidated = true;
    }
}

void AtSpiAccessibility::Worker::onEvent(const QDBusMessage& message)
{
    invalidate(message);
    const QList<QVariant> args = message.arguments();
    const QString detail = args.isEmpty() ? QString() : args.first().toString();
    const QString notification = notificationFor(message.interface(), message.member(), detail);
    if (notification.isEmpty()) {
        return;
    }
    const Target target{message.service(), message.path()};
    qint64 pid = 0;
    quint64 id = 0;
    QHash<quint64, qint64> applications;
    {
        std::lock_guard lock(m_owner->m_mutex);
        applications = m_owner->m_applicationPids;
        pid = m_owner->m_pidsByService.value(target.service);
        id = m_owner->m_ids.value(target.service).value(target.path);
    }
    if (pid == 0) {
        return;
    }
    m_observers.removeIf([](const std::weak_ptr<ObserverState>& state) { return state.expired(); });
    for (const auto& weak : m_observers) {
        const auto state = weak.lock();
        if (!state || state->pid != pid) {
            continue;
        }
        bool wanted = false;
        {
            std::lock_guard lock(state->mutex);
            for (const auto& [registered, name] : state->registrations) {
                if (name == notification && (registered == id || applications.contains(registered))) {
                    wanted = true;
                    break;
                }
            }
        }
        if (!wanted || !state->context) {
            continue;
        }
        const auto owner = m_owner->weak_from_this().lock();
        if (!owner) {
            return; // the layer is going away
        }
        QMetaObject::invokeMethod(
            state->context.data(),
            [owner, state, target, pid, notification] {
                const AXElement element = static_cast<AtSpiAccessibility*>(owner.get())->referenceTo(target, pid, 0);
                state->callback(element, notification);
            },
            Qt::QueuedConnection);
    }
}

std::shared_ptr<AtSpiAccessibility> AtSpiAccessibility::create(const QString& busAddress)
{
    auto result = std::make_shared<AtSpiAccessibility>();
    result->start(busAddress);
    return result;
}

AtSpiAccessibility::AtSpiAccessibility() = default;

void AtSpiAccessibility::start(const QString& busAddress)
{
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("accessibility"));
    m_worker = new Worker(this);
    m_worker->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, busAddress] { worker->connectBus(busAddress); });
}

AtSpiAccessibility::~AtSpiAccessibility()
{
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

qint64 AtSpiAccessibility::callCount() const
{
    return m_calls.load();
}

void AtSpiAccessibility::clearCache()
{
    {
        std::lock_guard lock(m_mutex);
        m_cache.clear();
    }
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->dropPrefetches(); });
}

bool AtSpiAccessibility::waitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point deadline,
                                   const std::function<bool()>& done)
{
    return m_changed.wait_until(lock, deadline, done);
}

bool AtSpiAccessibility::isProcessTrusted() const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_until(lock, Clock::now() + kConnectWait, [this] { return m_connectAttempted; });
    return m_connected;
}

AXElement AtSpiAccessibility::applicationElement(qint64 pid)
{
    auto handle = std::make_shared<AXElementHandle>();
    handle->backend = weak_from_this();
    handle->pid = pid;
    std::lock_guard lock(m_mutex);
    for (auto it = m_applicationPids.cbegin(); it != m_applicationPids.cend(); ++it) {
        if (it.value() == pid) {
            handle->identity = it.key();
            return AXElement(handle);
        }
    }
    handle->identity = m_nextId++;
    m_applicationPids.insert(handle->identity, pid);
    return AXElement(handle);
}

AXElement AtSpiAccessibility::referenceTo(const Target& target, qint64 pid, double timeout)
{
    auto handle = std::make_shared<AXElementHandle>();
    handle->backend = weak_from_this();
    handle->pid = pid;
    handle->messagingTimeout.store(timeout);
    std::lock_guard lock(m_mutex);
    auto& ids = m_ids[target.service];
    quint64 id = ids.value(target.path);
    if (id == 0) {
        id = m_nextId++;
        ids.insert(target.path, id);
        m_targets.insert(id, target);
    }
    handle->identity = id;
    return AXElement(handle);
}

bool AtSpiAccessibility::serviceBlocked(const QString& service)
{
    const auto until = m_blockedUntil.find(service);
    if (until == m_blockedUntil.end()) {
        return false;
    }
    if (Clock::now() < *until) {
        return true;
    }
    m_blockedUntil.erase(until);
    m_timeouts.remove(service);
    return false;
}

std::expected<AtSpiAccessibility::Target, AXError> AtSpiAccessibility::targetOf(const AXElement& element,
                                                                                Clock::time_point deadline)
{
    if (element.isNull() || element.backend().get() != this) {
        return std::unexpected(AXError::invalidElement);
    }
    std::unique_lock lock(m_mutex);
    if (!waitUntil(lock, std::min(deadline, Clock::now() + kConnectWait), [this] { return m_connectAttempted; }) ||
        !m_connected) {
        return std::unexpected(AXError::apiDisabled);
    }
    if (const auto found = m_targets.find(element.identity()); found != m_targets.end()) {
        return *found;
    }
    const auto pid = m_applicationPids.find(element.identity());
    if (pid == m_applicationPids.end()) {
        return std::unexpected(AXError::invalidElement);
    }
    if (const auto service = m_servicesByPid.find(*pid); service != m_servicesByPid.end()) {
        return Target{*service, kRootPath};
    }
    // Not known yet: list the registry's applications once more and look again.
    const quint64 round = m_resolveRounds;
    const int timeoutMs = milliseconds(effectiveTimeout(element));
    lock.unlock();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, timeoutMs] { worker->resolveApplications(timeoutMs); });
    lock.lock();
    if (!waitUntil(lock, deadline, [this, round] { return m_resolveRounds > round; })) {
        return std::unexpected(AXError::cannotComplete);
    }
    if (const auto service = m_servicesByPid.find(*pid); service != m_servicesByPid.end()) {
        return Target{*service, kRootPath};
    }
    // The process has no tree on the bus: it was not started with accessibility on, or is gone.
    return std::unexpected(AXError::cannotComplete);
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
        auto& ids = m_ids[target.service];
        id = ids.value(target.path);
        if (id == 0) {
            id = m_nextId++;
            ids.insert(target.path, id);
            m_targets.insert(id, target);
        }
        // A record past its time stays in the cache until the worker replaces it: wait for the new one,
        // or the caller would read old attributes while the fetch it asked for is still on its way.
        std::shared_ptr<Record> outdated = m_cache.value(id);
        if (!outdated || !isFresh(*outdated, Clock::now())) {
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
            return std::unexpected(found->error);
        }
        if (!found->firstAsked) {
            found->firstAsked = Clock::now();
        }
        return found;
    }
}

QList<AXElement> AtSpiAccessibility::windowsOf(const AXElement& application, const Record& record)
{
    QList<AXElement> windows;
    const double timeout = effectiveTimeout(application);
    // An application's children are its top-level windows, whatever role a toolkit gives them.
    for (const Target& child : record.children) {
        const auto childRecord = recordOf(child, timeout, false);
        if (childRecord) {
            windows.append(referenceTo(child, application.pid(), application.messagingTimeout()));
        }
    }
    return windows;
}

AXResult AtSpiAccessibility::read(const AXElement& element, const Record& record, const QString& attribute)
{
    const QString role = axRole(record);
    const auto childReferences = [&](const QList<Target>& targets) {
        QList<AXElement> result;
        result.reserve(targets.size());
        for (const Target& target : targets) {
            result.append(referenceTo(target, element.pid(), element.messagingTimeout()));
        }
        return result;
    };
    if (attribute == QLatin1String("AXRole")) {
        return role;
    }
    if (attribute == QLatin1String("AXChildren")) {
        return childReferences(record.children);
    }
    if (attribute == QLatin1String("AXPosition") || attribute == QLatin1String("AXSize") ||
        attribute == QLatin1String("AXFrame")) {
        if (!record.extents) {
            return std::unexpected(AXError::noValue);
        }
        const QRectF frame(*record.extents);
        if (attribute == QLatin1String("AXPosition")) {
            return frame.topLeft();
        }
        if (attribute == QLatin1String("AXSize")) {
            return frame.size();
        }
        return frame;
    }
    if (attribute == QLatin1String("AXValue")) {
        if (isWebContent(record)) {
            // A web element's text is its children's: only text elements carry a value.
            if (!isTextRole(role) || !record.text) {
                return std::unexpected(AXError::noValue);
            }
            if (!record.text->contains(kEmbeddedObject)) {
                return *record.text;
            }
            return flattenedText(record, effectiveTimeout(element), 0);
        }
        if (record.text && (isTextRole(role) || !record.text->isEmpty())) {
            return *record.text;
        }
        if (isTextRole(role) && !record.text && !record.name.isEmpty()) {
            return record.name; // a painted text (a label, a drawn bubble) carries its text as its name
        }
        return std::unexpected(AXError::noValue);
    }
    if (attribute == QLatin1String("AXTitle")) {
        if (role == QLatin1String("AXTextArea") || role == QLatin1String("AXTextField") || record.name.isEmpty()) {
            return std::unexpected(AXError::noValue);
        }
        return record.name;
    }
    if (attribute == QLatin1String("AXDescription")) {
        if (record.description.isEmpty()) {
            return std::unexpected(AXError::noValue);
        }
        return record.description;
    }
    if (attribute == QLatin1String("AXIdentifier") || attribute == QLatin1String("AXDOMIdentifier")) {
        const QString id = record.objectAttributes.value(QStringLiteral("id"));
        if (id.isEmpty()) {
            return std::unexpected(AXError::noValue);
        }
        return id;
    }
    if (attribute == QLatin1String("AXDOMClassList")) {
        if (!record.objectAttributes.contains(QStringLiteral("class"))) {
            return std::unexpected(AXError::noValue);
        }
        return record.objectAttributes.value(QStringLiteral("class")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    if (attribute == QLatin1String("AXSelectedText") || attribute == QLatin1String("AXSelectedTextRange")) {
        if (!record.text) {
            return std::unexpected(AXError::noValue);
        }
        const double timeout = effectiveTimeout(element);
        const auto target = targetOf(element, Clock::now() + std::chrono::milliseconds(milliseconds(timeout)));
        if (!target) {
            return std::unexpected(target.error());
        }
        if (attribute == QLatin1String("AXSelectedText")) {
            const auto selected = selectedText(*target, timeout, 0);
            if (!selected) {
                return std::unexpected(AXError::noValue);
            }
            return *selected;
        }
        const auto selection = selectionOf(*target, timeout);
        if (!selection) {
            return std::unexpected(AXError::noValue);
        }
        const qsizetype from = utf16Index(*record.text, selection->first);
        return AXRange{from, utf16Index(*record.text, selection->second) - from};
    }
    if (attribute == QLatin1String("AXSelectedTextMarkerRange")) {
        return selectedTextMarker(element);
    }
    if (attribute == QLatin1String("AXMinimized")) {
        return hasState(record.states, stateIconified);
    }
    if (attribute == QLatin1String("AXFocused")) {
        return hasState(record.states, stateFocused);
    }
    if (attribute == QLatin1String("AXEnabled")) {
        return hasState(record.states, stateEnabled);
    }
    if (attribute == QLatin1String("AXSelected")) {
        return hasState(record.states, stateSelected);
    }
    if (role == QLatin1String("AXApplication")) {
        if (attribute == QLatin1String("AXWindows")) {
            return windowsOf(element, record);
        }
        if (attribute == QLatin1String("AXMainWindow") || attribute == QLatin1String("AXFocusedWindow")) {
            const QList<AXElement> windows = windowsOf(element, record);
            for (const AXElement& window : windows) {
                const auto windowRecord = this->record(window, false);
                if (windowRecord && hasState((*windowRecord)->states, stateActive)) {
                    return window;
                }
            }
            if (attribute == QLatin1String("AXMainWindow") && !windows.isEmpty()) {
                return windows.first();
            }
            return std::unexpected(AXError::noValue);
        }
        if (attribute == QLatin1String("AXFocusedUIElement")) {
            return focusedElementOf(element, record);
        }
    }
    if (attribute == QLatin1String("AXSubrole")) {
        if (role == QLatin1String("AXWindow")) {
            return QStringLiteral("AXStandardWindow");
        }
        return std::unexpected(AXError::noValue);
    }
    if (attribute == QLatin1String("AXParent")) {
        return parentOf(element);
    }
    return std::unexpected(AXError::attributeUnsupported);
}

AXResult AtSpiAccessibility::attributeValue(const AXElement& element, const QString& attribute)
{
    const auto fetched = record(element, false);
    if (!fetched) {
        return std::unexpected(fetched.error());
    }
    return read(element, **fetched, attribute);
}

std::expected<QList<AXResult>, AXError> AtSpiAccessibility::attributeValues(const AXElement& element,
                                                                            const QStringList& attributes)
{
    const auto fetched = record(element, attributes.contains(QStringLiteral("AXChildren")));
    if (!fetched) {
        return std::unexpected(fetched.error());
    }
    QList<AXResult> values;
    values.reserve(attributes.size());
    for (const QString& attribute : attributes) {
        values.append(read(element, **fetched, attribute));
    }
    return values;
}

AXResult AtSpiAccessibility::parameterizedAttributeValue(const AXElement& element, const QString& attribute,
                                                         const AXValue& parameter)
{
    const auto fetched = record(element, false);
    if (!fetched) {
        return std::unexpected(fetched.error());
    }
    if (attribute == QLatin1String("AXBoundsForTextMarkerRange")) {
        const auto* marker = std::get_if<AXTextMarkerRange>(&parameter);
        if (!marker) {
            return std::unexpected(AXError::illegalArgument);
        }
        return boundsForMarker(element, *marker);
    }
    return std::unexpected(AXError::attributeUnsupported);
}

QList<AtSpiAccessibility::Target> AtSpiAccessibility::embeddedChildren(const Record& record, double timeout)
{
    QList<Target> embedded;
    for (const Target& child : record.children) {
        const auto childRecord = recordOf(child, timeout, false);
        if (!childRecord || (*childRecord)->role != roleStatic) {
            embedded.append(child); // an unreadable child keeps its place
        }
    }
    return embedded;
}

QString AtSpiAccessibility::flattenedText(const Record& record, double timeout, int depth)
{
    const QString& text = *record.text;
    if (!text.contains(kEmbeddedObject) || depth >= kEmbeddingDepthLimit) {
        return text;
    }
    const QList<Target> embedded = embeddedChildren(record, timeout);
    QString result;
    qsizetype next = 0;
    for (const QChar c : text) {
        if (c != kEmbeddedObject) {
            result.append(c);
            continue;
        }
        const auto child =
            next < embedded.size()
                ? recordOf(embedded[next], timeout, false)
                : std::expected<std::shared_ptr<const Record>, AXError>(std::unexpected(AXError::noValue));
        if (child && (*child)->text) {
            result.append(flattenedText(**child, timeout, depth + 1));
        } else {
            result.append(c); // unreadable: the reader sees the placeholder character
        }
        ++next;
    }
    return result;
}

std::optional<std::pair<int, int>> AtSpiAccessibility::selectionOf(const Target& target, double timeout)
{
    const auto reply = callTarget(target, timeout, kText, QStringLiteral("GetSelection"), {0});
    if (!reply || reply->arguments().size() < 2) {
        return std::nullopt;
    }
    const int start = reply->arguments().at(0).toInt();
    const int end = reply->arguments().at(1).toInt();
    if (start < 0 || end <= start) {
        return std::nullopt; // a caret, or nothing
    }
    return std::pair{start, end};
}

std::optional<QString> AtSpiAccessibility::selectedText(const Target& target, double timeout, int depth)
{
    const auto fetched = recordOf(target, timeout, false);
    if (!fetched || !(*fetched)->text) {
        return std::nullopt;
    }
    const auto selection = selectionOf(target, timeout);
    if (!selection) {
        return std::nullopt;
    }
    const QString& text = *(*fetched)->text;
    const qsizetype from = utf16Index(text, selection->first);
    const qsizetype to = utf16Index(text, selection->second);
    QList<Target> embedded;
    qsizetype next = text.left(from).count(kEmbeddedObject);
    if (next > 0 || text.mid(from, to - from).contains(kEmbeddedObject)) {
        embedded = embeddedChildren(**fetched, timeout);
    }
    QString result;
    for (qsizetype i = from; i < to; ++i) {
        if (text[i] != kEmbeddedObject) {
            result.append(text[i]);
            continue;
        }
        // A child inside the selection: its own selected part, or all of it.
        if (next < embedded.size() && depth < kEmbeddingDepthLimit) {
            const Target& child = embedded[next];
            if (const auto part = selectedText(child, timeout, depth + 1)) {
                result.append(*part);
            } else if (const auto childRecord = recordOf(child, timeout, false); childRecord && (*childRecord)->text) {
                result.append(flattenedText(**childRecord, timeout, depth + 1));
            }
        }
        ++next;
    }
    return result;
}

AXResult AtSpiAccessibility::selectedTextMarker(const AXElement& element)
{
    const double timeout = effectiveTimeout(element);
    const auto start = targetOf(element, Clock::now() + std::chrono::milliseconds(milliseconds(timeout)));
    if (!start) {
        return std::unexpected(start.error());
    }
    Target target = *start;
    auto selection = selectionOf(target, timeout);
    if (!selection) {
        return std::unexpected(AXError::noValue);
    }
    // Down to the innermost element that holds the whole selection: while the selection is exactly one
    // embedded child, that child holds it.
    for (int depth = 0; depth < kEmbeddingDepthLimit; ++depth) {
        const auto fetched = recordOf(target, timeout, false);
        if (!fetched || !(*fetched)->text) {
            break;
        }
        const QString& text = *(*fetched)->text;
        const qsizetype from = utf16Index(text, selection->first);
        const qsizetype to = utf16Index(text, selection->second);
        if (to - from != 1 || text[from] != kEmbeddedObject) {
            break;
        }
        const QList<Target> embedded = embeddedChildren(**fetched, timeout);
        const qsizetype index = text.left(from).count(kEmbeddedObject);
        if (index >= embedded.size()) {
            break;
        }
        const auto inner = selectionOf(embedded[index], timeout);
        if (!inner) {
            break;
        }
        target = embedded[index];
        selection = inner;
    }
    const QStringList parts{target.service, target.path, QString::number(selection->first),
                            QString::number(selection->second)};
    return AXTextMarkerRange{parts.join(QLatin1Char('\n')).toUtf8()};
}

AXResult AtSpiAccessibility::boundsForMarker(const AXElement& element, const AXTextMarkerRange& marker)
{
    const QStringList parts = QString::fromUtf8(marker.data).split(QLatin1Char('\n'));
    bool startRead = false;
    bool endRead = false;
    const int start = parts.value(2).toInt(&startRead);
    const int end = parts.value(3).toInt(&endRead);
    if (parts.size() != 4 || !startRead || !endRead) {
        return std::unexpected(AXError::illegalArgument);
    }
    const double timeout = effectiveTimeout(element);
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds(timeout));
    QRectF bounds;
    // Chromium lays its text out for assistive clients on the first question and answers that one
    // with an empty rectangle: ask again, within the element's time-out.
    for (int attempt = 0; attempt < 3 && bounds.isEmpty() && (attempt == 0 || Clock::now() < deadline); ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const auto reply = callTarget({parts[0], parts[1]}, timeout, kText, QStringLiteral("GetRangeExtents"),
                                      {start, end, quint32(0)});
        if (!reply) {
            return std::unexpected(reply.error());
        }
        const QList<QVariant> args = reply->arguments();
        if (args.size() < 4) {
            return std::unexpected(AXError::noValue);
        }
        bounds = QRectF(args[0].toInt(), args[1].toInt(), args[2].toInt(), args[3].toInt());
    }
    return bounds;
}

std::expected<bool, AXError> AtSpiAccessibility::isAttributeSettable(const AXElement& element, const QString& attribute)
{
    const auto fetched = record(element, false);
    if (!fetched) {
        return std::unexpected(fetched.error());
    }
    const bool value = attribute == QLatin1String("AXValue");
    if (!value && attribute != QLatin1String("AXFocused")) {
        return false;
    }
    if (value && !hasState((*fetched)->states, stateEditable)) {
        return false;
    }
    if (value && isWebContent(**fetched)) {
        // An editable web element's value is the user's to change, as the readers expect of a composer;
        // Chromium has no EditableText, so a write through this layer fails and callers paste.
        return true;
    }
    // Which interfaces an element has is asked only here: reads never need it.
    const auto interfaces = callAndWait(element, kAccessible, QStringLiteral("GetInterfaces"), {});
    if (!interfaces) {
        return std::unexpected(interfaces.error());
    }
    return firstArgument(*interfaces).toStringList().contains(value ? kEditableText : kComponent);
}

AXError AtSpiAccessibility::setAttributeValue(const AXElement& element, const QString& attribute, const AXValue& value)
{
    const auto settable = isAttributeSettable(element, attribute);
    if (!settable) {
        return settable.error();
    }
    if (!*settable) {
        return AXError::attributeUnsupported;
    }
    QString interface;
    QString method;
    QVariantList args;
    if (attribute == QLatin1String("AXValue")) {
        const auto* text = std::get_if<QString>(&value);
        if (!text) {
            return AXError::illegalArgument;
        }
        interface = kEditableText;
        method = QStringLiteral("SetTextContents");
        args = {*text};
    } else {
        const auto* flag = std::get_if<bool>(&value);
        if (!flag) {
            return AXError::illegalArgument;
        }
        if (!*flag) {
            return AXError::success;
        }
        interface = kComponent;
        method = QStringLiteral("GrabFocus");
    }
    const auto reply = callAndWait(element, interface, method, args);
    if (!reply) {
        return reply.error();
    }
    if (const QVariant result = firstArgument(*reply); result.isValid() && !result.toBool()) {
        return AXError::failure;
    }
    std::lock_guard lock(m_mutex);
    m_cache.remove(element.identity()); // the next read sees what the client kept
    return AXError::success;
}

std::expected<QDBusMessage, AXError> AtSpiAccessibility::callAndWait(const AXElement& element, const QString& interface,
                                                                     const QString& method, const QVariantList& args)
{
    const double timeout = effectiveTimeout(element);
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds(timeout)) + kWaitSlack;
    const auto target = targetOf(element, deadline);
    if (!target) {
        return std::unexpected(target.error());
    }
    return callTarget(*target, timeout, interface, method, args);
}

std::expected<QDBusMessage, AXError> AtSpiAccessibility::callTarget(const Target& target, double timeout,
                                                                    const QString& interface, const QString& method,
                                                                    const QVariantList& args)
{
    const int timeoutMs = milliseconds(timeout);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs) + kWaitSlack;
    struct Answer {
        bool done = false;
        QDBusMessage reply;
    };
    auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(m_worker, [this, worker = m_worker, target, interface, method, args, timeoutMs, answer] {
        worker->call(target, interface, method, args, timeoutMs, [this, answer](const QDBusMessage& reply) {
            std::lock_guard lock(m_mutex);
            answer->reply = reply;
            answer->done = true;
            m_changed.notify_all();
        });
    });
    std::unique_lock lock(m_mutex);
    if (!waitUntil(lock, deadline, [&] { return answer->done; })) {
        return std::unexpected(AXError::cannotComplete);
    }
    if (answer->reply.type() != QDBusMessage::ReplyMessage) {
        return std::unexpected(errorOf(answer->reply));
    }
    return answer->reply;
}

AXResult AtSpiAccessibility::parentOf(const AXElement& element)
{
    const auto reply =
        callAndWait(element, kProperties, QStringLiteral("Get"), {kAccessible, QStringLiteral("Parent")});
    if (!reply) {
        return std::unexpected(reply.error());
    }
    const QVariant value = unwrapVariant(firstArgument(*reply));
    if (!value.canConvert<QDBusArgument>()) {
        return std::unexpected(AXError::noValue);
    }
    const auto arg = value.value<QDBusArgument>();
    QString service;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> service >> path;
    arg.endStructure();
    if (path.path().isEmpty() || path.path() == QLatin1String("/org/a11y/atspi/null")) {
        return std::unexpected(AXError::noValue);
    }
    if (path.path() == kRootPath) {
        return applicationElement(element.pid()); // the application is the top of the tree
    }
    return referenceTo({service, path.path()}, element.pid(), element.messagingTimeout());
}

std::expected<std::optional<AtSpiAccessibility::Target>, AXError>
AtSpiAccessibility::focusedByCollection(const Target& window, double timeout)
{
    // A match rule (AtspiMatchRule, "(aiia{ss}iaiiasib)"): every element whose states include
    // "focused"; no condition on attributes, roles or interfaces.
    constexpr int kMatchAll = 1;
    constexpr quint32 kSortCanonical = 1;
    QDBusArgument rule;
    rule.beginStructure();
    rule << QList<qint32>{qint32(1u << stateFocused), 0} << kMatchAll;
    rule.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    rule.endMap();
    rule << kMatchAll << QList<qint32>{} << kMatchAll << QStringList{} << kMatchAll << false;
    rule.endStructure();
    const auto reply =
        callTarget(window, timeout, QStringLiteral("org.a11y.atspi.Collection"), QStringLiteral("GetMatches"),
                   {QVariant::fromValue(rule), kSortCanonical, qint32(1), true});
    if (!reply) {
        return std::unexpected(reply.error());
    }
    const QList<Target> matches = referencesFrom(firstArgument(*reply));
    if (matches.isEmpty()) {
        return std::nullopt;
    }
    return matches.first();
}

AXResult AtSpiAccessibility::focusedElementOf(const AXElement& application, const Record& record)
{
    // AT-SPI has no question for it. Clients with the Collection interface (Chromium, Electron) find the
    // element in the focused state in one call per window; the others' trees are searched, breadth first
    // and bounded.
    const double timeout = effectiveTimeout(application);
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds(timeout));
    QList<Target> level;
    for (const AXElement& window : windowsOf(application, record)) {
        std::lock_guard lock(m_mutex);
        level.append(m_targets.value(window.identity()));
    }
    bool searched = !level.isEmpty();
    for (const Target& window : std::as_const(level)) {
        const auto found = focusedByCollection(window, timeout);
        if (!found && found.error() == AXError::cannotComplete) {
            return std::unexpected(found.error()); // not answering: a search would fare no better
        }
        if (!found) {
            // No Collection interface: Qt answers that the object is unknown, as for a path it never had.
            searched = false;
            break;
        }
        if (*found) {
            return referenceTo(**found, application.pid(), application.messagingTimeout());
        }
    }
    if (searched) {
        return std::unexpected(AXError::noValue);
    }
    int examined = 0;
    while (!level.isEmpty() && examined < kFocusSearchLimit && Clock::now() < deadline) {
        QList<Target> next;
        for (const Target& target : std::as_const(level)) {
            const auto found = recordOf(target, timeout, true);
            ++examined;
            if (!found) {
                continue;
            }
            if (hasState((*found)->states, stateFocused)) {
                return referenceTo(target, application.pid(), application.messagingTimeout());
            }
            next.append((*found)->children);
        }
        level = next;
    }
    return std::unexpected(AXError::noValue);
}

std::expected<AXElement, AXError> AtSpiAccessibility::elementAtPosition(const AXElement& application, float x, float y)
{
    const auto app = record(application, false);
    if (!app) {
        return std::unexpected(app.error());
    }
    const double timeout = effectiveTimeout(application);
    std::optional<Target> found;
    for (const AXElement& window : windowsOf(application, **app)) {
        const auto windowRecord = record(window, false);
        if (windowRecord && (*windowRecord)->extents && (*windowRecord)->extents->contains(int(x), int(y))) {
            std::lock_guard lock(m_mutex);
            found = m_targets.value(window.identity());
            break;
        }
    }
    if (!found) {
        return std::unexpected(AXError::noValue);
    }
    // Down through the frontmost child whose frame holds the point, by the frames this layer reports
    // (toolkits disagree on the coordinates of their own hit test); a text element is a leaf (a text
    // view keeps a viewport and scroll bars below it).
    for (int depth = 0; depth < 64; ++depth) {
        const auto current = recordOf(*found, timeout, true);
        if (!current) {
            return std::unexpected(current.error());
        }
        if (isTextRole(axRole(**current))) {
            break;
        }
        std::optional<Target> next;
        for (const Target& child : (*current)->children) {
            const auto childRecord = recordOf(child, timeout, false);
            // Chromium keeps hidden views (an overlay over the whole window) in its tree.
            if (childRecord && (*childRecord)->extents && (*childRecord)->extents->contains(int(x), int(y)) &&
                (*childRecord)->objectAttributes.value(QStringLiteral("hidden")) != QLatin1String("true")) {
                next = child;
            }
        }
        if (!next) {
            break;
        }
        found = next;
    }
    return referenceTo(*found, application.pid(), application.messagingTimeout());
}

std::expected<qint64, AXError> AtSpiAccessibility::processId(const AXElement& element)
{
    if (element.isNull() || element.backend().get() != this) {
        return std::unexpected(AXError::invalidElement);
    }
    return element.pid();
}

std::expected<std::unique_ptr<AXObserver>, AXError> AtSpiAccessibility::createObserver(qint64 pid,
                                                                                       AXObserver::Callback callback)
{
    if (!isProcessTrusted()) {
        return std::unexpected(AXError::apiDisabled);
    }
    auto state = std::make_shared<ObserverState>();
    state->pid = pid;
    state->callback = std::move(callback);
    state->context = new QObject;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, state] { worker->addObserver(state); });
    return std::make_unique<Observer>(std::static_pointer_cast<AtSpiAccessibility>(shared_from_this()), state);
}

} // namespace wexora

#include "AtSpiAccessibility.moc"

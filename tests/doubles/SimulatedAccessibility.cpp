#include "doubles/SimulatedAccessibility.h"

#include "platform/AXNames.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace wexora {

namespace {

const QChar kZeroWidthSpace(0x200B);

// Application elements of processes without a tree get identities no node can have.
constexpr quint64 kUnknownApplicationBit = quint64(1) << 63;

std::optional<AXError> errorFromName(const QString& name)
{
    static const QHash<QString, AXError> names{
        {QStringLiteral("failure"), AXError::failure},
        {QStringLiteral("illegalArgument"), AXError::illegalArgument},
        {QStringLiteral("invalidElement"), AXError::invalidElement},
        {QStringLiteral("cannotComplete"), AXError::cannotComplete},
        {QStringLiteral("attributeUnsupported"), AXError::attributeUnsupported},
        {QStringLiteral("noValue"), AXError::noValue},
        {QStringLiteral("notImplemented"), AXError::notImplemented},
        {QStringLiteral("apiDisabled"), AXError::apiDisabled},
    };
    const auto it = names.find(name);
    if (it == names.end()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<QList<double>> numbers(const QJsonValue& value, int count)
{
    const QJsonArray array = value.toArray();
    if (array.size() != count) {
        return std::nullopt;
    }
    QList<double> result;
    for (const QJsonValue& item : array) {
        if (!item.isDouble()) {
            return std::nullopt;
        }
        result.append(item.toDouble());
    }
    return result;
}

// Plain JSON values; element references are resolved later, after every node exists.
std::expected<AXValue, QString> valueFromJson(const QJsonValue& json)
{
    if (json.isString()) {
        return AXValue(json.toString());
    }
    if (json.isBool()) {
        return AXValue(json.toBool());
    }
    if (json.isDouble()) {
        return AXValue(json.toDouble());
    }
    if (json.isArray()) {
        QStringList list;
        for (const QJsonValue& item : json.toArray()) {
            if (!item.isString()) {
                return std::unexpected(QStringLiteral("a list value holds only texts"));
            }
            list.append(item.toString());
        }
        return AXValue(list);
    }
    const QJsonObject object = json.toObject();
    if (object.contains(QStringLiteral("point"))) {
        if (const auto n = numbers(object.value(QStringLiteral("point")), 2)) {
            return AXValue(QPointF((*n)[0], (*n)[1]));
        }
    } else if (object.contains(QStringLiteral("size"))) {
        if (const auto n = numbers(object.value(QStringLiteral("size")), 2)) {
            return AXValue(QSizeF((*n)[0], (*n)[1]));
        }
    } else if (object.contains(QStringLiteral("rect"))) {
        if (const auto n = numbers(object.value(QStringLiteral("rect")), 4)) {
            return AXValue(QRectF((*n)[0], (*n)[1], (*n)[2], (*n)[3]));
        }
    } else if (object.contains(QStringLiteral("range"))) {
        if (const auto n = numbers(object.value(QStringLiteral("range")), 2)) {
            return AXValue(AXRange{qint64((*n)[0]), qint64((*n)[1])});
        }
    } else if (object.contains(QStringLiteral("marker"))) {
        return AXValue(AXTextMarkerRange{object.value(QStringLiteral("marker")).toString().toUtf8()});
    }
    return std::unexpected(QStringLiteral("unknown value form"));
}

void waitSeconds(double seconds)
{
    if (seconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

} // namespace

struct SimulatedAccessibility::Node {
    quint64 id = 0;
    qint64 pid = 0;
    QString name;
    quint64 parent = 0;
    QList<quint64> children;
    QHash<QString, AXValue> attributes;
    QHash<QString, AXError> errors;
    QHash<QString, Provider> providers;
    QHash<QString, AXResult> parameterized;
    QHash<QString, WriteHook> writeHooks;
    QSet<QString> settable;
    std::function<QString(const QString&)> valueFilter;
    double latency = -1;
    bool hung = false;
    std::optional<AXError> requestError;
    bool dead = false;
    int requestsBeforeDeath = -1;
    // Editable text field: the text, its selection and an optional placeholder presentation.
    bool editable = false;
    QString text;
    AXRange selection;
    QString placeholder;
    quint64 placeholderParagraph = 0;
};

struct SimulatedAccessibility::Registration {
    quint64 element;
    QString notification;
    bool operator==(const Registration&) const = default;
};

struct SimulatedAccessibility::ObserverState {
    qint64 pid = 0;
    AXObserver::Callback callback;
    QList<Registration> registrations;
    // Cleared on the main thread when the observer goes; queued deliveries check it there.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

class SimulatedAccessibility::Observer final : public AXObserver {
public:
    Observer(std::shared_ptr<SimulatedAccessibility> owner, std::shared_ptr<ObserverState> state)
        : m_owner(owner), m_state(std::move(state))
    {}

    ~Observer() override
    {
        *m_state->alive = false;
        if (const auto owner = m_owner.lock()) {
            std::lock_guard lock(owner->m_mutex);
            owner->m_observers.removeAll(m_state);
        }
    }

    AXError addNotification(const AXElement& element, const QString& notification) override
    {
        const auto owner = m_owner.lock();
        if (!owner || element.isNull()) {
            return AXError::invalidElement;
        }
        std::lock_guard lock(owner->m_mutex);
        const auto node = owner->m_nodes.value(element.identity());
        if (!node || node->dead) {
            return AXError::invalidElement;
        }
        if (node->pid != m_state->pid) {
            return AXError::illegalArgument;
        }
        const Registration registration{element.identity(), notification};
        if (!m_state->registrations.contains(registration)) {
            m_state->registrations.append(registration);
        }
        return {};
    }

    AXError removeNotification(const AXElement& element, const QString& notification) override
    {
        const auto owner = m_owner.lock();
        if (!owner) {
            return AXError::invalidElement;
        }
        std::lock_guard lock(owner->m_mutex);
        return m_state->registrations.removeAll(Registration{element.identity(), notification}) > 0 ? AXError{}
                                                                                                    : AXError::noValue;
    }

private:
    std::weak_ptr<SimulatedAccessibility> m_owner;
    std::shared_ptr<ObserverState> m_state;
};

std::shared_ptr<SimulatedAccessibility> SimulatedAccessibility::create()
{
    return std::make_shared<SimulatedAccessibility>();
}

AXElement SimulatedAccessibility::makeReference(quint64 id, qint64 pid, double timeout)
{
    auto handle = std::make_shared<AXElementHandle>();
    handle->backend = weak_from_this();
    handle->identity = id;
    handle->pid = pid;
    handle->messagingTimeout.store(timeout);
    return AXElement(std::move(handle));
}

std::expected<qint64, QString> SimulatedAccessibility::loadApplicationFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(QStringLiteral("cannot open %1").arg(path));
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        return std::unexpected(QStringLiteral("%1: %2").arg(path, error.errorString()));
    }
    return loadApplication(document.object());
}

std::expected<qint64, QString> SimulatedAccessibility::loadApplication(const QJsonObject& fixture)
{
    const qint64 pid = fixture.value(QStringLiteral("pid")).toInteger(0);
    if (pid <= 0 || !fixture.value(QStringLiteral("app")).isObject()) {
        return std::unexpected(QStringLiteral("a fixture needs a positive \"pid\" and an \"app\" object"));
    }
    std::lock_guard lock(m_mutex);
    if (m_applications.contains(pid)) {
        return std::unexpected(QStringLiteral("pid %1 is loaded already").arg(pid));
    }
    QHash<quint64, QHash<QString, QJsonValue>> pendingRefs;
    const auto root = addNodeLocked(fixture.value(QStringLiteral("app")).toObject(), pid, 0, pendingRefs);
    if (!root) {
        return std::unexpected(root.error());
    }
    m_applications.insert(pid, *root);
    if (const QString fault = resolveRefsLocked(pendingRefs); !fault.isEmpty()) {
        return std::unexpected(fault);
    }
    return pid;
}

std::expected<AXElement, QString> SimulatedAccessibility::addSubtree(const AXElement& parent, const QJsonObject& json,
                                                                     int index)
{
    std::lock_guard lock(m_mutex);
    const auto parentNode = m_nodes.value(parent.identity());
    if (!parentNode || parentNode->dead) {
        return std::unexpected(QStringLiteral("no such parent"));
    }
    QHash<quint64, QHash<QString, QJsonValue>> pendingRefs;
    const auto root = addNodeLocked(json, parentNode->pid, parentNode->id, pendingRefs);
    if (!root) {
        return std::unexpected(root.error());
    }
    parentNode->children.removeAll(*root);
    if (index < 0 || index > parentNode->children.size()) {
        parentNode->children.append(*root);
    } else {
        parentNode->children.insert(index, *root);
    }
    if (const QString fault = resolveRefsLocked(pendingRefs); !fault.isEmpty()) {
        return std::unexpected(fault);
    }
    return makeReference(*root, parentNode->pid, 0.0);
}

std::expected<quint64, QString>
SimulatedAccessibility::addNodeLocked(const QJsonObject& json, qint64 pid, quint64 parent,
                                      QHash<quint64, QHash<QString, QJsonValue>>& pendingRefs)
{
    auto node = std::make_shared<Node>();
    node->id = m_nextId++;
    node->pid = pid;
    node->parent = parent;
    node->name = json.value(QStringLiteral("name")).toString();
    m_nodes.insert(node->id, node);
    if (!node->name.isEmpty()) {
        if (m_names.contains(node->name)) {
            return std::unexpected(QStringLiteral("the name %1 is used twice").arg(node->name));
        }
        m_names.insert(node->name, node->id);
    }
    static const QList<std::pair<QString, QString>> plainTexts{
        {QStringLiteral("role"), ax::attr::role},
        {QStringLiteral("subrole"), ax::attr::subrole},
        {QStringLiteral("identifier"), ax::attr::identifier},
        {QStringLiteral("title"), ax::attr::title},
        {QStringLiteral("value"), ax::attr::value},
        {QStringLiteral("description"), ax::attr::description},
        {QStringLiteral("domId"), ax::attr::domIdentifier},
    };
    for (const auto& [key, attribute] : plainTexts) {
        if (json.contains(key)) {
            node->attributes.insert(attribute, json.value(key).toString());
        }
    }
    if (json.contains(QStringLiteral("classes"))) {
        node->attributes.insert(ax::attr::domClassList,
                                json.value(QStringLiteral("classes")).toVariant().toStringList());
    }
    if (json.contains(QStringLiteral("frame"))) {
        const auto frame = numbers(json.value(QStringLiteral("frame")), 4);
        if (!frame) {
            return std::unexpected(QStringLiteral("a frame is [x, y, width, height]"));
        }
        node->attributes.insert(ax::attr::position, QPointF((*frame)[0], (*frame)[1]));
        node->attributes.insert(ax::attr::size, QSizeF((*frame)[2], (*frame)[3]));
    }
    const QJsonObject attributes = json.value(QStringLiteral("attrs")).toObject();
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        const QJsonObject object = it.value().toObject();
        if (object.contains(QStringLiteral("ref")) || object.contains(QStringLiteral("refs"))) {
            pendingRefs[node->id].insert(it.key(), it.value());
        } else if (object.contains(QStringLiteral("error"))) {
            const auto error = errorFromName(object.value(QStringLiteral("error")).toString());
            if (!error) {
                return std::unexpected(QStringLiteral("unknown error name for %1").arg(it.key()));
            }
            node->errors.insert(it.key(), *error);
        } else {
            const auto value = valueFromJson(it.value());
            if (!value) {
                return std::unexpected(QStringLiteral("%1: %2").arg(it.key(), value.error()));
            }
            node->attributes.insert(it.key(), *value);
        }
    }
    const QJsonObject parameterized = json.value(QStringLiteral("paramAttrs")).toObject();
    for (auto it = parameterized.begin(); it != parameterized.end(); ++it) {
        const auto value = valueFromJson(it.value());
        if (!value) {
            return std::unexpected(QStringLiteral("%1: %2").arg(it.key(), value.error()));
        }
        node->parameterized.insert(it.key(), *value);
    }
    for (const QJsonValue& name : json.value(QStringLiteral("settable")).toArray()) {
        node->settable.insert(name.toString());
    }
    node->latency = json.value(QStringLiteral("latency")).toDouble(-1);
    for (const QJsonValue& child : json.value(QStringLiteral("children")).toArray()) {
        const auto childId = addNodeLocked(child.toObject(), pid, node->id, pendingRefs);
        if (!childId) {
            return childId;
        }
        node->children.append(*childId);
    }
    if (json.value(QStringLiteral("editable")).toBool()) {
        node->editable = true;
        node->settable.insert(ax::attr::value);
        node->settable.insert(ax::attr::focused);
        node->text = json.value(QStringLiteral("text")).toString();
        node->selection = AXRange{node->text.size(), 0};
        node->placeholder = json.value(QStringLiteral("placeholder")).toString();
        if (!node->placeholder.isEmpty()) {
            // The shape an empty rich editor shows: one paragraph, the placeholder text that cannot
            // be edited and three lines holding a zero-width space each.
            QJsonArray lines;
            lines.append(QJsonObject{{QStringLiteral("role"), ax::role::staticText},
                                     {QStringLiteral("value"), node->placeholder}});
            for (int i = 0; i < 3; ++i) {
                lines.append(QJsonObject{{QStringLiteral("role"), ax::role::staticText},
                                         {QStringLiteral("value"), QString(kZeroWidthSpace)}});
            }
            const QJsonObject paragraph{{QStringLiteral("role"), ax::role::group}, {QStringLiteral("children"), lines}};
            const auto paragraphId = addNodeLocked(paragraph, pid, node->id, pendingRefs);
            if (!paragraphId) {
                return paragraphId;
            }
            node->placeholderParagraph = *paragraphId;
        }
        presentEditableLocked(*node);
    }
    return node->id;
}

QString SimulatedAccessibility::resolveRefsLocked(const QHash<quint64, QHash<QString, QJsonValue>>& pendingRefs)
{
    for (auto nodeIt = pendingRefs.begin(); nodeIt != pendingRefs.end(); ++nodeIt) {
        const auto node = m_nodes.value(nodeIt.key());
        for (auto it = nodeIt->begin(); it != nodeIt->end(); ++it) {
            const QJsonObject object = it.value().toObject();
            QStringList names;
            const bool single = object.contains(QStringLiteral("ref"));
            if (single) {
                names.append(object.value(QStringLiteral("ref")).toString());
            } else {
                names = object.value(QStringLiteral("refs")).toVariant().toStringList();
            }
            QList<AXElement> elements;
            for (const QString& name : names) {
                const auto target = m_names.find(name);
                if (target == m_names.end()) {
                    return QStringLiteral("%1 refers to the unknown element %2").arg(it.key(), name);
                }
                elements.append(makeReference(*target, m_nodes.value(*target)->pid, 0.0));
            }
            if (single) {
                node->attributes.insert(it.key(), elements.first());
            } else {
                node->attributes.insert(it.key(), elements);
            }
        }
    }
    return {};
}

void SimulatedAccessibility::presentEditableLocked(Node& node)
{
    const bool showsPlaceholder = node.text.isEmpty() && node.placeholderParagraph != 0;
    node.children.removeAll(node.placeholderParagraph);
    if (showsPlaceholder) {
        node.children.append(node.placeholderParagraph);
        node.attributes.insert(ax::attr::value, node.placeholder + QStringLiteral("\n") + kZeroWidthSpace +
                                                    QStringLiteral("\n") + kZeroWidthSpace + QStringLiteral("\n") +
                                                    kZeroWidthSpace);
    } else {
        node.attributes.insert(ax::attr::value, node.text);
    }
    const qint64 start = std::clamp<qint64>(node.selection.location, 0, node.text.size());
    const qint64 length = std::clamp<qint64>(node.selection.length, 0, node.text.size() - start);
    node.selection = AXRange{start, length};
    node.attributes.insert(ax::attr::selectedTextRange, node.selection);
    node.attributes.insert(ax::attr::selectedText, node.text.mid(start, length));
}

AXElement SimulatedAccessibility::element(const QString& name)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_names.find(name);
    if (it == m_names.end()) {
        return {};
    }
    return makeReference(*it, m_nodes.value(*it)->pid, 0.0);
}

void SimulatedAccessibility::setTrusted(bool trusted)
{
    std::lock_guard lock(m_mutex);
    m_trusted = trusted;
}

void SimulatedAccessibility::setAttribute(const AXElement& element, const QString& attribute, const AXValue& value)
{
    std::lock_guard lock(m_mutex);
    if (const auto node = m_nodes.value(element.identity())) {
        node->errors.remove(attribute);
        if (node->editable && attribute == ax::attr::value) {
            node->text = std::get_if<QString>(&value) ? std::get<QString>(value) : QString();
            node->selection = AXRange{node->text.size(), 0};
            presentEditableLocked(*node);
            return;
        }
        if (node->editable && attribute == ax::attr::selectedTextRange && std::holds_alternative<AXRange>(value)) {
            node->selection = std::get<AXRange>(value);
            presentEditableLocked(*node);
            return;
        }
        node->attributes.insert(attribute, value);
    }
}

void SimulatedAccessibility::changeNode(const AXElement& element, const std::function<void(Node&)>& change)
{
    std::lock_guard lock(m_mutex);
    if (const auto node = m_nodes.value(element.identity()))
        change(*node);
}

void SimulatedAccessibility::removeAttribute(const AXElement& element, const QString& attribute)
{
    changeNode(element, [&](Node& node) {
        node.attributes.remove(attribute);
        node.errors.remove(attribute);
        node.providers.remove(attribute);
    });
}

void SimulatedAccessibility::setAttributeError(const AXElement& element, const QString& attribute, AXError error)
{
    changeNode(element, [&](Node& node) { node.errors.insert(attribute, error); });
}

void SimulatedAccessibility::setAttributeProvider(const AXElement& element, const QString& attribute, Provider provider)
{
    changeNode(element, [&](Node& node) {
        if (provider) {
            node.providers.insert(attribute, std::move(provider));
        } else {
            node.providers.remove(attribute);
        }
    });
}

void SimulatedAccessibility::setParameterizedResult(const AXElement& element, const QString& attribute,
                                                    const AXResult& result)
{
    changeNode(element, [&](Node& node) { node.parameterized.insert(attribute, result); });
}

void SimulatedAccessibility::setSettable(const AXElement& element, const QString& attribute, bool settable)
{
    changeNode(element, [&](Node& node) {
        if (settable) {
            node.settable.insert(attribute);
        } else {
            node.settable.remove(attribute);
        }
    });
}

void SimulatedAccessibility::setWriteHook(const AXElement& element, const QString& attribute, WriteHook hook)
{
    changeNode(element, [&](Node& node) { node.writeHooks.insert(attribute, std::move(hook)); });
}

void SimulatedAccessibility::setValueFilter(const AXElement& element, std::function<QString(const QString&)> filter)
{
    changeNode(element, [&](Node& node) { node.valueFilter = std::move(filter); });
}

void SimulatedAccessibility::setLatency(const AXElement& element, double seconds)
{
    changeNode(element, [&](Node& node) { node.latency = seconds; });
}

void SimulatedAccessibility::setDefaultLatency(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_defaultLatency = std::max(0.0, seconds);
}

void SimulatedAccessibility::setHung(const AXElement& element, bool hung)
{
    changeNode(element, [&](Node& node) { node.hung = hung; });
}

void SimulatedAccessibility::setRequestError(const AXElement& element, std::optional<AXError> error)
{
    changeNode(element, [&](Node& node) { node.requestError = error; });
}

void SimulatedAccessibility::killLocked(quint64 id)
{
    const auto node = m_nodes.value(id);
    if (!node || node->dead) {
        return;
    }
    node->dead = true;
    if (const auto parent = m_nodes.value(node->parent)) {
        parent->children.removeAll(id);
    }
    for (const quint64 child : QList<quint64>(node->children)) {
        killLocked(child);
    }
}

void SimulatedAccessibility::kill(const AXElement& element)
{
    std::lock_guard lock(m_mutex);
    killLocked(element.identity());
}

void SimulatedAccessibility::killAfterRequests(const AXElement& element, int requests)
{
    changeNode(element, [&](Node& node) { node.requestsBeforeDeath = std::max(0, requests); });
}

void SimulatedAccessibility::setFocusedElement(qint64 pid, const AXElement& element)
{
    std::lock_guard lock(m_mutex);
    if (const auto app = m_nodes.value(m_applications.value(pid))) {
        if (element.isNull()) {
            app->attributes.remove(ax::attr::focusedUIElement);
        } else {
            app->attributes.insert(ax::attr::focusedUIElement, makeReference(element.identity(), pid, 0.0));
        }
    }
}

void SimulatedAccessibility::postNotification(const AXElement& element, const QString& notification)
{
    QList<std::pair<AXObserver::Callback, std::shared_ptr<bool>>> deliveries;
    {
        std::lock_guard lock(m_mutex);
        QSet<quint64> chain;
        for (auto node = m_nodes.value(element.identity()); node; node = m_nodes.value(node->parent)) {
            chain.insert(node->id);
        }
        for (const auto& observer : m_observers) {
            for (const Registration& registration : observer->registrations) {
                if (registration.notification == notification && chain.contains(registration.element)) {
                    deliveries.append({observer->callback, observer->alive});
                    break;
                }
            }
        }
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    for (const auto& [callback, alive] : deliveries) {
        QMetaObject::invokeMethod(
            app,
            [callback, alive, element, notification] {
                if (*alive && callback) {
                    callback(element, notification);
                }
            },
            Qt::QueuedConnection);
    }
}

SimulatedAccessibility::Node* SimulatedAccessibility::focusedEditableLocked(qint64 pid)
{
    const auto app = m_nodes.value(m_applications.value(pid));
    if (!app) {
        return nullptr;
    }
    const auto it = app->attributes.constFind(ax::attr::focusedUIElement);
    const auto* focused = it == app->attributes.cend() ? nullptr : std::get_if<AXElement>(&*it);
    if (!focused) {
        return nullptr;
    }
    const auto node = m_nodes.value(focused->identity());
    return node && !node->dead && node->editable ? node.get() : nullptr;
}

void SimulatedAccessibility::selectAllInFocused(qint64 pid)
{
    std::lock_guard lock(m_mutex);
    if (Node* node = focusedEditableLocked(pid)) {
        node->selection = AXRange{0, node->text.size()};
        presentEditableLocked(*node);
    }
}

void SimulatedAccessibility::insertInFocused(qint64 pid, const QString& text)
{
    std::lock_guard lock(m_mutex);
    if (Node* node = focusedEditableLocked(pid)) {
        node->text.replace(node->selection.location, node->selection.length, text);
        node->selection = AXRange{node->selection.location + text.size(), 0};
        presentEditableLocked(*node);
    }
}

void SimulatedAccessibility::deleteSelectionInFocused(qint64 pid)
{
    std::lock_guard lock(m_mutex);
    if (Node* node = focusedEditableLocked(pid)) {
        if (node->selection.length == 0 && node->selection.location > 0) {
            node->selection = AXRange{node->selection.location - 1, 1};
        }
        node->text.remove(node->selection.location, node->selection.length);
        node->selection = AXRange{node->selection.location, 0};
        presentEditableLocked(*node);
    }
}

QString SimulatedAccessibility::editableText(const AXElement& element)
{
    std::lock_guard lock(m_mutex);
    const auto node = m_nodes.value(element.identity());
    return node ? node->text : QString();
}

qint64 SimulatedAccessibility::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool SimulatedAccessibility::isProcessTrusted() const
{
    std::lock_guard lock(m_mutex);
    return m_trusted;
}

AXElement SimulatedAccessibility::applicationElement(qint64 pid)
{
    std::lock_guard lock(m_mutex);
    const quint64 id = m_applications.value(pid, kUnknownApplicationBit | quint64(pid));
    return makeReference(id, pid, 0.0);
}

std::optional<AXError> SimulatedAccessibility::beginRequest(const AXElement& element)
{
    double latency = 0;
    {
        std::lock_guard lock(m_mutex);
        ++m_requests;
        if (!m_trusted) {
            return AXError::apiDisabled;
        }
        const auto node = m_nodes.value(element.identity());
        if (!node || node->dead) {
            return AXError::invalidElement;
        }
        if (node->requestError) {
            return *node->requestError;
        }
        if (node->requestsBeforeDeath == 0) {
            killLocked(node->id);
            return AXError::invalidElement;
        }
        if (node->requestsBeforeDeath > 0) {
            --node->requestsBeforeDeath;
        }
        latency = node->hung ? std::numeric_limits<double>::infinity()
                             : (node->latency >= 0 ? node->latency : m_defaultLatency);
    }
    const double timeout = effectiveTimeout(element);
    if (latency > timeout) {
        waitSeconds(timeout);
        return AXError::cannotComplete;
    }
    waitSeconds(latency);
    std::lock_guard lock(m_mutex);
    const auto node = m_nodes.value(element.identity());
    if (!node || node->dead) {
        return AXError::invalidElement; // died while the request was on its way
    }
    return std::nullopt;
}

AXValue SimulatedAccessibility::refreshReferences(const AXValue& value, double timeout)
{
    if (const auto* element = std::get_if<AXElement>(&value)) {
        return makeReference(element->identity(), element->pid(), timeout);
    }
    if (const auto* elements = std::get_if<QList<AXElement>>(&value)) {
        QList<AXElement> fresh;
        fresh.reserve(elements->size());
        for (const AXElement& element : *elements) {
            fresh.append(makeReference(element.identity(), element.pid(), timeout));
        }
        return fresh;
    }
    return value;
}

AXResult SimulatedAccessibility::readLocked(const Node& node, const QString& attribute, double timeout)
{
    if (const auto error = node.errors.find(attribute); error != node.errors.end()) {
        return std::unexpected(*error);
    }
    if (attribute == ax::attr::children && !node.attributes.contains(ax::attr::children)) {
        QList<AXElement> children;
        children.reserve(node.children.size());
        for (const quint64 child : node.children) {
            const auto childNode = m_nodes.value(child);
            if (childNode && !childNode->dead) {
                children.append(makeReference(child, node.pid, timeout));
            }
        }
        return AXValue(children);
    }
    if (attribute == ax::attr::parent) {
        const auto parent = m_nodes.value(node.parent);
        if (!parent || parent->dead) {
            return std::unexpected(AXError::noValue);
        }
        return AXValue(makeReference(parent->id, node.pid, timeout));
    }
    const auto it = node.attributes.find(attribute);
    if (it == node.attributes.end()) {
        return std::unexpected(AXError::noValue);
    }
    return refreshReferences(*it, timeout);
}

AXResult SimulatedAccessibility::attributeValue(const AXElement& element, const QString& attribute)
{
    if (const auto error = beginRequest(element)) {
        return std::unexpected(*error);
    }
    Provider provider;
    {
        std::lock_guard lock(m_mutex);
        const auto node = m_nodes.value(element.identity());
        if (!node) {
            return std::unexpected(AXError::invalidElement);
        }
        provider = node->providers.value(attribute);
        if (!provider) {
            return readLocked(*node, attribute, element.messagingTimeout());
        }
    }
    const AXResult result = provider();
    if (!result) {
        return result;
    }
    return refreshReferences(*result, element.messagingTimeout());
}

std::expected<QList<AXResult>, AXError> SimulatedAccessibility::attributeValues(const AXElement& element,
                                                                                const QStringList& attributes)
{
    if (const auto error = beginRequest(element)) {
        return std::unexpected(*error);
    }
    QList<AXResult> results;
    results.reserve(attributes.size());
    QList<std::pair<qsizetype, Provider>> provided;
    {
        std::lock_guard lock(m_mutex);
        const auto node = m_nodes.value(element.identity());
        if (!node) {
            return std::unexpected(AXError::invalidElement);
        }
        for (const QString& attribute : attributes) {
            if (const Provider provider = node->providers.value(attribute)) {
                provided.append({results.size(), provider});
                results.append(std::unexpected(AXError::noValue));
            } else {
                results.append(readLocked(*node, attribute, element.messagingTimeout()));
            }
        }
    }
    for (const auto& [slot, provider] : provided) {
        const AXResult result = provider();
        results[slot] = result ? AXResult(refreshReferences(*result, element.messagingTimeout())) : result;
    }
    return results;
}

AXResult SimulatedAccessibility::parameterizedAttributeValue(const AXElement& element, const QString& attribute,
                                                             const AXValue&)
{
    if (const auto error = beginRequest(element)) {
        return std::unexpected(*error);
    }
    std::lock_guard lock(m_mutex);
    const auto node = m_nodes.value(element.identity());
    if (!node) {
        return std::unexpected(AXError::invalidElement);
    }
    const auto it = node->parameterized.find(attribute);
    if (it == node->parameterized.end()) {
        return std::unexpected(AXError::attributeUnsupported);
    }
    return *it;
}

AXError SimulatedAccessibility::setAttributeValue(const AXElement& element, const QString& attribute,
                                                  const AXValue& value)
{
    if (const auto error = beginRequest(element)) {
        return *error;
    }
    WriteHook hook;
    {
        std::lock_guard lock(m_mutex);
        const auto node = m_nodes.value(element.identity());
        if (!node) {
            return AXError::invalidElement;
        }
        hook = node->writeHooks.value(attribute);
        if (!hook) {
            if (!node->settable.contains(attribute)) {
                return AXError::attributeUnsupported;
            }
            if (node->editable && attribute == ax::attr::value) {
                const auto* text = std::get_if<QString>(&value);
                if (!text) {
                    return AXError::illegalArgument;
                }
                node->text = node->valueFilter ? node->valueFilter(*text) : *text;
                node->selection = AXRange{node->text.size(), 0};
                presentEditableLocked(*node);
                return {};
            }
            if (attribute == ax::attr::focused && std::get_if<bool>(&value) && std::get<bool>(value)) {
                if (const auto app = m_nodes.value(m_applications.value(node->pid))) {
                    app->attributes.insert(ax::attr::focusedUIElement, makeReference(node->id, node->pid, 0.0));
                }
                return {};
            }
            node->attributes.insert(attribute, value);
            return {};
        }
    }
    return hook(value);
}

std::expected<bool, AXError> SimulatedAccessibility::isAttributeSettable(const AXElement& element,
                                                                         const QString& attribute)
{
    if (const auto error = beginRequest(element)) {
        return std::unexpected(*error);
    }
    std::lock_guard lock(m_mutex);
    const auto node = m_nodes.value(element.identity());
    if (!node) {
        return std::unexpected(AXError::invalidElement);
    }
    if (const auto error = node->errors.find(attribute); error != node->errors.end()) {
        return std::unexpected(*error);
    }
    return node->settable.contains(attribute) || node->writeHooks.contains(attribute);
}

std::optional<QRectF> SimulatedAccessibility::frameLocked(const Node& node) const
{
    const auto positionIt = node.attributes.constFind(ax::attr::position);
    const auto sizeIt = node.attributes.constFind(ax::attr::size);
    if (positionIt == node.attributes.cend() || sizeIt == node.attributes.cend()) {
        return std::nullopt;
    }
    const auto* position = std::get_if<QPointF>(&*positionIt);
    const auto* size = std::get_if<QSizeF>(&*sizeIt);
    if (!position || !size) {
        return std::nullopt;
    }
    return QRectF(*position, *size);
}

std::expected<AXElement, AXError> SimulatedAccessibility::elementAtPosition(const AXElement& application, float x,
                                                                            float y)
{
    if (const auto error = beginRequest(application)) {
        return std::unexpected(*error);
    }
    std::lock_guard lock(m_mutex);
    const QPointF point(x, y);
    // The deepest element under the point; of overlapping siblings the later one lies on top.
    std::function<quint64(quint64)> hit = [&](quint64 id) -> quint64 {
        const auto node = m_nodes.value(id);
        if (!node || node->dead) {
            return 0;
        }
        for (auto it = node->children.crbegin(); it != node->children.crend(); ++it) {
            if (const quint64 found = hit(*it)) {
                return found;
            }
        }
        const auto frame = frameLocked(*node);
        return frame && frame->contains(point) ? id : 0;
    };
    const quint64 found = hit(application.identity());
    if (found == 0 || found == application.identity()) {
        return std::unexpected(AXError::noValue);
    }
    return makeReference(found, application.pid(), application.messagingTimeout());
}

std::expected<qint64, AXError> SimulatedAccessibility::processId(const AXElement& element)
{
    std::lock_guard lock(m_mutex);
    const auto node = m_nodes.value(element.identity());
    if (!node) {
        if (element.identity() & kUnknownApplicationBit) {
            return element.pid();
        }
        return std::unexpected(AXError::invalidElement);
    }
    return node->pid;
}

std::expected<std::unique_ptr<AXObserver>, AXError>
SimulatedAccessibility::createObserver(qint64 pid, AXObserver::Callback callback)
{
    std::lock_guard lock(m_mutex);
    if (!m_trusted) {
        return std::unexpected(AXError::apiDisabled);
    }
    if (!m_applications.contains(pid)) {
        return std::unexpected(AXError::failure);
    }
    auto state = std::make_shared<ObserverState>();
    state->pid = pid;
    state->callback = std::move(callback);
    m_observers.append(state);
    return std::make_unique<Observer>(std::static_pointer_cast<SimulatedAccessibility>(shared_from_this()), state);
}

} // namespace wexora

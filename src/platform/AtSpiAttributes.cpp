#include "platform/AXNames.h"
#include "platform/AtSpiProtocol.h"
#include "platform/AtSpiRoles.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusObjectPath>

// The attributes the readers ask, answered from an element's record and, where a record cannot tell,
// from further calls (windows, the parent, the focused element, the element under a point).
namespace wexora {

using namespace atspi;

namespace {

using Clock = std::chrono::steady_clock;

// Elements a search for the focused one looks at, at most.
constexpr int kFocusSearchLimit = 3000;

// The attributes a record answers on its own: frames, names, identifiers and states; none for the rest.
std::optional<AXResult> recordProperty(const AtSpiAccessibility::Record& record, const QString& role,
                                       const QString& attribute)
{
    if (attribute == ax::attr::position || attribute == ax::attr::size || attribute == ax::attr::frame) {
        if (!record.extents) {
            return std::unexpected(AXError::noValue);
        }
        const QRectF frame(*record.extents);
        if (attribute == ax::attr::position) {
            return frame.topLeft();
        }
        if (attribute == ax::attr::size) {
            return frame.size();
        }
        return frame;
    }
    if (attribute == ax::attr::title) {
        if (role == ax::role::textArea || role == ax::role::textField || record.name.isEmpty()) {
            return std::unexpected(AXError::noValue);
        }
        return record.name;
    }
    if (attribute == ax::attr::description) {
        if (record.description.isEmpty()) {
            return std::unexpected(AXError::noValue);
        }
        return record.description;
    }
    if (attribute == ax::attr::identifier || attribute == ax::attr::domIdentifier) {
        const QString id = record.objectAttributes.value(QStringLiteral("id"));
        if (id.isEmpty()) {
            return std::unexpected(AXError::noValue);
        }
        return id;
    }
    if (attribute == ax::attr::domClassList) {
        if (!record.objectAttributes.contains(QStringLiteral("class"))) {
            return std::unexpected(AXError::noValue);
        }
        return record.objectAttributes.value(QStringLiteral("class")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    if (attribute == ax::attr::minimized) {
        return hasState(record.states, stateIconified);
    }
    if (attribute == ax::attr::focused) {
        return hasState(record.states, stateFocused);
    }
    if (attribute == ax::attr::enabled) {
        return hasState(record.states, stateEnabled);
    }
    if (attribute == ax::attr::selected) {
        return hasState(record.states, stateSelected);
    }
    return std::nullopt;
}

} // namespace

AXResult AtSpiAccessibility::read(const AXElement& element, const Record& record, const QString& role,
                                  const QString& attribute)
{
    if (attribute == ax::attr::role) {
        return role;
    }
    if (attribute == ax::attr::children) {
        QList<AXElement> children;
        children.reserve(record.children.size());
        for (const Target& target : record.children) {
            children.append(referenceTo(target, element.pid(), element.messagingTimeout()));
        }
        return children;
    }
    if (attribute == ax::attr::value) {
        return valueOf(element, record, role);
    }
    if (auto property = recordProperty(record, role, attribute)) {
        return std::move(*property);
    }
    if (attribute == ax::attr::selectedText || attribute == ax::attr::selectedTextRange) {
        return selectionAttribute(element, record, attribute);
    }
    if (attribute == ax::attr::selectedTextMarkerRange) {
        return selectedTextMarker(element);
    }
    if (role == ax::role::application) {
        if (auto answer = applicationAttribute(element, record, attribute)) {
            return std::move(*answer);
        }
    }
    if (attribute == ax::attr::subrole) {
        if (role == ax::role::window) {
            return QString(ax::subrole::standardWindow);
        }
        return std::unexpected(AXError::noValue);
    }
    if (attribute == ax::attr::parent) {
        return parentOf(element);
    }
    return std::unexpected(AXError::attributeUnsupported);
}

std::optional<AXResult> AtSpiAccessibility::applicationAttribute(const AXElement& element, const Record& record,
                                                                 const QString& attribute)
{
    if (attribute == ax::attr::windows) {
        return windowsOf(element, record);
    }
    if (attribute == ax::attr::mainWindow || attribute == ax::attr::focusedWindow) {
        const QList<AXElement> windows = windowsOf(element, record);
        for (const AXElement& window : windows) {
            const auto windowRecord = this->record(window, false);
            if (windowRecord && hasState((*windowRecord)->states, stateActive)) {
                return window;
            }
        }
        if (attribute == ax::attr::mainWindow && !windows.isEmpty()) {
            return windows.first();
        }
        return std::unexpected(AXError::noValue);
    }
    if (attribute == ax::attr::focusedUIElement) {
        return focusedElementOf(element, record);
    }
    return std::nullopt;
}

AXResult AtSpiAccessibility::attributeValue(const AXElement& element, const QString& attribute)
{
    const auto fetched = record(element, false);
    if (!fetched) {
        return std::unexpected(fetched.error());
    }
    return read(element, **fetched, axRole(**fetched), attribute);
}

std::expected<QList<AXResult>, AXError> AtSpiAccessibility::attributeValues(const AXElement& element,
                                                                            const QStringList& attributes)
{
    const auto fetched = record(element, attributes.contains(ax::attr::children));
    if (!fetched) {
        return std::unexpected(fetched.error());
    }
    QList<AXResult> values;
    values.reserve(attributes.size());
    const QString role = axRole(**fetched);
    for (const QString& attribute : attributes) {
        values.append(read(element, **fetched, role, attribute));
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
    if (attribute == ax::param::boundsForTextMarkerRange) {
        const auto* marker = std::get_if<AXTextMarkerRange>(&parameter);
        if (!marker) {
            return std::unexpected(AXError::illegalArgument);
        }
        return boundsForMarker(element, *marker);
    }
    return std::unexpected(AXError::attributeUnsupported);
}

std::expected<bool, AXError> AtSpiAccessibility::isAttributeSettable(const AXElement& element, const QString& attribute)
{
    const auto fetched = record(element, false);
    if (!fetched) {
        return std::unexpected(fetched.error());
    }
    const bool value = attribute == ax::attr::value;
    if (!value && attribute != ax::attr::focused) {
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
    if (attribute == ax::attr::value) {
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
    recordChangedLocked(element.identity());
    return AXError::success;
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

AXResult AtSpiAccessibility::parentOf(const AXElement& element)
{
    const auto reply =
        callAndWait(element, kProperties, QStringLiteral("Get"), {kAccessible, QStringLiteral("Parent")});
    if (!reply) {
        return std::unexpected(reply.error());
    }
    const auto parent = referenceFrom(firstArgument(*reply));
    if (!parent) {
        return std::unexpected(AXError::noValue);
    }
    if (parent->path == kRootPath) {
        return applicationElement(element.pid()); // the application is the top of the tree
    }
    {
        // Readers walk up from elements no list of children led to: an element removed above them
        // takes their records along all the same.
        std::lock_guard lock(m_mutex);
        const quint64 parentId = identityOfLocked(*parent);
        auto& siblings = m_childIds[parentId];
        if (!siblings.contains(element.identity())) {
            siblings.append(element.identity());
            m_scrollingChildren.remove(parentId);
        }
    }
    return referenceTo(*parent, element.pid(), element.messagingTimeout());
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

} // namespace wexora

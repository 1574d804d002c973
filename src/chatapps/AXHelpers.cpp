#include "chatapps/AXHelpers.h"

#include "platform/AXNames.h"
#include "platform/Accessibility.h"

namespace wexora {

namespace {

// The nine names in the platform's list form, made once.
const QStringList& nodeBatchNames()
{
    static const QStringList names{
        ax::attr::role,        ax::attr::subrole,  ax::attr::identifier, ax::attr::title,    ax::attr::value,
        ax::attr::description, ax::attr::position, ax::attr::size,       ax::attr::children,
    };
    return names;
}

std::optional<AXValue> read(const AXElement& element, const QString& attribute)
{
    const auto backend = element.backend();
    if (!backend) {
        return std::nullopt;
    }
    AXResult result = backend->attributeValue(element, attribute);
    if (!result) {
        return std::nullopt;
    }
    return std::move(*result);
}

std::optional<QString> text(const std::optional<AXValue>& value)
{
    if (value) {
        if (const auto* string = std::get_if<QString>(&*value)) {
            return *string;
        }
    }
    return std::nullopt;
}

std::optional<QRectF> frameFrom(const std::optional<AXValue>& position, const std::optional<AXValue>& size)
{
    if (!position || !size) {
        return std::nullopt;
    }
    const auto* point = std::get_if<QPointF>(&*position);
    const auto* extent = std::get_if<QSizeF>(&*size);
    if (!point || !extent) {
        return std::nullopt;
    }
    return QRectF(point->x(), point->y(), extent->width(), extent->height());
}

} // namespace

std::optional<QString> axStringAttribute(const AXElement& element, const QString& attribute)
{
    return text(read(element, attribute));
}

std::optional<bool> axBoolAttribute(const AXElement& element, const QString& attribute)
{
    const auto value = read(element, attribute);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* flag = std::get_if<bool>(&*value)) {
        return *flag;
    }
    if (const auto* number = std::get_if<double>(&*value)) {
        return *number != 0;
    }
    return std::nullopt;
}

std::optional<AXElement> axElementAttribute(const AXElement& element, const QString& attribute)
{
    const auto value = read(element, attribute);
    if (value) {
        if (const auto* found = std::get_if<AXElement>(&*value); found && !found->isNull()) {
            return *found;
        }
    }
    return std::nullopt;
}

QList<AXElement> axElementsAttribute(const AXElement& element, const QString& attribute)
{
    const auto value = read(element, attribute);
    if (value) {
        if (const auto* list = std::get_if<QList<AXElement>>(&*value)) {
            return *list;
        }
    }
    return {};
}

QStringList axStringListAttribute(const AXElement& element, const QString& attribute)
{
    const auto value = read(element, attribute);
    if (value) {
        if (const auto* list = std::get_if<QStringList>(&*value)) {
            return *list;
        }
    }
    return {};
}

std::optional<AXRange> axRangeAttribute(const AXElement& element, const QString& attribute)
{
    const auto value = read(element, attribute);
    if (value) {
        if (const auto* range = std::get_if<AXRange>(&*value)) {
            return *range;
        }
    }
    return std::nullopt;
}

QList<AXElement> axWindows(const AXElement& application)
{
    return axElementsAttribute(application, ax::attr::windows);
}

std::optional<bool> axIsMinimized(const AXElement& window)
{
    const auto backend = window.backend();
    if (!backend) {
        return std::nullopt;
    }
    const AXResult result = backend->attributeValue(window, ax::attr::minimized);
    if (!result) {
        if (result.error() == AXError::invalidElement) {
            return std::nullopt;
        }
        return false;
    }
    if (const auto* flag = std::get_if<bool>(&*result)) {
        return *flag;
    }
    if (const auto* number = std::get_if<double>(&*result)) {
        return *number != 0;
    }
    return false;
}

std::optional<QRectF> axFrame(const AXElement& element)
{
    const auto backend = element.backend();
    if (!backend) {
        return std::nullopt;
    }
    const auto values = backend->attributeValues(element, {ax::attr::position, ax::attr::size});
    if (!values || values->size() != 2) {
        return std::nullopt;
    }
    const auto slot = [&](int i) -> std::optional<AXValue> {
        if ((*values)[i]) {
            return *(*values)[i];
        }
        return std::nullopt;
    };
    return frameFrom(slot(0), slot(1));
}

std::optional<QString> axValueOrTitle(const AXElement& element)
{
    const auto backend = element.backend();
    if (!backend) {
        return std::nullopt;
    }
    const auto values = backend->attributeValues(element, {ax::attr::value, ax::attr::title});
    if (!values) {
        return std::nullopt;
    }
    for (const AXResult& value : *values) {
        if (!value) {
            continue;
        }
        if (const auto* string = std::get_if<QString>(&*value); string && !string->isEmpty()) {
            return *string;
        }
    }
    return std::nullopt;
}

bool axIsSettable(const AXElement& element, const QString& attribute)
{
    const auto backend = element.backend();
    if (!backend) {
        return false;
    }
    const auto settable = backend->isAttributeSettable(element, attribute);
    return settable && *settable;
}

bool axSetAttribute(const AXElement& element, const QString& attribute, const AXValue& value)
{
    const auto backend = element.backend();
    return backend && backend->setAttributeValue(element, attribute, value) == AXError{};
}

std::optional<AXElement> axFocusedTextArea(const AXElement& application)
{
    const auto focused = axElementAttribute(application, ax::attr::focusedUIElement);
    if (!focused || !axIsSettable(*focused, ax::attr::value)) {
        return std::nullopt;
    }
    if (axStringAttribute(*focused, ax::attr::role) != ax::role::textArea) {
        return std::nullopt;
    }
    return focused;
}

bool axSetValueVerified(const QString& text, const AXElement& element)
{
    const auto backend = element.backend();
    if (!backend || backend->setAttributeValue(element, ax::attr::value, text) != AXError{}) {
        return false;
    }
    return axStringAttribute(element, ax::attr::value) == text;
}

std::optional<qint64> axProcessId(const AXElement& element)
{
    const auto backend = element.backend();
    if (!backend) {
        return std::nullopt;
    }
    const auto pid = backend->processId(element);
    return pid ? std::optional<qint64>(*pid) : std::nullopt;
}

std::optional<AXElement> axElementAtPosition(const AXElement& application, QPointF point)
{
    const auto backend = application.backend();
    if (!backend) {
        return std::nullopt;
    }
    const auto found = backend->elementAtPosition(application, float(point.x()), float(point.y()));
    if (!found || found->isNull()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<QRectF> axParameterizedRect(const AXElement& element, const QString& attribute, const AXValue& parameter)
{
    const auto backend = element.backend();
    if (!backend) {
        return std::nullopt;
    }
    const AXResult result = backend->parameterizedAttributeValue(element, attribute, parameter);
    if (!result) {
        return std::nullopt;
    }
    if (const auto* rect = std::get_if<QRectF>(&*result)) {
        return *rect;
    }
    return std::nullopt;
}

std::optional<AXValue> axValue(const AXElement& element, const QString& attribute)
{
    return read(element, attribute);
}

std::array<std::optional<AXValue>, kNodeBatchSize> axReadNodeAttributes(const AXElement& element, AXError* error)
{
    std::array<std::optional<AXValue>, kNodeBatchSize> batch;
    if (error) {
        *error = AXError::success;
    }
    const auto backend = element.backend();
    if (!backend) {
        return batch;
    }
    auto values = backend->attributeValues(element, nodeBatchNames());
    if (!values) {
        if (error) {
            *error = values.error();
        }
        return batch;
    }
    for (int i = 0; i < kNodeBatchSize && i < values->size(); ++i) {
        if ((*values)[i]) {
            batch[i] = std::move(*(*values)[i]);
        }
    }
    return batch;
}

void collectAXNodes(const AXElement& root, const QString& path, int depth, std::optional<int> parent, AXNodeDump& dump,
                    int nodeLimit, std::chrono::steady_clock::time_point deadline, QList<AXElement>& elements,
                    int depthLimit)
{
    if (dump.nodes.size() >= nodeLimit || std::chrono::steady_clock::now() > deadline) {
        dump.truncated = true;
        return;
    }
    AXError error = AXError::success;
    auto batch = axReadNodeAttributes(root, &error);
    dump.incomplete = dump.incomplete || error == AXError::cannotComplete;
    if (error != AXError::success && error != AXError::cannotComplete) {
        dump.unanswered.append(int(dump.nodes.size()));
    }
    AXNode node;
    node.path = path;
    node.depth = depth;
    node.parent = parent;
    node.role = text(batch[0]).value_or(QStringLiteral("?"));
    node.subrole = text(batch[1]);
    node.identifier = text(batch[2]);
    node.title = text(batch[3]);
    node.value = text(batch[4]);
    node.descriptionText = text(batch[5]);
    node.frame = frameFrom(batch[6], batch[7]);
    dump.nodes.append(std::move(node));
    elements.append(root);
    if (depth >= depthLimit) {
        return;
    }
    const int index = int(dump.nodes.size() - 1);
    const auto* children = batch[8] ? std::get_if<QList<AXElement>>(&*batch[8]) : nullptr;
    if (!children) {
        return;
    }
    const QString prefix = path + QLatin1Char('.');
    for (qsizetype i = 0; i < children->size(); ++i) {
        collectAXNodes((*children)[i], prefix + QString::number(i), depth + 1, index, dump, nodeLimit, deadline,
                       elements, depthLimit);
        if (dump.truncated) {
            return;
        }
    }
}

} // namespace wexora

#pragma once

#include "doubles/SimulatedAccessibility.h"

#include <memory>
#include <optional>

namespace wexora {

// The simulated layer with a change stamp the test sets, as the real layer answers: the same stamp while
// nothing changed, so a cached read hands out the last one again. Every other call goes to the simulated layer.
class StampedAccessibility final : public Accessibility {
public:
    explicit StampedAccessibility(std::shared_ptr<SimulatedAccessibility> inner,
                                  std::optional<quint64> initialStamp = std::nullopt)
        : stamp(initialStamp), m_inner(std::move(inner))
    {}

    std::optional<quint64> stamp;
    // The roots of each ask, in order.
    QList<QList<AXElement>> stampedRoots;

    std::optional<quint64> changeStamp(const QList<AXElement>& roots) override
    {
        stampedRoots.append(roots);
        return stamp;
    }
    bool isProcessTrusted() const override { return m_inner->isProcessTrusted(); }
    AXElement applicationElement(qint64 pid) override { return m_inner->applicationElement(pid); }
    AXResult attributeValue(const AXElement& element, const QString& attribute) override
    {
        return m_inner->attributeValue(element, attribute);
    }
    std::expected<QList<AXResult>, AXError> attributeValues(const AXElement& element,
                                                            const QStringList& attributes) override
    {
        return m_inner->attributeValues(element, attributes);
    }
    AXResult parameterizedAttributeValue(const AXElement& element, const QString& attribute,
                                         const AXValue& parameter) override
    {
        return m_inner->parameterizedAttributeValue(element, attribute, parameter);
    }
    AXError setAttributeValue(const AXElement& element, const QString& attribute, const AXValue& value) override
    {
        return m_inner->setAttributeValue(element, attribute, value);
    }
    std::expected<bool, AXError> isAttributeSettable(const AXElement& element, const QString& attribute) override
    {
        return m_inner->isAttributeSettable(element, attribute);
    }
    std::expected<AXElement, AXError> elementAtPosition(const AXElement& application, float x, float y) override
    {
        return m_inner->elementAtPosition(application, x, y);
    }
    std::expected<qint64, AXError> processId(const AXElement& element) override { return m_inner->processId(element); }
    std::expected<std::unique_ptr<AXObserver>, AXError> createObserver(qint64 pid,
                                                                       AXObserver::Callback callback) override
    {
        return m_inner->createObserver(pid, std::move(callback));
    }

private:
    std::shared_ptr<SimulatedAccessibility> m_inner;
};

} // namespace wexora

#pragma once

#include "platform/Accessibility.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>

#include <functional>
#include <mutex>

namespace wexora {

// An accessibility layer over element trees held in memory: for tests, and for the application where
// no real layer serves. Trees come from fixture files (JSON, one application each, see
// tests/data/accessibility/README.md); tests then script values, settable flags, latency, hung and
// dying elements, and post notifications. Thread-safe: reading threads may call it while a test
// scripts it; one mutex, never held while a request waits out its latency or calls a provider.
class SimulatedAccessibility final : public Accessibility {
public:
    // A value computed at each read (a client that changes on its own).
    using Provider = std::function<AXResult()>;
    // Called for a write instead of storing it; answers the write's outcome.
    using WriteHook = std::function<AXError(const AXValue& value)>;

    static std::shared_ptr<SimulatedAccessibility> create();

    // Adds one application tree; answers its pid or what is wrong with the fixture.
    std::expected<qint64, QString> loadApplication(const QJsonObject& fixture);
    std::expected<qint64, QString> loadApplicationFile(const QString& path);
    // Adds a subtree under `parent` (at the end, or at `index`); answers its root or the fault.
    std::expected<AXElement, QString> addSubtree(const AXElement& parent, const QJsonObject& node, int index = -1);

    // A fresh reference to the element a fixture named; null when no element has that name.
    AXElement element(const QString& name);

    // Scripting.
    void setTrusted(bool trusted);
    void setAttribute(const AXElement& element, const QString& attribute, const AXValue& value);
    void removeAttribute(const AXElement& element, const QString& attribute);
    void setAttributeError(const AXElement& element, const QString& attribute, AXError error);
    void setAttributeProvider(const AXElement& element, const QString& attribute, Provider provider);
    void setParameterizedResult(const AXElement& element, const QString& attribute, const AXResult& result);
    void setSettable(const AXElement& element, const QString& attribute, bool settable);
    void setWriteHook(const AXElement& element, const QString& attribute, WriteHook hook);
    // Text a client keeps when "AXValue" is written (it may trim or refuse part of it).
    void setValueFilter(const AXElement& element, std::function<QString(const QString&)> filter);
    // Seconds every request on the element takes; negative uses the default.
    void setLatency(const AXElement& element, double seconds);
    void setDefaultLatency(double seconds);
    // A hung element never answers: each request waits out its time-out.
    void setHung(const AXElement& element, bool hung);
    // Every request on the element answers `error` while it stays listed where it is (as a layer answers for an
    // element it lost track of); none ends that.
    void setRequestError(const AXElement& element, std::optional<AXError> error);
    // The element and its subtree cease to exist (removed from its parent's children).
    void kill(const AXElement& element);
    // The element dies once it has answered `requests` more requests.
    void killAfterRequests(const AXElement& element, int requests);
    void setFocusedElement(qint64 pid, const AXElement& element);
    // Posts a notification about `element` to the observers registered on it or an ancestor.
    void postNotification(const AXElement& element, const QString& notification);

    // Editable text fields ("editable" in a fixture), as the key sink drives them.
    void selectAllInFocused(qint64 pid);
    void insertInFocused(qint64 pid, const QString& text);
    void deleteSelectionInFocused(qint64 pid);
    // The text an editable element holds, without its placeholder presentation.
    QString editableText(const AXElement& element);

    // Requests answered so far, all elements together.
    qint64 requestCount() const;

    // Accessibility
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

    SimulatedAccessibility() = default;

private:
    struct Node;
    struct ObserverState;
    class Observer;
    struct Registration;

    AXElement makeReference(quint64 id, qint64 pid, double timeout);
    // Waits out the element's latency; answers the error when the element is gone or too slow.
    std::optional<AXError> beginRequest(const AXElement& element);
    AXResult readLocked(const Node& node, const QString& attribute, double timeout);
    AXValue refreshReferences(const AXValue& value, double timeout);
    std::expected<quint64, QString> addNodeLocked(const QJsonObject& json, qint64 pid, quint64 parent,
                                                  QHash<quint64, QHash<QString, QJsonValue>>& pendingRefs);
    QString resolveRefsLocked(const QHash<quint64, QHash<QString, QJsonValue>>& pendingRefs);
    void killLocked(quint64 id);
    Node* focusedEditableLocked(qint64 pid);
    // Applies a test's change to the element's node under the lock; an unknown element is left alone.
    void changeNode(const AXElement& element, const std::function<void(Node&)>& change);
    void presentEditableLocked(Node& node);
    std::optional<QRectF> frameLocked(const Node& node) const;

    mutable std::mutex m_mutex;
    QHash<quint64, std::shared_ptr<Node>> m_nodes;
    QHash<QString, quint64> m_names;
    QHash<qint64, quint64> m_applications;
    quint64 m_nextId = 1;
    bool m_trusted = true;
    double m_defaultLatency = 0.0;
    qint64 m_requests = 0;
    QList<std::shared_ptr<ObserverState>> m_observers;
};

} // namespace wexora

#pragma once

#include <QtCore/QVariant>
#include <QtWebEngineCore/QWebEnginePage>

#include <functional>

namespace wexora {

// A browser page whose scripts of ours all run in the isolated application world, out of reach of the
// page's own scripts, and whose navigation decisions are made by its owner.
class WebPage : public QWebEnginePage {
    Q_OBJECT

public:
    // Answers whether a navigation may proceed.
    using NavigationPolicy = std::function<bool(const QUrl& url, NavigationType type, bool isMainFrame)>;

    explicit WebPage(QWebEngineProfile* profile, QObject* parent = nullptr);

    // Allows everything while unset.
    void setNavigationPolicy(NavigationPolicy policy) { m_policy = std::move(policy); }

    // Adds a script run at document end in the main frame only, in the application world.
    void addDocumentEndScript(const QString& name, const QString& source);
    // Evaluates `script` in the application world; `done` gets the value (invalid for undefined, or when
    // the script threw) on the main thread, unless the page is deleted first.
    void evaluate(const QString& script, std::function<void(const QVariant&)> done);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    NavigationPolicy m_policy;
};

} // namespace wexora

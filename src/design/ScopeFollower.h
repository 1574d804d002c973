#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class QWidget;

namespace wexora {

class DesignScope;

// Keeps a widget that cannot derive from DesignWidget (a QAbstractButton, say) connected to its nearest
// scope: re-found when the widget is reparented, polished or shown; `changed` runs on every change.
class ScopeFollower : public QObject {
    Q_OBJECT
public:
    ScopeFollower(QWidget* widget, std::function<void()> changed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();

    QWidget* m_widget;
    std::function<void()> m_changed;
    QPointer<DesignScope> m_scope;
    QMetaObject::Connection m_connection;
};

} // namespace wexora

#include "design/ScopeFollower.h"

#include "design/DesignScope.h"

#include <QtCore/QEvent>

namespace wexora {

ScopeFollower::ScopeFollower(QWidget* widget, std::function<void()> changed)
    : QObject(widget), m_widget(widget), m_changed(std::move(changed))
{
    widget->installEventFilter(this);
    attach();
}

bool ScopeFollower::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget) {
        switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Show:
        case QEvent::Polish:
            attach();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ScopeFollower::attach()
{
    DesignScope* scope = DesignScope::nearest(m_widget->parentWidget());
    if (scope == m_scope && m_connection)
        return;
    disconnect(m_connection);
    m_scope = scope;
    if (scope)
        m_connection = connect(scope, &DesignScope::environmentChanged, this, [this] { m_changed(); });
    if (m_widget->isVisible())
        m_changed();
}

} // namespace wexora

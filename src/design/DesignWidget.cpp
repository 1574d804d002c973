#include "design/DesignWidget.h"

#include "design/DesignScope.h"

#include <QtCore/QEvent>

namespace wexora {

DesignWidget::DesignWidget(QWidget* parent) : QWidget(parent)
{
    attach();
}

const DesignEnvironment& DesignWidget::environment() const
{
    return DesignScope::environmentOf(this);
}

bool DesignWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Polish:
        attach();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void DesignWidget::onEnvironmentChanged()
{
    updateGeometry();
    update();
}

void DesignWidget::attach()
{
    DesignScope* scope = DesignScope::nearest(parentWidget());
    if (scope == m_scope && m_connection)
        return;
    disconnect(m_connection);
    m_scope = scope;
    if (scope)
        m_connection = connect(scope, &DesignScope::environmentChanged, this, &DesignWidget::onEnvironmentChanged);
    if (isVisible())
        onEnvironmentChanged();
}

} // namespace wexora

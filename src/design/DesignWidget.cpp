#include "design/DesignWidget.h"

#include "design/DesignScope.h"
#include "design/ScopeFollower.h"

namespace wexora {

DesignWidget::DesignWidget(QWidget* parent) : QWidget(parent)
{
    // Owned by this widget; the virtual call is made only once construction is done (a widget being
    // constructed is not visible).
    new ScopeFollower(this, [this] { onEnvironmentChanged(); });
}

const DesignEnvironment& DesignWidget::environment() const
{
    return DesignScope::environmentOf(this);
}

void DesignWidget::onEnvironmentChanged()
{
    updateGeometry();
    update();
}

} // namespace wexora

#include "app/MenuBarPopover.h"

namespace wexora {

MenuBarPopover::MenuBarPopover(QWidget* parent) : ContentHost(parent, Qt::Popup)
{
    setFixedSize(kSize);
    setAccessibleName(QStringLiteral("Wexora"));
}

} // namespace wexora

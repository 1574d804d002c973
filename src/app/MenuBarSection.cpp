#include "app/MenuBarSection.h"

#include <QPainter>

namespace wexora {

MenuBarSection::MenuBarSection(QWidget* parent) : DesignWidget(parent) {}

void MenuBarSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), environment().palette.stroke);
}

} // namespace wexora

#include "app/MenuBarPopover.h"

#include <QVBoxLayout>

namespace wexora {

MenuBarPopover::MenuBarPopover(QWidget* parent) : QWidget(parent, Qt::Popup)
{
    setFixedSize(kSize);
    setAccessibleName(QStringLiteral("Wexora"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void MenuBarPopover::setContent(QWidget* content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

} // namespace wexora

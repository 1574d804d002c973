#include "app/ContentHost.h"

#include "design/DesignScope.h"

#include <QLayout>
#include <QVBoxLayout>

namespace wexora {

ContentHost::ContentHost(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scope = new DesignScope(this);
    layout->addWidget(m_scope);
}

void ContentHost::setContent(QWidget* content)
{
    // Later, not now: the old view may be the one whose click replaces it.
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        m_scope->layout()->addWidget(content);
    contentReplaced();
}

void ContentHost::followAppearance(Appearance* appearance)
{
    m_scope->followAppearance(appearance);
}

} // namespace wexora

#include "app/StatusItem.h"

#include <QSystemTrayIcon>

namespace wexora {

StatusItem::StatusItem(IconSource icon, QObject* parent) : QObject(parent), m_icon(std::move(icon)) {}

StatusItem::~StatusItem() = default;

void StatusItem::install(bool paused)
{
    if (m_tray)
        return;
    m_paused = paused;
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setToolTip(QStringLiteral("Wexora"));
    applyIcon();
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A click or double click opens; the context-menu request has no menu to show here.
        if (reason != QSystemTrayIcon::Context && onActivate)
            onActivate();
    });
    m_tray->show();
}

void StatusItem::setPaused(bool paused)
{
    m_paused = paused;
    if (m_tray)
        applyIcon();
}

void StatusItem::applyIcon()
{
    if (m_icon)
        m_tray->setIcon(m_icon(m_paused));
}

QRect StatusItem::geometry() const
{
    return m_tray ? m_tray->geometry() : QRect();
}

} // namespace wexora

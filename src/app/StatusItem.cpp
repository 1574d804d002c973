#include "app/StatusItem.h"

#include <QDBusMessage>
#include <QMenu>
#include <QSystemTrayIcon>

// Qt's StatusNotifierItem drops the point a host passes with Activate. QtDBus lets a process watch the method
// calls made to its own objects before they are handled (the hook runs on the main thread, just ahead of the
// call); exported by QtDBus though not in its public headers.
Q_DBUS_EXPORT void qDBusAddSpyHook(void (*)(const QDBusMessage&));

namespace wexora {

namespace {

std::optional<QPoint> gHostActivation;

void watchItemCalls(const QDBusMessage& message)
{
    if (message.interface() != QLatin1String("org.kde.StatusNotifierItem") ||
        message.member() != QLatin1String("Activate"))
        return;
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 2 || arguments[0].typeId() != QMetaType::Int || arguments[1].typeId() != QMetaType::Int)
        return;
    StatusItem::noteHostActivation(QPoint(arguments[0].toInt(), arguments[1].toInt()));
}

} // namespace

StatusItem::StatusItem(IconSource icon, QObject* parent) : QObject(parent), m_icon(std::move(icon)) {}

StatusItem::~StatusItem() = default;

void StatusItem::noteHostActivation(QPoint point)
{
    gHostActivation = point;
}

void StatusItem::install(bool paused)
{
    if (m_tray)
        return;
    m_paused = paused;
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setToolTip(QStringLiteral("Wexora"));
    applyIcon();
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The host's point belongs to this activation only; an embedded icon reports its geometry instead.
        m_activationPoint = std::exchange(gHostActivation, std::nullopt);
        // A click or double click opens; the context-menu request shows the menu (Qt does that itself).
        if (reason != QSystemTrayIcon::Context && onActivate)
            onActivate();
    });
    m_tray->show();
    // Only now: a watched call is handled on the main thread, so one made to an object of another thread while
    // the main thread waits on a call of its own (the tray's registration, a host in the same process) would
    // wait for good.
    static const bool watching = [] {
        qDBusAddSpyHook(watchItemCalls);
        return true;
    }();
    Q_UNUSED(watching);
}

void StatusItem::setContextMenu(QMenu* menu)
{
    if (m_tray)
        m_tray->setContextMenu(menu);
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

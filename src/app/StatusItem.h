#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace wexora {

// The item in the desktop's tray (a StatusNotifierItem where the desktop has a host): the product's mark,
// dimmed while the shield is paused, named "Wexora"; activating it runs onActivate, a right click shows its
// menu (the host draws it from the exported menu where there is one).
class StatusItem final : public QObject {
    Q_OBJECT

public:
    // The mark for the tray, dimmed or not.
    using IconSource = std::function<QIcon(bool dimmed)>;

    explicit StatusItem(IconSource icon, QObject* parent = nullptr);
    ~StatusItem() override;

    // Creates the tray icon with the mark for `paused` and shows it.
    void install(bool paused);
    bool isInstalled() const { return m_tray != nullptr; }
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // The right-click menu; the caller keeps it.
    void setContextMenu(QMenu* menu);

    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    // The icon's place on screen when the desktop reports it; empty otherwise.
    QRect geometry() const;
    // Where a StatusNotifierItem host said the item was activated (the click's screen point), for the
    // activation being handled now; none for an embedded tray icon or a host that gave no point.
    std::optional<QPoint> activationPoint() const { return m_activationPoint; }

    // A StatusNotifierItem host's activation with its screen point, as the bus delivered it.
    static void noteHostActivation(QPoint point);

    std::function<void()> onActivate;

private:
    void applyIcon();

    IconSource m_icon;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::optional<QPoint> m_activationPoint;
    bool m_paused = false;
};

} // namespace wexora

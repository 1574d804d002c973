#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace wexora {

// The item in the desktop's tray (a StatusNotifierItem where the desktop has a host): the product's mark,
// dimmed while the shield is paused, named "Wexora"; activating it runs onActivate.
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

    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    // The icon's place on screen when the desktop reports it; empty otherwise.
    QRect geometry() const;

    std::function<void()> onActivate;

private:
    void applyIcon();

    IconSource m_icon;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    bool m_paused = false;
};

} // namespace wexora

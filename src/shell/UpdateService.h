#pragma once

#include <QObject>

namespace wexora {

class Updater;

// The switch for automatic updates over the updater, and the way to its check on request. One automatic
// setting covers checking and downloading together. Main thread only.
class UpdateService final : public QObject {
    Q_OBJECT

public:
    // Starts the updater and reads its automatic-check setting.
    explicit UpdateService(Updater& controller, QObject* parent = nullptr);

    Updater& controller() const { return m_controller; }
    bool isEnabled() const { return m_isEnabled; }

    bool automaticUpdates() const { return m_automaticUpdates; }
    // Publishes the value, then applies it to the updater.
    void setAutomaticUpdates(bool value);
    void applyAutomaticUpdates();

    // The user-initiated check.
    void checkForUpdates();

signals:
    void automaticUpdatesChanged(bool value);

private:
    Updater& m_controller;
    bool m_isEnabled = true;
    bool m_automaticUpdates = false;
};

} // namespace wexora

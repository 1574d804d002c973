#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

namespace wexora {

class Preferences;

// Keeps a window's frame in the preferences under its autosave name: after a move or resize settles, and
// when the window is hidden. Minimised, maximised and full-screen frames are not kept.
class FrameAutosave final : public QObject {
    Q_OBJECT

public:
    static constexpr int kSettleMs = 500;

    FrameAutosave(QWidget& window, Preferences& preferences, QString name);
    QString name() const { return m_name; }
    // Writes the window's current frame now (when it is a normal one).
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    Preferences& m_preferences;
    QString m_name;
    QTimer m_settle;
};

} // namespace wexora

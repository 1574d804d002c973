#include "app/FrameAutosave.h"

#include "app/WindowFrames.h"

#include <QEvent>
#include <QWidget>

namespace wexora {

FrameAutosave::FrameAutosave(QWidget& window, Preferences& preferences, QString name)
    : QObject(&window), m_window(window), m_preferences(preferences), m_name(std::move(name))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &FrameAutosave::save);
    window.installEventFilter(this);
}

void FrameAutosave::save()
{
    m_settle.stop();
    if (m_window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    saveFrame(m_preferences, m_name, m_window.geometry());
}

bool FrameAutosave::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (m_window.isVisible())
                m_settle.start();
            break;
        case QEvent::Hide:
            if (m_settle.isActive())
                save();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace wexora

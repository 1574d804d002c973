#include "overlay/FirstMouseHostingView.h"

#include <QtCore/QEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>

namespace wexora {

FirstMouseHostingView::FirstMouseHostingView(QWidget* content, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setContent(content);
}

void FirstMouseHostingView::setContent(QWidget* content)
{
    if (content == m_content)
        return;
    delete m_content;
    m_content = content;
    if (content) {
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
    }
}

bool FirstMouseHostingView::takesPoint(QPointF point) const
{
    return !m_hitRegion || m_hitRegion(point);
}

void FirstMouseHostingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

bool FirstMouseHostingView::event(QEvent* event)
{
    // Every widget that comes to live inside is watched, so a refused point reaches none of them.
    if (event->type() == QEvent::ChildAdded)
        watch(static_cast<QChildEvent*>(event)->child());
    if (refuses(this, event))
        return true;
    return QWidget::event(event);
}

bool FirstMouseHostingView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded)
        watch(static_cast<QChildEvent*>(event)->child());
    return refuses(watched, event);
}

void FirstMouseHostingView::watch(QObject* object)
{
    if (!object->isWidgetType())
        return;
    object->removeEventFilter(this);
    object->installEventFilter(this);
    for (QObject* child : object->children())
        watch(child);
}

bool FirstMouseHostingView::refuses(QObject* receiver, QEvent* event) const
{
    if (!m_hitRegion)
        return false;
    QPointF local;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        local = static_cast<QMouseEvent*>(event)->position();
        break;
    case QEvent::Wheel:
        local = static_cast<QWheelEvent*>(event)->position();
        break;
    default:
        return false;
    }
    auto* widget = static_cast<QWidget*>(receiver);
    const QPointF point = widget == this ? local : QPointF(widget->mapTo(this, QPoint(0, 0))) + local;
    if (takesPoint(point))
        return false;
    event->ignore();
    return true;
}

} // namespace wexora

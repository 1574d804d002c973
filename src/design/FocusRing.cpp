#include "design/FocusRing.h"

#include "design/DesignScope.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

namespace wexora {

namespace {
constexpr int kGap = 3;
constexpr double kWidth = 2;
constexpr double kRadius = 7;
} // namespace

FocusRingView::FocusRingView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void FocusRingView::setTarget(QWidget* target)
{
    m_target = target;
    update();
}

QColor FocusRingView::color() const
{
    return m_target ? DesignScope::environmentOf(m_target).palette.focus
                    : DesignScope::environmentOf(this).palette.focus;
}

void FocusRingView::changeEvent(QEvent* event)
{
    // The scheme changed: the colour is read again when the ring is painted, after every scope has followed.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

void FocusRingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    const double radius = std::min(kRadius, std::min(outer.width(), outer.height()) / 2);
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRoundedRect(outer, radius, radius);
    const QRectF inner = outer.adjusted(kWidth, kWidth, -kWidth, -kWidth);
    if (inner.isValid())
        ring.addRoundedRect(inner, std::max(0.0, radius - kWidth), std::max(0.0, radius - kWidth));
    painter.fillPath(ring, color());
}

FocusRing::FocusRing(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
    if (QWidget* focused = QApplication::focusWidget())
        focusMovedTo(focused, Qt::OtherFocusReason);
}

FocusRing::~FocusRing()
{
    if (qApp)
        qApp->removeEventFilter(this);
    delete m_view.data();
}

bool FocusRing::isShown() const
{
    return m_view && m_view->isVisible();
}

QRect FocusRing::ringGeometry() const
{
    return isShown() ? m_view->geometry() : QRect();
}

bool FocusRing::showsItsOwnFocus(const QWidget* widget)
{
    if (qobject_cast<const QMenu*>(widget) || qobject_cast<const QMenuBar*>(widget))
        return true;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
        return !rich->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

QRect FocusRing::ringRect(const QWidget* widget)
{
    if (!widget || !widget->window())
        return {};
    const QWidget* window = widget->window();
    QRect ring = QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).adjusted(-kGap, -kGap, kGap, kGap);
    // A parent clips its children: the ring may stand out of the widget by its gap, not out of what shows.
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        const QRect shown(parent->mapTo(window, QPoint(0, 0)), parent->size());
        const bool clipsTight = parent->isWindow() || qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        ring &= clipsTight ? shown : shown.adjusted(-kGap, -kGap, kGap, kGap);
        if (parent == window)
            break;
    }
    return ring;
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched->isWidgetType())
            focusMovedTo(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
        break;
    case QEvent::FocusOut:
        if (watched == m_target && !QApplication::focusWidget() && m_view)
            m_view->hide();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::LayoutRequest:
        if (watched != m_view && watched->isWidgetType() && m_chain.contains(static_cast<QWidget*>(watched)))
            place();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::focusMovedTo(QWidget* widget, Qt::FocusReason reason)
{
    if (widget == m_view)
        return;
    const bool same = widget == m_target;
    switch (reason) {
    case Qt::MouseFocusReason:
        m_fromKeyboard = false;
        break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        // Back in a window or out of a menu: the focus shows as it did before.
        if (!same)
            m_fromKeyboard = true;
        break;
    default:
        m_fromKeyboard = true;
        break;
    }
    m_target = widget;
    watchChain();
    place();
}

void FocusRing::watchChain()
{
    for (const QPointer<QWidget>& widget : std::as_const(m_chain)) {
        if (widget)
            widget->removeEventFilter(this);
    }
    m_chain.clear();
    for (QWidget* widget = m_target; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        widget->installEventFilter(this);
        m_chain.append(widget);
    }
}

void FocusRing::place()
{
    QWidget* target = m_target;
    const bool wanted =
        target && m_fromKeyboard && target->isVisible() && target->hasFocus() && !showsItsOwnFocus(target);
    const QRect ring = wanted ? ringRect(target) : QRect();
    if (ring.width() <= 2 * kWidth || ring.height() <= 2 * kWidth) {
        if (m_view)
            m_view->hide();
        return;
    }
    QWidget* window = target->window();
    if (!m_view)
        m_view = new FocusRingView(window);
    else if (m_view->parentWidget() != window)
        m_view->setParent(window);
    m_view->setTarget(target);
    m_view->setGeometry(ring);
    m_view->raise();
    m_view->show();
}

} // namespace wexora

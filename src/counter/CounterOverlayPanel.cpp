#include "counter/CounterOverlayPanel.h"

#include "counter/NativeCounterContent.h"

#include <QtGui/QWindow>
#include <QtWidgets/QLayout>

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace wexora {

CounterOverlayPanel::CounterOverlayPanel(NativeCounterController& controller)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("回击"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The controller alone sizes the window; the scroll area's own minimum must not push it taller.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setMinimumSize(0, 0);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_content = new NativeCounterContent(controller);
    m_scroll->setWidget(m_content);
    layout->addWidget(m_scroll);
}

CounterOverlayPanel::~CounterOverlayPanel() = default;

void CounterOverlayPanel::setAllowsKey(bool allows)
{
    if (m_allowsKey == allows)
        return;
    m_allowsKey = allows;
    // Changed on the platform window in place: setting the widget's flags again would recreate it.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !allows);
    else
        setWindowFlag(Qt::WindowDoesNotAcceptFocus, !allows);
}

int CounterOverlayPanel::heightForWidth(int width) const
{
    // Rows just shown, hidden or built have not been laid out yet: their cached sizes would be stale.
    for (QLayout* inner : m_content->findChildren<QLayout*>())
        inner->invalidate();
    QLayout* layout = m_content->layout();
    if (layout && layout->hasHeightForWidth())
        return layout->totalHeightForWidth(width);
    // Nothing wraps (the filled strip): the height does not depend on the width.
    return std::max(m_content->sizeHint().height(), m_content->minimumSizeHint().height());
}

void CounterOverlayPanel::place(const QRect& frame)
{
    if (geometry() != frame)
        setGeometry(frame);
    if (!isVisible())
        show();
}

} // namespace wexora

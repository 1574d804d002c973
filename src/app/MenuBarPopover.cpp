#include "app/MenuBarPopover.h"

#include "design/DesignScope.h"

#include <QPainter>
#include <QPainterPath>

namespace wexora {

namespace {

// Drawn over the content, passing every click through.
class PopoverOutline final : public QWidget {
public:
    explicit PopoverOutline(MenuBarPopover& popover) : QWidget(&popover), m_popover(popover)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A filled ring, one pixel wide, along the edge.
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addRect(QRectF(rect()));
        ring.addRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        painter.fillPath(ring, m_popover.outlineColor());
    }

private:
    MenuBarPopover& m_popover;
};

} // namespace

MenuBarPopover::MenuBarPopover(QWidget* parent) : ContentHost(parent, Qt::Popup)
{
    setFixedSize(kSize);
    setAccessibleName(QStringLiteral("Wexora"));
    m_outline = new PopoverOutline(*this);
    m_outline->setGeometry(rect());
}

QColor MenuBarPopover::outlineColor() const
{
    return DesignScope::environmentOf(content() ? content() : m_outline).palette.stroke;
}

void MenuBarPopover::contentReplaced()
{
    m_outline->raise();
    m_outline->update();
}

void MenuBarPopover::resizeEvent(QResizeEvent* event)
{
    ContentHost::resizeEvent(event);
    m_outline->setGeometry(rect());
}

} // namespace wexora

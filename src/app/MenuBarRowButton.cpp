#include "app/MenuBarRowButton.h"

#include "design/AgencyKbd.h"
#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/Symbol.h"
#include "design/SymbolPainter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace wexora {

namespace {

constexpr double kSymbolSize = 13;
constexpr double kSymbolFrame = 17;
constexpr double kSpacing = 8;
constexpr double kPadding = 8;
constexpr double kRadius = 6;
constexpr double kTitleSize = 13;

} // namespace

MenuBarRowButton::MenuBarRowButton(const MenuBarRowInfo& info, QWidget* parent) : DesignWidget(parent), m_info(info)
{
    setAccessibleName(info.title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, int(kPadding), 0);
    layout->addStretch();
    if (!info.badge.isEmpty())
        layout->addWidget(new AgencyKbd(info.badge, true, this));
}

QSize MenuBarRowButton::sizeHint() const
{
    return QSize(268, kMinimumHeight);
}

void MenuBarRowButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

void MenuBarRowButton::paintEvent(QPaintEvent*)
{
    const auto& palette = environment().palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered)
        fillContinuous(painter, rect(), kRadius, palette.selected);
    const QRectF symbolFrame(kPadding, 0, kSymbolFrame, height());
    if (const auto symbol = Symbol::fromName(m_info.symbol))
        SymbolPainter::paint(painter, symbolFrame, *symbol, kSymbolSize, palette.ink);
    painter.setFont(designFont(kTitleSize));
    painter.setPen(palette.ink);
    const double textLeft = symbolFrame.right() + kSpacing;
    painter.drawText(QRectF(textLeft, 0, width() - textLeft - kPadding, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_info.title);
}

void MenuBarRowButton::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    DesignWidget::enterEvent(event);
}

void MenuBarRowButton::leaveEvent(QEvent* event)
{
    setHovered(false);
    DesignWidget::leaveEvent(event);
}

void MenuBarRowButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(m_info.row);
}

void MenuBarRowButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked(m_info.row);
        return;
    }
    DesignWidget::keyPressEvent(event);
}

} // namespace wexora

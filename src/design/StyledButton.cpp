#include "design/StyledButton.h"

#include "design/ContinuousShape.h"
#include "design/DesignScope.h"
#include "design/ScopeFollower.h"
#include "design/SymbolPainter.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace wexora {

namespace {
constexpr double kSymbolGap = 6;
} // namespace

StyledButton::StyledButton(const QString& text, ButtonStyle style, QWidget* parent)
    : QAbstractButton(parent), m_style(style)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    new ScopeFollower(this, [this] {
        updateGeometry();
        update();
    });
}

void StyledButton::setStyle(ButtonStyle style)
{
    m_style = style;
    updateGeometry();
    update();
}

void StyledButton::setSymbol(std::optional<Symbol> symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void StyledButton::setDanger(bool danger)
{
    m_danger = danger;
    update();
}

ButtonLook StyledButton::look() const
{
    const DesignEnvironment& environment = DesignScope::environmentOf(this);
    ButtonLook look = buttonLook(m_style, environment, isEnabled(), isDown());
    if (m_danger)
        look.text = environment.palette.danger;
    return look;
}

QSize StyledButton::sizeHint() const
{
    const ButtonLook l = look();
    const QFontMetricsF metrics(l.font);
    double width = metrics.horizontalAdvance(text()) + 2 * l.paddingH;
    if (m_symbol)
        width += l.font.pixelSize() + kSymbolGap;
    return QSize(qCeil(width), qCeil(qMax(l.minHeight, metrics.height())));
}

void StyledButton::paintEvent(QPaintEvent*)
{
    const ButtonLook l = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(l.opacity);
    const QRectF frame = rect();
    QColor fill = l.fill;
    fill.setAlphaF(static_cast<float>(fill.alphaF() * l.fillOpacity));
    fillContinuous(painter, frame, l.radius, fill);
    if (l.borderCentered)
        strokeCentered(painter, frame, l.radius, l.border);
    else
        strokeInside(painter, frame, l.radius, l.border);

    const QFontMetricsF metrics(l.font);
    const double textWidth = metrics.horizontalAdvance(text());
    const double symbolSize = l.font.pixelSize();
    const double contentWidth = textWidth + (m_symbol ? symbolSize + kSymbolGap : 0);
    double x = frame.center().x() - contentWidth / 2;
    if (m_symbol) {
        SymbolPainter::paint(painter, QRectF(x, 0, symbolSize, frame.height()), *m_symbol, symbolSize, l.text);
        x += symbolSize + kSymbolGap;
    }
    painter.setFont(l.font);
    painter.setPen(l.text);
    painter.drawText(QRectF(x, 0, textWidth + 1, frame.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace wexora

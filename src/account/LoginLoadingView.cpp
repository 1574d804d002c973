#include "account/LoginLoadingView.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

namespace wexora {

namespace {

constexpr int kSpinnerSize = 16;
constexpr int kSpacing = 8;

QFont labelFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(13);
    return font;
}

} // namespace

LoginLoadingView::LoginLoadingView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);
    m_spin.setInterval(80);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    m_spin.start();
}

void LoginLoadingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    const QFont font = labelFont(this->font());
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(text());
    const int width = kSpinnerSize + kSpacing + textWidth;
    const int left = (this->width() - width) / 2;
    const int middle = height() / 2;
    // The white level 0.45 grey of the label; the indicator in the same tone.
    const QColor grey = QColor::fromRgbF(0.45f, 0.45f, 0.45f);

    const QRectF spinner(left + 1.5, middle - kSpinnerSize / 2.0 + 1.5, kSpinnerSize - 3, kSpinnerSize - 3);
    painter.setPen(QPen(grey, 2.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(spinner, -m_angle * 16, 270 * 16);

    painter.setFont(font);
    painter.setPen(grey);
    painter.drawText(QRect(left + kSpinnerSize + kSpacing, 0, textWidth + 1, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace wexora

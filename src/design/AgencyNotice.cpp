#include "design/AgencyNotice.h"

#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/StyledButton.h"
#include "design/SymbolPainter.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace wexora {

namespace {
constexpr double kPadding = 12;
constexpr double kSpacing = 8;
constexpr double kFontSize = 13;
constexpr double kRadius = 8;

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}
} // namespace

AgencyNotice::AgencyNotice(const QString& text, Tone tone, const QString& actionTitle, std::function<void()> action,
                           QWidget* parent)
    : DesignWidget(parent), m_text(text), m_tone(tone)
{
    if (!actionTitle.isEmpty() && action) {
        m_button = new StyledButton(actionTitle, ButtonStyle::agencyGhost, this);
        connect(m_button, &StyledButton::clicked, this, [action] { action(); });
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRectF AgencyNotice::textRect(double width) const
{
    const double left = kPadding + kFontSize + kSpacing;
    // After the text: the row's spacing, a flexible space of at least 8, the spacing again, the button.
    double right = width - kPadding;
    if (m_button)
        right -= m_button->sizeHint().width() + 3 * kSpacing;
    const QFontMetricsF metrics(designFont(kFontSize));
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, qMax(1.0, right - left), 1e6), Qt::TextWordWrap | Qt::AlignLeft, m_text);
    return QRectF(left, kPadding, qMax(1.0, right - left), bounds.height());
}

int AgencyNotice::heightForWidth(int width) const
{
    double content = textRect(width).height();
    if (m_button)
        content = qMax(content, double(m_button->sizeHint().height()));
    return qCeil(qMax(content, kFontSize) + 2 * kPadding);
}

QSize AgencyNotice::sizeHint() const
{
    const int width = 420;
    return QSize(width, heightForWidth(width));
}

void AgencyNotice::resizeEvent(QResizeEvent*)
{
    if (!m_button)
        return;
    const QSize hint = m_button->sizeHint();
    m_button->setGeometry(width() - qRound(kPadding) - hint.width(), (height() - hint.height()) / 2, hint.width(),
                          hint.height());
}

void AgencyNotice::paintEvent(QPaintEvent*)
{
    const auto& p = environment().palette;
    const bool danger = m_tone == Tone::danger;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    fillContinuous(painter, box, kRadius, danger ? withOpacity(p.danger, 0.08) : p.inset);
    strokeInside(painter, box, kRadius, danger ? withOpacity(p.danger, 0.4) : p.stroke);
    const QRectF text = textRect(width());
    const QRectF row(0, kPadding, width(), height() - 2 * kPadding);
    SymbolPainter::paint(painter, QRectF(kPadding, row.top(), kFontSize, row.height()),
                         danger ? Symbol("xmark.octagon") : Symbol("exclamationmark.triangle"), kFontSize,
                         danger ? p.danger : p.muted);
    painter.setFont(designFont(kFontSize));
    painter.setPen(p.ink);
    painter.drawText(QRectF(text.left(), row.center().y() - text.height() / 2, text.width(), text.height()),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

} // namespace wexora

#include "design/AgencyNotice.h"

#include "design/ColorOpacity.h"
#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/StyledButton.h"
#include "design/SymbolPainter.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace wexora {

namespace {
constexpr double kNoticePadding = 12;
constexpr double kNoticeSpacing = 8;
constexpr double kNoticeFontSize = 13;
constexpr double kNoticeRadius = 8;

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
    const double left = kNoticePadding + kNoticeFontSize + kNoticeSpacing;
    // After the text: the row's spacing, a flexible space of at least 8, the spacing again, the button.
    double right = width - kNoticePadding;
    if (m_button)
        right -= m_button->sizeHint().width() + 3 * kNoticeSpacing;
    const QFontMetricsF metrics(designFont(kNoticeFontSize));
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, qMax(1.0, right - left), 1e6), Qt::TextWordWrap | Qt::AlignLeft, m_text);
    return QRectF(left, kNoticePadding, qMax(1.0, right - left), bounds.height());
}

int AgencyNotice::heightForWidth(int width) const
{
    double content = textRect(width).height();
    if (m_button)
        content = qMax(content, double(m_button->sizeHint().height()));
    return qCeil(qMax(content, kNoticeFontSize) + 2 * kNoticePadding);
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
    m_button->setGeometry(width() - qRound(kNoticePadding) - hint.width(), (height() - hint.height()) / 2, hint.width(),
                          hint.height());
}

void AgencyNotice::paintEvent(QPaintEvent*)
{
    const auto& p = environment().palette;
    const bool danger = m_tone == Tone::danger;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    fillContinuous(painter, box, kNoticeRadius, danger ? withOpacity(p.danger, 0.08) : p.inset);
    strokeInside(painter, box, kNoticeRadius, danger ? withOpacity(p.danger, 0.4) : p.stroke);
    const QRectF text = textRect(width());
    const QRectF row(0, kNoticePadding, width(), height() - 2 * kNoticePadding);
    SymbolPainter::paint(painter, QRectF(kNoticePadding, row.top(), kNoticeFontSize, row.height()),
                         danger ? Symbol("xmark.octagon") : Symbol("exclamationmark.triangle"), kNoticeFontSize,
                         danger ? p.danger : p.muted);
    painter.setFont(designFont(kNoticeFontSize));
    painter.setPen(p.ink);
    painter.drawText(QRectF(text.left(), row.center().y() - text.height() / 2, text.width(), text.height()),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

} // namespace wexora

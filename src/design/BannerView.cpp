#include "design/BannerView.h"

#include "design/BannerCard.h"
#include "design/DesignFont.h"
#include "design/StyledButton.h"
#include "design/SymbolPainter.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace wexora {

namespace {
constexpr double kBannerSpacing = 10;
constexpr double kStackSpacing = 3;
constexpr double kSymbolSize = 15;
} // namespace

BannerView::BannerView(const QString& title, const QString& message, Tone tone, const QString& actionTitle,
                       std::function<void()> action, QWidget* parent)
    : DesignWidget(parent), m_title(title), m_message(message), m_tone(tone)
{
    if (!actionTitle.isEmpty() && action) {
        m_button = new StyledButton(actionTitle, ButtonStyle::skinSecondary, this);
        connect(m_button, &StyledButton::clicked, this, [action] { action(); });
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QColor BannerView::tint() const
{
    const auto& env = environment();
    if (env.agencyDesign)
        return m_tone == Tone::info ? env.palette.success : env.palette.danger;
    switch (m_tone) {
    case Tone::warning:
        return env.skin.warning;
    case Tone::danger:
        return env.skin.danger;
    case Tone::info:
        break;
    }
    return env.skin.safe;
}

QFont BannerView::titleFont() const
{
    const auto& env = environment();
    return env.agencyDesign ? designFont(13, FontWeight::semibold)
                            : designFont(14, FontWeight::bold, env.skin.id == SkinID::soft);
}

QFont BannerView::messageFont() const
{
    const auto& env = environment();
    return designFont(13, FontWeight::regular, !env.agencyDesign && env.skin.id == SkinID::soft);
}

double BannerView::textWidth(double width) const
{
    double available = width - 2 * kBannerCardPadding - kSymbolSize - kBannerSpacing;
    // The spacer of at least 8 with the row's spacing on both sides, then the button.
    if (m_button)
        available -= m_button->sizeHint().width() + 8 + 2 * kBannerSpacing;
    return qMax(1.0, available);
}

int BannerView::heightForWidth(int width) const
{
    const double textW = textWidth(width);
    const QFontMetricsF title(titleFont());
    const QRectF message = QFontMetricsF(messageFont())
                               .boundingRect(QRectF(0, 0, textW, 1e6), Qt::TextWordWrap | Qt::AlignLeft, m_message);
    double content = title.height() + kStackSpacing + message.height();
    if (m_button)
        content = qMax(content, double(m_button->sizeHint().height()));
    return qCeil(content + 2 * kBannerCardPadding);
}

QSize BannerView::sizeHint() const
{
    return QSize(420, heightForWidth(420));
}

void BannerView::resizeEvent(QResizeEvent*)
{
    if (!m_button)
        return;
    const QSize hint = m_button->sizeHint();
    m_button->setGeometry(width() - qRound(kBannerCardPadding) - hint.width(), qRound(kBannerCardPadding), hint.width(),
                          hint.height());
}

void BannerView::paintEvent(QPaintEvent*)
{
    const auto& env = environment();
    const QColor t = tint();
    QColor fill = t;
    fill.setAlphaF(static_cast<float>(t.alphaF() * 0.1));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBannerCard(painter, rect(), env, fill);

    const double top = kBannerCardPadding;
    const QFontMetricsF titleMetrics(titleFont());
    SymbolPainter::paint(painter, QRectF(kBannerCardPadding, top, kSymbolSize, titleMetrics.height()),
                         m_tone == Tone::info ? Symbol("shield") : Symbol("exclamationmark.triangle"), kSymbolSize, t);
    const double x = kBannerCardPadding + kSymbolSize + kBannerSpacing;
    const double textW = textWidth(width());
    painter.setFont(titleFont());
    painter.setPen(env.agencyDesign ? env.palette.ink : env.skin.ink);
    painter.drawText(QRectF(x, top, textW, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    painter.setFont(messageFont());
    painter.setPen(env.agencyDesign ? env.palette.muted : env.skin.secondary);
    painter.drawText(QRectF(x, top + titleMetrics.height() + kStackSpacing, textW, 1e6),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_message);
}

} // namespace wexora

#include "windows/SettingsPaneKit.h"

#include "design/ButtonStyle.h"
#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/DesignScope.h"
#include "design/ScopeFollower.h"

#include <QtCore/QtMath>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {
constexpr double kSettingsPaneLineFactor = 1.3;
constexpr int kSettingsPaneRowInsetH = 16;
constexpr int kSettingsPaneRowInsetV = 11;
} // namespace

SettingsPaneText::SettingsPaneText(const QString& text, double size, FontWeight weight, Tone tone, QWidget* parent)
    : DesignWidget(parent), m_text(text), m_size(size), m_weight(weight), m_tone(tone)
{
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SettingsPaneText::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void SettingsPaneText::setTone(Tone tone)
{
    if (m_tone == tone)
        return;
    m_tone = tone;
    update();
}

QColor SettingsPaneText::color() const
{
    const AgencyPalette& p = environment().palette;
    switch (m_tone) {
    case Tone::ink:
        return p.ink;
    case Tone::muted:
        return p.muted;
    case Tone::danger:
        break;
    }
    return p.danger;
}

QFont SettingsPaneText::font() const
{
    return designFont(m_size, m_weight);
}

QSize SettingsPaneText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(qCeil(metrics.horizontalAdvance(m_text)) + 1, qCeil(m_size * kSettingsPaneLineFactor));
}

QSize SettingsPaneText::minimumSizeHint() const
{
    // Long notes wrap instead of widening the window.
    return QSize(qCeil(m_size * 6), qCeil(m_size * kSettingsPaneLineFactor));
}

int SettingsPaneText::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, qMax(1, width), 100000), Qt::TextWordWrap | Qt::AlignLeft, m_text);
    return qMax(qCeil(m_size * kSettingsPaneLineFactor), qCeil(bounds.height()));
}

void SettingsPaneText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(color());
    painter.drawText(QRectF(rect()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

SettingsPaneSwitch::SettingsPaneSwitch(const QString& accessibleLabel, QWidget* parent) : QAbstractButton(parent)
{
    setAccessibleName(accessibleLabel);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] { emit changeRequested(!m_on); });
    new ScopeFollower(this, [this] { update(); });
}

void SettingsPaneSwitch::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    update();
}

void SettingsPaneSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AgencyPalette& p = DesignScope::environmentOf(this).palette;
    if (!isEnabled())
        painter.setOpacity(0.5);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(track, m_on ? p.primary : p.controlStroke);
    const double knob = height() - 4;
    const double x = m_on ? width() - 2 - knob : 2;
    painter.setBrush(m_on ? p.onPrimary : p.surface);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(x, 2, knob, knob));
}

SettingsDangerButton::SettingsDangerButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    new ScopeFollower(this, [this] {
        updateGeometry();
        update();
    });
}

QSize SettingsDangerButton::sizeHint() const
{
    const ButtonLook look = buttonLook(ButtonStyle::skinSecondary, DesignScope::environmentOf(this), true, false);
    const QFontMetricsF metrics(look.font);
    return QSize(qCeil(metrics.horizontalAdvance(text()) + 2 * look.paddingH),
                 qCeil(qMax(look.minHeight, metrics.height())));
}

void SettingsDangerButton::paintEvent(QPaintEvent*)
{
    const DesignEnvironment& environment = DesignScope::environmentOf(this);
    const ButtonLook look = buttonLook(ButtonStyle::skinSecondary, environment, isEnabled(), isDown());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look.opacity);
    QColor fill = look.fill;
    fill.setAlphaF(static_cast<float>(fill.alphaF() * look.fillOpacity));
    fillContinuous(painter, rect(), look.radius, fill);
    if (look.borderCentered)
        strokeCentered(painter, rect(), look.radius, look.border);
    else
        strokeInside(painter, rect(), look.radius, look.border);
    painter.setFont(look.font);
    painter.setPen(environment.palette.danger);
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

SettingsPaneRow::SettingsPaneRow(const QString& title, std::optional<QString> subtitle, QWidget* control,
                                 QWidget* parent)
    : QWidget(parent), m_control(control)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kSettingsPaneRowInsetH, kSettingsPaneRowInsetV, kSettingsPaneRowInsetH,
                            kSettingsPaneRowInsetV);
    row->setSpacing(16);
    auto* label = new QVBoxLayout;
    label->setSpacing(2);
    m_title = new SettingsPaneText(title, 14, FontWeight::regular, SettingsPaneText::Tone::ink, this);
    label->addWidget(m_title);
    if (subtitle) {
        m_subtitle = new SettingsPaneText(*subtitle, 12, FontWeight::regular, SettingsPaneText::Tone::muted, this);
        label->addWidget(m_subtitle);
    }
    row->addLayout(label, 1);
    if (control) {
        control->setParent(this);
        row->addWidget(control, 0, Qt::AlignVCenter);
    }
}

SettingsPaneCard::SettingsPaneCard(QWidget* parent) : DesignWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void SettingsPaneCard::addRow(QWidget* row)
{
    row->setParent(this);
    static_cast<QVBoxLayout*>(layout())->addWidget(row);
}

void SettingsPaneCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AgencyPalette& p = environment().palette;
    fillContinuous(painter, rect(), 14, p.surface);
    strokeInside(painter, rect(), 14, p.stroke);
}

} // namespace wexora

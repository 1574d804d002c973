#include "workspace/AgencyLabel.h"

#include "design/AgencyPalette.h"
#include "design/DesignFont.h"
#include "design/SymbolPainter.h"

#include <QtCore/QtMath>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace wexora {

QColor agencyLabelColor(const AgencyPalette& palette, AgencyLabel::Tone tone)
{
    switch (tone) {
    case AgencyLabel::Tone::ink:
        return palette.ink;
    case AgencyLabel::Tone::muted:
        return palette.muted;
    case AgencyLabel::Tone::soft:
        return palette.soft;
    case AgencyLabel::Tone::success:
        return palette.success;
    case AgencyLabel::Tone::danger:
        return palette.danger;
    }
    return palette.ink;
}

AgencyLabel::AgencyLabel(const QString& text, double size, FontWeight weight, Tone tone, QWidget* parent)
    : AgencyLabel(text, size, weight, tone, Setting{}, parent)
{}

AgencyLabel::AgencyLabel(const QString& text, double size, FontWeight weight, Tone tone, Setting setting,
                         QWidget* parent)
    : DesignWidget(parent), m_text(text), m_size(size), m_weight(weight), m_tone(tone), m_setting(setting)
{
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AgencyLabel::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    m_advance.reset();
    setAccessibleName(text);
    updateGeometry();
    if (m_wrapping)
        setMinimumHeight(heightForWidth(width()));
    update();
}

void AgencyLabel::setTone(Tone tone)
{
    if (m_tone == tone)
        return;
    m_tone = tone;
    update();
}

void AgencyLabel::setSymbol(std::optional<Symbol> symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void AgencyLabel::setWrapping(bool wrapping)
{
    m_wrapping = wrapping;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(wrapping);
    setSizePolicy(policy);
    updateGeometry();
}

void AgencyLabel::setLetterSpacing(double spacing)
{
    m_letterSpacing = spacing;
    m_advance.reset();
    updateGeometry();
}

QFont AgencyLabel::font() const
{
    QFont result = designFont(m_size, m_weight);
    if (m_letterSpacing != 0)
        result.setLetterSpacing(QFont::AbsoluteSpacing, m_letterSpacing);
    return result;
}

double AgencyLabel::symbolWidth() const
{
    return m_symbol ? m_size + m_setting.symbolGap : 0;
}

QSize AgencyLabel::sizeHint() const
{
    // Lines are set taller than the type size, so CJK text keeps its room.
    if (!m_advance)
        m_advance = QFontMetricsF(font()).horizontalAdvance(m_text);
    return QSize(qCeil(*m_advance + symbolWidth()) + 1, qCeil(m_size * m_setting.lineHeight));
}

QSize AgencyLabel::minimumSizeHint() const
{
    if (m_wrapping)
        return QSize(0, qCeil(m_size * m_setting.lineHeight));
    return m_setting.elides ? QSize(qCeil(symbolWidth() + m_size * 2), sizeHint().height()) : sizeHint();
}

int AgencyLabel::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, qMax(1.0, width - symbolWidth()), 100000),
                                               Qt::TextWordWrap | Qt::AlignLeft, m_text);
    return qMax(qCeil(m_size * m_setting.lineHeight), qCeil(bounds.height()));
}

void AgencyLabel::resizeEvent(QResizeEvent* event)
{
    DesignWidget::resizeEvent(event);
    // Layouts that do not ask for the height at a width still give a wrapped paragraph all of its lines.
    if (m_wrapping)
        setMinimumHeight(heightForWidth(width()));
}

void AgencyLabel::paintEvent(QPaintEvent*)
{
    const QColor color = agencyLabelColor(environment().palette, m_tone);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF area = rect();
    if (m_symbol) {
        SymbolPainter::paint(painter, QRectF(0, 0, m_size, qMin<double>(height(), m_size * m_setting.lineHeight)),
                             *m_symbol, m_size * m_setting.symbolScale, color);
        area.setLeft(symbolWidth());
    }
    painter.setFont(font());
    painter.setPen(color);
    if (m_wrapping) {
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
        return;
    }
    const QString shown = QFontMetricsF(font()).elidedText(m_text, Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace wexora

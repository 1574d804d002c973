#include "workspace/AgencyLabel.h"

#include "design/DesignFont.h"
#include "design/SymbolPainter.h"

#include <QtCore/QtMath>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace wexora {

AgencyLabel::AgencyLabel(const QString& text, double size, FontWeight weight, Tone tone, QWidget* parent)
    : DesignWidget(parent), m_text(text), m_size(size), m_weight(weight), m_tone(tone)
{
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AgencyLabel::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void AgencyLabel::setTone(Tone tone)
{
    m_tone = tone;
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
    return m_symbol ? m_size + 4 : 0;
}

QSize AgencyLabel::sizeHint() const
{
    // Lines are set 1.25 times the type size, so CJK text keeps its room.
    const QFontMetricsF metrics(font());
    return QSize(qCeil(metrics.horizontalAdvance(m_text) + symbolWidth()) + 1, qCeil(m_size * 1.25));
}

QSize AgencyLabel::minimumSizeHint() const
{
    return m_wrapping ? QSize(0, qCeil(m_size * 1.25)) : QSize(qCeil(symbolWidth() + m_size * 2), sizeHint().height());
}

int AgencyLabel::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, qMax(1.0, width - symbolWidth()), 100000),
                                               Qt::TextWordWrap | Qt::AlignLeft, m_text);
    return qMax(qCeil(m_size * 1.25), qCeil(bounds.height()));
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
    const auto& palette = environment().palette;
    const QColor color = m_tone == Tone::ink       ? palette.ink
                         : m_tone == Tone::muted   ? palette.muted
                         : m_tone == Tone::success ? palette.success
                                                   : palette.soft;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF area = rect();
    if (m_symbol) {
        SymbolPainter::paint(painter, QRectF(0, 0, m_size, qMin<double>(height(), m_size * 1.25)), *m_symbol,
                             m_size * 0.9, color);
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

#include "design/AgencySectionLabel.h"

#include "design/DesignFont.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace wexora {

AgencySectionLabel::AgencySectionLabel(const QString& text, QWidget* parent) : DesignWidget(parent), m_text(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont AgencySectionLabel::font()
{
    QFont font = designFont(11, FontWeight::semibold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return font;
}

QSize AgencySectionLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(qCeil(metrics.horizontalAdvance(m_text)) + 1, qCeil(metrics.height()));
}

void AgencySectionLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(environment().palette.soft);
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_text);
}

} // namespace wexora

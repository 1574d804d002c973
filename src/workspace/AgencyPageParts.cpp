#include "workspace/AgencyPageParts.h"

#include "design/AgencyGlyph.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

AgencyPageHeading::AgencyPageHeading(Symbol icon, const QString& title, const QString& intro, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(13);
    auto* glyphColumn = new QVBoxLayout;
    glyphColumn->setContentsMargins(0, 3, 0, 0);
    glyphColumn->addWidget(new AgencyGlyph(icon, 38, false, this));
    glyphColumn->addStretch(1);
    row->addLayout(glyphColumn);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    m_title = new AgencyLabel(title, 34, FontWeight::bold, AgencyLabel::Tone::ink, this);
    m_title->setLetterSpacing(-1.5);
    texts->addWidget(m_title);
    auto* sentence = new AgencyLabel(intro, 14, FontWeight::regular, AgencyLabel::Tone::muted, this);
    sentence->setWrapping(true);
    texts->addWidget(sentence);
    row->addLayout(texts, 1);
}

AgencyLabel* agencyPanelTitle(const QString& text, QWidget* parent)
{
    return new AgencyLabel(text, 17, FontWeight::semibold, AgencyLabel::Tone::ink, parent);
}

AgencyLabel* agencyFieldLabel(const QString& text, QWidget* parent)
{
    return new AgencyLabel(text, 12, FontWeight::semibold, AgencyLabel::Tone::muted, parent);
}

AgencyPageColumn agencyPageColumn(QWidget* body, int maxWidth)
{
    auto* outer = new QHBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(body);
    column->setMaximumWidth(maxWidth);
    outer->addWidget(column, 1);
    outer->addStretch(0);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(18);
    return {column, layout};
}

void AgencyPageCanvas::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), environment().palette.canvas);
}

void AgencySurfaceFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AgencyPalette& p = environment().palette;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    painter.fillPath(path, p.surface);
    painter.setPen(QPen(p.stroke, 1));
    painter.drawPath(path);
}

} // namespace wexora

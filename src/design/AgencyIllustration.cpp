#include "design/AgencyIllustration.h"

#include "design/DesignResources.h"

#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

namespace wexora {

namespace {
const QString kAsset = QStringLiteral(":/design/art/WexoraIllustration.svg");
} // namespace

AgencyIllustration::AgencyIllustration(double width, QWidget* parent) : DesignWidget(parent), m_width(width)
{
    ensureDesignResources();
    const QSizeF natural = QSvgRenderer(kAsset).viewBoxF().size();
    m_aspect = natural.width() > 0 ? natural.height() / natural.width() : 0;
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
}

QSize AgencyIllustration::sizeHint() const
{
    return QSize(qCeil(m_width), qCeil(m_width * m_aspect));
}

void AgencyIllustration::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer renderer(kAsset);
    renderer.render(&painter, QRectF(0, 0, m_width, m_width * m_aspect));
}

} // namespace wexora

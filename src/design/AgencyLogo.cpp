#include "design/AgencyLogo.h"

#include "design/ContinuousShape.h"
#include "design/DesignResources.h"

#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

namespace wexora {

AgencyLogo::AgencyLogo(double size, QWidget* parent) : DesignWidget(parent), m_size(size)
{
    ensureDesignResources();
    setFixedSize(sizeHint());
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

QSize AgencyLogo::sizeHint() const
{
    return QSize(qCeil(m_size), qCeil(m_size));
}

void AgencyLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, m_size, m_size);
    painter.setClipPath(continuousRoundedRect(frame, cornerRadius()));
    QSvgRenderer renderer(QStringLiteral(":/design/art/WexoraLogo.svg"));
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&painter, frame);
}

} // namespace wexora

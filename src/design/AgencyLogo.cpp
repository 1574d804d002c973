#include "design/AgencyLogo.h"

#include "design/ContinuousShape.h"
#include "design/DesignResources.h"

#include <QtCore/QHash>
#include <QtGui/QPaintDevice>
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

void AgencyLogo::paint(QPainter& painter, const QRectF& rect)
{
    ensureDesignResources();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixels = qCeil(rect.width() * ratio);
    // The artwork is parsed and drawn once per pixel size; repaints blit the result.
    static QHash<int, QImage> cache;
    auto found = cache.find(pixels);
    if (found == cache.end()) {
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter art(&image);
        art.setRenderHint(QPainter::Antialiasing);
        art.setClipPath(continuousRoundedRect(QRectF(0, 0, pixels, pixels), pixels * 9.0 / 34));
        QSvgRenderer renderer(QStringLiteral(":/design/art/WexoraLogo.svg"));
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        renderer.render(&art, QRectF(0, 0, pixels, pixels));
        art.end();
        found = cache.insert(pixels, image);
    }
    painter.drawImage(rect, *found);
}

void AgencyLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(0, 0, m_size, m_size));
}

} // namespace wexora

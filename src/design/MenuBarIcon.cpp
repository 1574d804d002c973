#include "design/MenuBarIcon.h"

#include "design/DesignResources.h"

#include <QtCore/QFile>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtSvg/QSvgRenderer>

namespace wexora {

QString MenuBarIcon::assetPath()
{
    ensureDesignResources();
    return QStringLiteral(":/design/art/Wexora18Template.svg");
}

QImage MenuBarIcon::image(bool dimmed, qreal devicePixelRatio)
{
    return imageFrom(assetPath(), dimmed, devicePixelRatio);
}

QImage MenuBarIcon::imageFrom(const QString& path, bool dimmed, qreal devicePixelRatio)
{
    ensureDesignResources();
    const int pixels = qMax(1, qRound(kSide * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    if (!QFile::exists(path))
        return image;
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(dimmed ? 0.5 : 1.0);
    renderer.render(&painter, QRectF(0, 0, kSide, kSide));
    return image;
}

QColor MenuBarIcon::trayColor(ColorScheme trayScheme)
{
    return trayScheme == ColorScheme::dark ? QColor(255, 255, 255) : QColor(0, 0, 0, 217);
}

QIcon MenuBarIcon::trayIcon(bool dimmed, ColorScheme trayScheme)
{
    QIcon icon;
    const QColor color = trayColor(trayScheme);
    // 16, 22 and 24 pixel trays, and their doubles.
    for (const int side : {16, 18, 22, 24, 32, 36, 44, 48}) {
        QImage tinted = imageFrom(assetPath(), dimmed, side / double(kSide));
        tinted.setDevicePixelRatio(1.0);
        QPainter painter(&tinted);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), color);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(tinted));
    }
    return icon;
}

} // namespace wexora

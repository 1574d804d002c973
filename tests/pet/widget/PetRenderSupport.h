#pragma once

#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

namespace wexora {

inline QString renderPath(const QString& name)
{
    const QString dir = QStringLiteral(WEXORA_PET_RENDER_DIR);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

// A widget drawn over a plain backdrop, as it would look over a window.
inline QImage renderOver(QWidget& widget, const QColor& backdrop)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(backdrop);
    QPainter painter(&image);
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Pixels more opaque than `alpha` (0 counts every drawn pixel).
inline int opaquePixels(const QImage& image, const QRect& area, int alpha = 0)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qAlpha(image.pixel(x, y)) > alpha;
    return count;
}

} // namespace wexora

#include "windows/ReportImage.h"

#include "design/AgencyPalette.h"
#include "platform/FileIo.h"
#include "windows/ReportCard.h"
#include "windows/ReportFigures.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtGui/QPainter>

#include <cmath>
#include <cstring>

namespace wexora::report {

QImage renderImage(const StatsStore::Day& day, bool anonymized, const AgencyPalette& palette)
{
    const double cardHeight = ReportCard::height(kImageContentWidth, day, anonymized);
    const QSizeF logical(kImageContentWidth + kImageMargin * 2, std::ceil(cardHeight) + kImageMargin * 2);
    const QSize pixels(qRound(logical.width() * kImageScale), qRound(logical.height() * kImageScale));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(kImageScale);
    image.fill(palette.canvas);
    QPainter painter(&image);
    ReportCard::paint(painter, QRectF(kImageMargin, kImageMargin, kImageContentWidth, cardHeight), day, anonymized,
                      palette);
    painter.end();
    return image;
}

std::optional<QByteArray> encodePng(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QString writeImage(const QByteArray& png, const QString& path)
{
    // The user's own picture, readable as any document they save.
    const auto written = files::replaceFile(path, png, 0644);
    if (written)
        return kSavedPrefix + QFileInfo(path).fileName();
    return kFailedPrefix + QString::fromLocal8Bit(std::strerror(written.error().error.value()));
}

} // namespace wexora::report

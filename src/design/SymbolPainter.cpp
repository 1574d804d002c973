#include "design/SymbolPainter.h"

#include <QtCore/QHash>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <mutex>

namespace wexora {

namespace {

struct Key {
    std::string_view name;
    int pixels;
    QRgb rgba;
    bool operator==(const Key&) const = default;
};

size_t qHash(const Key& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, QByteArrayView(key.name.data(), static_cast<qsizetype>(key.name.size())), key.pixels,
                      key.rgba);
}

// Bounded: the kit uses a few dozen symbols at a handful of sizes and colours.
constexpr qsizetype kCacheLimit = 512;

} // namespace

QImage SymbolPainter::image(Symbol symbol, double size, const QColor& color, qreal devicePixelRatio)
{
    static std::mutex mutex;
    static QHash<Key, QImage> cache;
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    const Key key{symbol.name(), pixels, color.rgba()};
    {
        const std::lock_guard lock(mutex);
        if (const auto found = cache.constFind(key); found != cache.constEnd())
            return *found;
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer renderer(symbol.resourcePath());
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    const std::lock_guard lock(mutex);
    if (cache.size() >= kCacheLimit)
        cache.clear();
    cache.insert(key, image);
    return image;
}

void SymbolPainter::paint(QPainter& painter, const QRectF& rect, Symbol symbol, double size, const QColor& color)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage tinted = image(symbol, size, color, ratio);
    const QRectF target(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    painter.drawImage(target, tinted);
}

} // namespace wexora

#include "design/DropShadow.h"

#include <QtCore/QHash>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <mutex>

#include <cmath>
#include <vector>

namespace wexora {

namespace {

// One box blur pass along rows (step 1) or columns (step = bytes per line) of an 8-bit alpha buffer.
void boxBlurLine(const uchar* in, uchar* out, int count, qsizetype step, int half)
{
    const double scale = 1.0 / (2 * half + 1);
    int sum = 0;
    for (int i = 0; i <= half && i < count; ++i)
        sum += in[i * step];
    for (int i = 0; i < count; ++i) {
        out[i * step] = static_cast<uchar>(sum * scale + 0.5);
        const int add = i + half + 1;
        const int drop = i - half;
        sum += (add < count ? in[add * step] : 0) - (drop >= 0 ? in[drop * step] : 0);
    }
}

void blur(QImage& alpha, double sigma)
{
    if (sigma <= 0.3)
        return;
    // Three box passes of this width approximate a Gaussian of the given sigma.
    const int half = qMax(1, qRound((std::sqrt(12.0 * sigma * sigma / 3 + 1) - 1) / 2));
    const int w = alpha.width();
    const int h = alpha.height();
    const qsizetype stride = alpha.bytesPerLine();
    std::vector<uchar> scratch(static_cast<size_t>(stride) * h);
    for (int pass = 0; pass < 3; ++pass) {
        uchar* data = alpha.bits();
        for (int y = 0; y < h; ++y)
            boxBlurLine(data + y * stride, scratch.data() + y * stride, w, 1, half);
        for (int x = 0; x < w; ++x)
            boxBlurLine(scratch.data() + x, data + x, h, stride, half);
    }
}

// The blurred silhouette of a shape (placed at its bounds' top-left less the margin), tinted. Repaints draw
// the same few shapes again and again, so results are kept by the shape's outline relative to its bounds.
QImage blurredShadow(const QPainterPath& shape, const QColor& color, double radius, int margin)
{
    const QRectF bounds = shape.boundingRect();
    size_t key = qHashMulti(0, color.rgba(), radius, margin, bounds.width(), bounds.height());
    for (int i = 0; i < shape.elementCount(); ++i) {
        const auto element = shape.elementAt(i);
        key = qHashMulti(key, element.x - bounds.left(), element.y - bounds.top(), int(element.type));
    }
    static std::mutex mutex;
    static QHash<size_t, QImage> cache;
    {
        const std::lock_guard lock(mutex);
        if (const auto found = cache.constFind(key); found != cache.constEnd())
            return *found;
    }
    const double sigma = radius / 2;
    QImage alpha(qCeil(bounds.width()) + 2 * margin, qCeil(bounds.height()) + 2 * margin, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter mask(&alpha);
        mask.setRenderHint(QPainter::Antialiasing);
        mask.translate(margin - bounds.left(), margin - bounds.top());
        mask.fillPath(shape, Qt::black);
    }
    blur(alpha, sigma);
    QImage tinted(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(color);
    {
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        tint.drawImage(0, 0, alpha);
    }
    const std::lock_guard lock(mutex);
    // Bounded: a surface shows a handful of shadowed shapes at a time.
    if (cache.size() >= 64)
        cache.clear();
    cache.insert(key, tinted);
    return tinted;
}

} // namespace

void paintDropShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius, double y)
{
    if (color.alpha() == 0 || shape.isEmpty())
        return;
    const int margin = qCeil(radius * 1.5) + 1;
    const QRectF bounds = shape.boundingRect();
    painter.drawImage(QPointF(bounds.left() - margin, bounds.top() - margin + y),
                      blurredShadow(shape, color, radius, margin));
}

} // namespace wexora

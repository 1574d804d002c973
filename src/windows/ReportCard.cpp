#include "windows/ReportCard.h"

#include "design/AgencyPalette.h"
#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/DesignResources.h"
#include "design/SkinCopy.h"
#include "windows/ReportFigures.h"

#include <QtCore/QHash>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <cmath>

namespace wexora {

namespace {

constexpr double kReportRadius = 14;
constexpr double kReportLogoSize = 72;
constexpr double kReportHeroPadding = 18;
constexpr double kReportTilePadding = 12;
constexpr double kReportBadgePadding = 16;
constexpr double kReportColumnGap = 8;
constexpr double kReportRowGap = 10;
// The tile value shrinks to this share of its size before it is cut.
constexpr double kReportMinimumScale = 0.6;

double reportLineHeight(double size, FontWeight weight)
{
    return std::ceil(QFontMetricsF(designFont(size, weight)).height());
}

double reportHeaderHeight()
{
    return std::max(reportLineHeight(24, FontWeight::semibold), reportLineHeight(13, FontWeight::regular));
}

double reportHeroHeight()
{
    const double stack = reportLineHeight(64, FontWeight::semibold) + 4 + reportLineHeight(14, FontWeight::regular);
    return kReportHeroPadding * 2 + std::max(kReportLogoSize, stack);
}

double reportTileHeight(const ReportTile& tile)
{
    double height = reportLineHeight(12, FontWeight::regular) + 3 + reportLineHeight(20, FontWeight::bold);
    if (!tile.caption.isEmpty())
        height += 3 + reportLineHeight(12, FontWeight::regular);
    return kReportTilePadding * 2 + height;
}

double reportBadgeHeight()
{
    return kReportBadgePadding * 2 + reportLineHeight(12, FontWeight::regular) + 4 +
           reportLineHeight(24, FontWeight::semibold) + 4 + reportLineHeight(13, FontWeight::regular);
}

double reportGridHeight(const QList<ReportTile>& tiles)
{
    double height = 0;
    for (qsizetype row = 0; row * 2 < tiles.size(); ++row) {
        double rowHeight = reportTileHeight(tiles[row * 2]);
        if (row * 2 + 1 < tiles.size())
            rowHeight = std::max(rowHeight, reportTileHeight(tiles[row * 2 + 1]));
        height += (row > 0 ? kReportRowGap : 0) + rowHeight;
    }
    return height;
}

void reportText(QPainter& painter, const QRectF& rect, const QString& text, double size, FontWeight weight,
                const QColor& color, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    painter.setFont(designFont(size, weight));
    painter.setPen(color);
    const QString shown = QFontMetricsF(painter.font()).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, alignment | Qt::TextSingleLine, shown);
}

// One line that shrinks (down to 60 % of its size) to fit before it is cut.
void reportShrinkingText(QPainter& painter, const QRectF& rect, const QString& text, double size, FontWeight weight,
                         const QColor& color)
{
    const double natural = QFontMetricsF(designFont(size, weight)).horizontalAdvance(text);
    double fitted = size;
    if (natural > rect.width() && natural > 0)
        fitted = std::max(size * kReportMinimumScale, std::floor(size * rect.width() / natural));
    reportText(painter, rect, text, fitted, weight, color);
}

void reportCardFrame(QPainter& painter, const QRectF& rect, const std::optional<QColor>& fill,
                     const AgencyPalette& palette)
{
    if (fill)
        fillContinuous(painter, rect, kReportRadius, *fill);
    strokeCentered(painter, rect.adjusted(0.5, 0.5, -0.5, -0.5), kReportRadius, palette.stroke);
}

void reportLogo(QPainter& painter, const QRectF& rect)
{
    ensureDesignResources();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixels = static_cast<int>(std::ceil(rect.width() * ratio));
    // Parsed and drawn once per pixel size, as the kit's logo does.
    static QHash<int, QImage> cache;
    auto found = cache.find(pixels);
    if (found == cache.end()) {
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter art(&image);
        art.setRenderHint(QPainter::Antialiasing);
        art.setClipPath(continuousRoundedRect(QRectF(0, 0, pixels, pixels), pixels * 9.0 / 34));
        QSvgRenderer renderer(QStringLiteral(":/design/art/WexoraLogo.svg"));
        renderer.render(&art, QRectF(0, 0, pixels, pixels));
        art.end();
        found = cache.insert(pixels, image);
    }
    painter.drawImage(rect, *found);
}

void reportTile(QPainter& painter, const QRectF& rect, const ReportTile& tile, const AgencyPalette& palette)
{
    reportCardFrame(painter, rect, std::nullopt, palette);
    const QRectF inner = rect.adjusted(kReportTilePadding, kReportTilePadding, -kReportTilePadding, 0);
    double y = inner.top();
    const double titleHeight = reportLineHeight(12, FontWeight::regular);
    reportText(painter, QRectF(inner.left(), y, inner.width(), titleHeight), tile.title, 12, FontWeight::regular,
               palette.muted);
    y += titleHeight + 3;
    const double valueHeight = reportLineHeight(20, FontWeight::bold);
    reportShrinkingText(painter, QRectF(inner.left(), y, inner.width(), valueHeight), tile.value, 20, FontWeight::bold,
                        palette.ink);
    y += valueHeight + 3;
    if (!tile.caption.isEmpty())
        reportText(painter, QRectF(inner.left(), y, inner.width(), titleHeight), tile.caption, 12, FontWeight::regular,
                   palette.success);
}

} // namespace

ReportCard::ReportCard(QWidget* parent) : DesignWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ReportCard::setDay(const StatsStore::Day& day)
{
    if (m_day == day)
        return;
    m_day = day;
    updateGeometry();
    update();
}

void ReportCard::setAnonymized(bool anonymized)
{
    if (m_anonymized == anonymized)
        return;
    m_anonymized = anonymized;
    update();
}

double ReportCard::height(double width, const StatsStore::Day& day, bool anonymized)
{
    Q_UNUSED(width)
    return reportHeaderHeight() + kSpacing + reportHeroHeight() + kSpacing +
           reportGridHeight(report::statTiles(day, anonymized)) + kSpacing + reportBadgeHeight();
}

void ReportCard::paint(QPainter& painter, const QRectF& rect, const StatsStore::Day& day, bool anonymized,
                       const AgencyPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const SkinCopy& copy = SkinCopy::agency();
    const double left = rect.left();
    const double width = rect.width();
    double y = rect.top();

    const double header = reportHeaderHeight();
    const double dateWidth = QFontMetricsF(designFont(13)).horizontalAdvance(day.day) + 2;
    reportText(painter, QRectF(left, y, width - dateWidth - 8, header), copy.reportTitle, 24, FontWeight::semibold,
               palette.ink);
    reportText(painter, QRectF(left + width - dateWidth, y, dateWidth, header), day.day, 13, FontWeight::regular,
               palette.muted, Qt::AlignRight | Qt::AlignVCenter);
    y += header + kSpacing;

    const qint64 total = report::totalThorns(day);
    const QRectF hero(left, y, width, reportHeroHeight());
    reportCardFrame(painter, hero, std::nullopt, palette);
    const double heroInnerTop = hero.top() + kReportHeroPadding;
    const double heroInner = hero.height() - kReportHeroPadding * 2;
    reportLogo(painter, QRectF(left + kReportHeroPadding, heroInnerTop + (heroInner - kReportLogoSize) / 2,
                               kReportLogoSize, kReportLogoSize));
    const double textLeft = left + kReportHeroPadding + kReportLogoSize + 16;
    const double textWidth = hero.right() - kReportHeroPadding - textLeft;
    const double bigHeight = reportLineHeight(64, FontWeight::semibold);
    const double lineHeight = reportLineHeight(14, FontWeight::regular);
    const double stackTop = heroInnerTop + (heroInner - (bigHeight + 4 + lineHeight)) / 2;
    reportText(painter, QRectF(textLeft, stackTop, textWidth, bigHeight), QString::number(total), 64,
               FontWeight::semibold, palette.ink);
    reportText(painter, QRectF(textLeft, stackTop + bigHeight + 4, textWidth, lineHeight), report::heroLine(total), 14,
               FontWeight::regular, palette.muted);
    y = hero.bottom() + kSpacing;

    const QList<ReportTile> tiles = report::statTiles(day, anonymized);
    const double columnWidth = std::max(10.0, (width - kReportColumnGap) / 2);
    for (qsizetype row = 0; row * 2 < tiles.size(); ++row) {
        double rowHeight = reportTileHeight(tiles[row * 2]);
        if (row * 2 + 1 < tiles.size())
            rowHeight = std::max(rowHeight, reportTileHeight(tiles[row * 2 + 1]));
        for (qsizetype column = 0; column < 2 && row * 2 + column < tiles.size(); ++column) {
            const QRectF cell(left + column * (columnWidth + kReportColumnGap), y, columnWidth, rowHeight);
            reportTile(painter, cell, tiles[row * 2 + column], palette);
        }
        y += rowHeight + kReportRowGap;
    }
    y += kSpacing - kReportRowGap;

    const QRectF badge(left, y, width, reportBadgeHeight());
    reportCardFrame(painter, badge, palette.surface, palette);
    const QRectF inner = badge.adjusted(kReportBadgePadding, kReportBadgePadding, -kReportBadgePadding, 0);
    double line = inner.top();
    const double small = reportLineHeight(12, FontWeight::regular);
    reportText(painter, QRectF(inner.left(), line, inner.width(), small), report::kBadgeHeading, 12,
               FontWeight::regular, palette.ink);
    line += small + 4;
    const double big = reportLineHeight(24, FontWeight::semibold);
    reportText(painter, QRectF(inner.left(), line, inner.width(), big), copy.reportBadge, 24, FontWeight::semibold,
               palette.ink);
    line += big + 4;
    reportText(painter, QRectF(inner.left(), line, inner.width(), reportLineHeight(13, FontWeight::regular)),
               copy.reportBadgeSub, 13, FontWeight::regular, palette.muted);
    painter.restore();
}

QSize ReportCard::sizeHint() const
{
    return {560, heightForWidth(560)};
}

QSize ReportCard::minimumSizeHint() const
{
    return {200, heightForWidth(200)};
}

int ReportCard::heightForWidth(int width) const
{
    return static_cast<int>(std::ceil(height(width, m_day, m_anonymized)));
}

void ReportCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_day, m_anonymized, environment().palette);
}

} // namespace wexora

#include "pet/WexoraPetBustView.h"

#include "pet/WexoraPetAnimationCatalog.h"

#include <QtGui/QAccessible>
#include <QtGui/QAccessibleActionInterface>
#include <QtGui/QBitmap>
#include <QtGui/QPainter>
#include <QtWidgets/QAccessibleWidget>

#include <algorithm>
#include <cmath>

namespace wexora {

void paintPetSpriteFrame(QPainter& painter, QPointF topLeft, double size, WexoraPetPose pose, int frameIndex,
                         const WexoraPetAnimationCatalog& catalog)
{
    const auto* state = catalog.state(pose);
    const auto& manifest = catalog.manifest();
    const QImage& sheet = catalog.spriteSheet();
    if (!state || !manifest || sheet.isNull() || manifest->columns <= 0 || manifest->rows <= 0 || size <= 0)
        return;
    const int frame = std::clamp(frameIndex, 0, std::max(state->frames - 1, 0));
    // One cell of the sheet as the sheet is laid out: its width over the columns, its height over the rows.
    const double cellWidth = double(sheet.width()) / manifest->columns;
    const double cellHeight = double(sheet.height()) / manifest->rows;
    const QRectF source(frame * cellWidth, state->row * cellHeight, cellWidth, cellHeight);
    if (!QRectF(sheet.rect()).contains(source))
        return; // a manifest that does not fit its sheet draws nothing rather than garbage
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRectF target(topLeft, QSizeF(size, size));
    painter.setClipRect(target, Qt::IntersectClip);
    painter.drawImage(target, sheet, source);
    painter.restore();
}

void paintPetBust(QPainter& painter, QPointF topLeft, double size, WexoraPetPose pose, double elapsedSeconds,
                  bool reduceMotion, const WexoraPetAnimationCatalog& catalog)
{
    paintPetSpriteFrame(painter, topLeft, size, pose, catalog.frameIndex(pose, elapsedSeconds, reduceMotion), catalog);
}

double TimelineArtwork::eased() const
{
    const double since = std::max(transitionStartedAt.msecsTo(time) / 1000.0, 0.0);
    const double duration = reduceMotion ? kReducedFadeSeconds : kFadeSeconds;
    const double p = std::clamp(since / duration, 0.0, 1.0);
    return (3 - 2 * p) * p * p;
}

std::optional<double> TimelineArtwork::msUntilChange(const WexoraPetAnimationCatalog& catalog) const
{
    if (previousPose && eased() < 1.0)
        return 0.0;
    const auto* state = catalog.state(pose);
    if (!state || reduceMotion)
        return std::nullopt;
    const double elapsed = std::max(poseStartedAt.msecsTo(time) / 1000.0, 0.0);
    return petMsUntilNextFrame(*state, elapsed);
}

QList<TimelineArtwork::Layer> TimelineArtwork::layers(const WexoraPetAnimationCatalog& catalog) const
{
    const double elapsed = std::max(poseStartedAt.msecsTo(time) / 1000.0, 0.0);
    const Layer current{pose, catalog.frameIndex(pose, elapsed, reduceMotion), 1.0};
    const double e = eased();
    if (!previousPose || e >= 1.0)
        return {current};
    // The outgoing pose stands on its first frame, whatever the setting.
    return {Layer{*previousPose, catalog.frameIndex(*previousPose, 0, true), 1.0 - e}, Layer{pose, current.frame, e}};
}

void TimelineArtwork::paint(QPainter& painter, QPointF topLeft, double size, const QList<Layer>& layers,
                            const WexoraPetAnimationCatalog& catalog)
{
    for (const Layer& layer : layers) {
        painter.save();
        painter.setOpacity(painter.opacity() * layer.opacity);
        paintPetSpriteFrame(painter, topLeft, size, layer.pose, layer.frame, catalog);
        painter.restore();
    }
}

WexoraPetArtworkView::WexoraPetArtworkView(Source source, std::function<QDateTime()> now, double size,
                                           const WexoraPetAnimationCatalog* catalog, QWidget* parent)
    : QWidget(parent),
      m_source(std::move(source)),
      m_now(std::move(now)),
      m_size(size),
      m_catalog(catalog ? *catalog : WexoraPetAnimationCatalog::shared())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(int(size), int(size));
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WexoraPetArtworkView::tick);
}

namespace {

// The floating pet as assistive technology sees it: one button (children ignored) whose press is a tap.
class PetArtworkAccessible final : public QAccessibleWidget {
public:
    explicit PetArtworkAccessible(WexoraPetArtworkView* view) : QAccessibleWidget(view, QAccessible::Button) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }
    void doAction(const QString& actionName) override
    {
        const auto* view = static_cast<const WexoraPetArtworkView*>(widget());
        if (actionName == QAccessibleActionInterface::pressAction() && view->accessiblePress())
            view->accessiblePress()();
    }
};

QAccessibleInterface* petArtworkAccessibleFactory(const QString&, QObject* object)
{
    auto* view = qobject_cast<WexoraPetArtworkView*>(object);
    if (!view || !view->accessiblePress())
        return nullptr;
    return new PetArtworkAccessible(view);
}

} // namespace

void WexoraPetArtworkView::setAccessiblePress(std::function<void()> press)
{
    static const bool installed = [] {
        QAccessible::installFactory(petArtworkAccessibleFactory);
        return true;
    }();
    (void)installed;
    m_accessiblePress = std::move(press);
}

bool WexoraPetArtworkView::tick()
{
    const TimelineArtwork art = m_source(m_now());
    const QList<TimelineArtwork::Layer> layers = art.layers(m_catalog);
    if (isVisible()) {
        // The next tick when the picture is due to change; a second at most, so a clock set back is caught up.
        const std::optional<double> wait = art.msUntilChange(m_catalog);
        m_timer.start(std::clamp(int(std::ceil(wait.value_or(1000.0))), kTickMs, 1000));
    }
    if (layers == m_layers)
        return false;
    m_layers = layers;
    m_drawnRegion.reset();
    update();
    emit layersChanged();
    return true;
}

const QRegion& WexoraPetArtworkView::drawnRegion() const
{
    if (m_drawnRegion)
        return *m_drawnRegion;
    // A still frame's outline is the same every time it comes round: kept per pose and frame, so a looping
    // pose draws its masks once. Cross-fades mix two frames and are worked out each time.
    const bool still = m_layers.size() == 1 && m_layers.first().opacity >= 1.0;
    const int key = still ? int(m_layers.first().pose) * 1024 + m_layers.first().frame : -1;
    if (still) {
        const auto known = m_stillRegions.constFind(key);
        if (known != m_stillRegions.constEnd()) {
            m_drawnRegion = *known;
            return *m_drawnRegion;
        }
    }
    const int side = int(m_size);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    TimelineArtwork::paint(painter, {0, 0}, m_size, m_layers, m_catalog);
    painter.end();
    m_drawnRegion = QRegion(QBitmap::fromImage(image.createAlphaMask()));
    if (still)
        m_stillRegions.insert(key, *m_drawnRegion);
    return *m_drawnRegion;
}

const QImage& WexoraPetArtworkView::frameImage(WexoraPetPose pose, int frame, qreal devicePixelRatio) const
{
    // A looping pose keeps its few frames; a long session through every pose does not grow without end.
    if (m_frameImagesRatio != devicePixelRatio || m_frameImages.size() >= kFrameImagesKept) {
        m_frameImages.clear();
        m_frameImagesRatio = devicePixelRatio;
    }
    const int key = int(pose) * 1024 + frame;
    const auto known = m_frameImages.constFind(key);
    if (known != m_frameImages.constEnd())
        return *known;
    // Drawn by the same routine as on screen, at the screen's pixels, so the copy shows the very same pixels.
    const int side = int(std::ceil(m_size * devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintPetSpriteFrame(painter, {0, 0}, m_size, pose, frame, m_catalog);
    painter.end();
    return *m_frameImages.insert(key, std::move(image));
}

void WexoraPetArtworkView::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    for (const TimelineArtwork::Layer& layer : m_layers) {
        painter.setOpacity(layer.opacity);
        painter.drawImage(QPointF(0, 0), frameImage(layer.pose, layer.frame, ratio));
    }
}

void WexoraPetArtworkView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    tick();
}

void WexoraPetArtworkView::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

WexoraPixelPetFigure::WexoraPixelPetFigure(WexoraPetPose pose, double size, QWidget* parent)
    : QWidget(parent), m_pose(pose), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

void WexoraPixelPetFigure::setPose(WexoraPetPose pose)
{
    if (m_pose == pose)
        return;
    m_pose = pose;
    update();
}

QSize WexoraPixelPetFigure::sizeHint() const
{
    return {int(m_size), int(m_size)};
}

void WexoraPixelPetFigure::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPetBust(painter, {0, 0}, m_size, m_pose, 0, true, WexoraPetAnimationCatalog::shared());
}

} // namespace wexora

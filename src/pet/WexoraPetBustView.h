#pragma once

#include "pet/WexoraPetPose.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <optional>

class QPainter;

namespace wexora {

class WexoraPetAnimationCatalog;

// Draws one cell of the sprite sheet into a size × size square, nearest-pixel, clipped to the square. Draws
// nothing without a sheet or a state for the pose.
void paintPetSpriteFrame(QPainter& painter, QPointF topLeft, double size, WexoraPetPose pose, int frameIndex,
                         const WexoraPetAnimationCatalog& catalog);

// The pose at an elapsed time (frame 0 with reduced motion).
void paintPetBust(QPainter& painter, QPointF topLeft, double size, WexoraPetPose pose, double elapsedSeconds,
                  bool reduceMotion, const WexoraPetAnimationCatalog& catalog);

// The artwork at one moment: the current pose fading in over the previous one, which stands still on its
// first frame. Two moments that give the same layers look the same, so nothing needs repainting.
struct TimelineArtwork {
    static constexpr double kFadeSeconds = 0.28;
    static constexpr double kReducedFadeSeconds = 0.15;

    WexoraPetPose pose = WexoraPetPose::idle;
    std::optional<WexoraPetPose> previousPose;
    QDateTime poseStartedAt;
    QDateTime transitionStartedAt;
    QDateTime time;
    bool reduceMotion = false;

    struct Layer {
        WexoraPetPose pose;
        int frame;
        double opacity;
        bool operator==(const Layer&) const = default;
    };
    // Bottom first.
    QList<Layer> layers(const WexoraPetAnimationCatalog& catalog) const;
    // The eased progress of the fade, 0 to 1.
    double eased() const;
    // Milliseconds until the layers change by time alone: 0 while fading, none when they never will.
    std::optional<double> msUntilChange(const WexoraPetAnimationCatalog& catalog) const;
    static void paint(QPainter& painter, QPointF topLeft, double size, const QList<Layer>& layers,
                      const WexoraPetAnimationCatalog& catalog);
};

// The animated pet at a fixed size. Its inputs are set by the owner; a tick works out the layers and repaints
// only when they differ from the ones on screen. Ticks come every 1/30 s while fading, else when the next frame
// is due (at most every 1/30 s, at least once a second). While hidden it neither ticks nor paints.
class WexoraPetArtworkView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 33;
    static constexpr int kFrameImagesKept = 24;
    using Source = std::function<TimelineArtwork(const QDateTime& now)>;

    WexoraPetArtworkView(Source source, std::function<QDateTime()> now, double size,
                         const WexoraPetAnimationCatalog* catalog = nullptr, QWidget* parent = nullptr);

    // One step of the timeline: repaints when the layers changed. Answers whether it did.
    bool tick();
    const QList<TimelineArtwork::Layer>& shownLayers() const { return m_layers; }
    int paintCount() const { return m_paints; }
    const QTimer& timer() const { return m_timer; }
    // The pixels the shown layers cover, in the view's coordinates (worked out once per change of layers).
    const QRegion& drawnRegion() const;
    // What a screen reader's press does: set, the view is one button-like accessible element whose default
    // action runs it; unset, an image.
    void setAccessiblePress(std::function<void()> press);
    const std::function<void()>& accessiblePress() const { return m_accessiblePress; }
    // One frame as the view draws it: the cell scaled to the view's size once, then copied at each paint
    // (scaling the sheet at every paint handed the work to a thread pool and woke its threads).
    const QImage& frameImage(WexoraPetPose pose, int frame, qreal devicePixelRatio) const;

signals:
    void layersChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Source m_source;
    std::function<QDateTime()> m_now;
    double m_size;
    const WexoraPetAnimationCatalog& m_catalog;
    QList<TimelineArtwork::Layer> m_layers;
    mutable std::optional<QRegion> m_drawnRegion;
    mutable QHash<int, QRegion> m_stillRegions;
    mutable QHash<int, QImage> m_frameImages;
    mutable qreal m_frameImagesRatio = 0;
    QTimer m_timer;
    int m_paints = 0;
    std::function<void()> m_accessiblePress;
};

// A still figure of the pet: the pose's first frame at a size.
class WexoraPixelPetFigure : public QWidget {
    Q_OBJECT
public:
    explicit WexoraPixelPetFigure(WexoraPetPose pose = WexoraPetPose::idle, double size = 64,
                                  QWidget* parent = nullptr);
    WexoraPetPose pose() const { return m_pose; }
    void setPose(WexoraPetPose pose);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WexoraPetPose m_pose;
    double m_size;
};

} // namespace wexora

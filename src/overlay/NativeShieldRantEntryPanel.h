#pragma once

#include "design/Skin.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QRegion>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace wexora {

class NativeShieldModel;

// The "回击" button: a capsule that opens the counter-reply panel for the chat below it.
class NativeShieldRantEntryView : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kWidth = 76;
    static constexpr double kHeight = 28;

    NativeShieldRantEntryView(Skin skin, bool isNeon, std::function<void()> action, QWidget* parent = nullptr);

    void setContent(Skin skin, bool isNeon, std::function<void()> action);
    const Skin& skin() const { return m_skin; }
    bool isNeon() const { return m_isNeon; }

    QColor labelColor() const;
    QColor capsuleColor() const;
    QColor outlineColor() const;
    QFont labelFont() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Skin m_skin;
    bool m_isNeon = false;
    std::function<void()> m_action;
};

// The panel that floats the rant entry over a chat client: borderless, never focused, clear, without a
// shadow, and it takes clicks. Over WeCom and DingTalk it rides above the shield panel; over the Feishu
// client the coordinator keeps one above the composer.
class NativeShieldRantEntryPanel : public QWidget {
    Q_OBJECT
public:
    static std::unique_ptr<NativeShieldRantEntryPanel> make(NativeShieldModel& model);

    // Takes the model's current skin and moves the panel to `frame` (screen coordinates, origin bottom
    // left); an unchanged frame leaves the window alone.
    void update(const NativeShieldModel& model, const QRectF& frame);

    NativeShieldRantEntryView* host() const { return m_host; }
    // The frame last given, screen coordinates with the origin at the bottom left; none before the first.
    const std::optional<QRectF>& frame() const { return m_frame; }
    // Left out of screen capture and sharing where the desktop can do that; X11 has no such attribute, so
    // on Linux this is only recorded.
    bool excludedFromCapture() const { return true; }
    // The pixels the entry paints (its capsule), for desktops that show a window without blending it.
    QRegion shownRegion() const;

private:
    explicit NativeShieldRantEntryPanel(NativeShieldModel& model);

    NativeShieldRantEntryView* m_host = nullptr;
    std::optional<QRectF> m_frame;
};

// Where the entry stands inside a shield panel of the given size, in the panel's own top-left coordinates:
// 10 points in from the top-right corner, stepping left of (or below) the compact pet tile when it would
// touch it, and kept above the bottom band of 120 points where it can be.
QRectF rantEntryFrame(const std::optional<QRectF>& petTile, double width, double height);

} // namespace wexora

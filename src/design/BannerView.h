#pragma once

#include "design/DesignWidget.h"

#include <functional>

namespace wexora {

class StyledButton;

// A banner: the tone's symbol, a title over a wrapped message, and a skinned secondary button only when both
// an action title and an action are given; framed by the banner card tinted with the tone.
class BannerView : public DesignWidget {
    Q_OBJECT
public:
    enum class Tone { warning, danger, info };

    BannerView(const QString& title, const QString& message, Tone tone, const QString& actionTitle = {},
               std::function<void()> action = nullptr, QWidget* parent = nullptr);

    QColor tint() const;
    StyledButton* actionButton() const { return m_button; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont titleFont() const;
    QFont messageFont() const;
    double textWidth(double width) const;

    QString m_title;
    QString m_message;
    Tone m_tone;
    StyledButton* m_button = nullptr;
};

} // namespace wexora

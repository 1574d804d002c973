#pragma once

#include "design/DesignWidget.h"

#include <functional>

namespace wexora {

class StyledButton;

// An inline notice: the tone's symbol, the text (wrapped, never cut), and a ghost-style action button only
// when both a title and an action are given. `warning` and `info` look the same.
class AgencyNotice : public DesignWidget {
    Q_OBJECT
public:
    enum class Tone { warning, danger, info };

    AgencyNotice(const QString& text, Tone tone, const QString& actionTitle = {},
                 std::function<void()> action = nullptr, QWidget* parent = nullptr);

    StyledButton* actionButton() const { return m_button; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF textRect(double width) const;

    QString m_text;
    Tone m_tone;
    StyledButton* m_button = nullptr;
};

} // namespace wexora

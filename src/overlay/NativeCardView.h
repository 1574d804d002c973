#pragma once

#include "design/DesignWidget.h"
#include "design/ScanClock.h"
#include "overlay/NativeCard.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QTextEdit>

namespace wexora {

class Clock;
class NativeShieldModel;

// The colours of the shield cards: neon carries its own, every other skin the light card look.
struct NativeCardColors {
    QColor cardFill;
    QColor cardBorder;
    QColor pillFill;
    QColor peekBorder;
    QColor peekText;
    QColor shadow;

    static NativeCardColors of(const Skin& skin);
};

// The "查看" pill of a softened or notice card.
class NativePeekButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit NativePeekButton(QWidget* parent = nullptr);
    void setColors(const NativeCardColors& colors);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NativeCardColors m_colors;
};

// A card's text: plain, selectable, never focused, without a frame or background, set as the layout measures
// it (`setUpCardTextDocument`), so a word wider than the card wraps inside itself instead of being cut.
class NativeCardText : public QTextEdit {
    Q_OBJECT
public:
    explicit NativeCardText(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return toPlainText(); }
    // The height the text needs at this width.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
};

// One folded message's card, exactly as large as the card's rectangle: "正在处理" with a placeholder bar
// and the scan beam while the outcome is pending; "消息摘要", the "查看" pill and the softened or notice
// text (selectable) once it is there.
class NativeCardView : public DesignWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 12;

    NativeCardView(const NativeCard& card, NativeShieldModel& model, const Clock& clock, QWidget* parent = nullptr);

    const NativeCard& card() const { return m_card; }
    // A new value for the same id: redrawn in place.
    void setCard(const NativeCard& card);

    NativePeekButton* peekButton() const { return m_peek; }
    NativeCardText* textLabel() const { return m_text; }
    ScanClock& scanClock() { return m_scan; }
    NativeCardColors colors() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void onEnvironmentChanged() override;

private:
    void restyle();
    void placeChildren();

    NativeCard m_card;
    QPointer<NativeShieldModel> m_model;
    ScanClock m_scan;
    NativePeekButton* m_peek = nullptr;
    NativeCardText* m_text = nullptr;
};

} // namespace wexora

#pragma once

#include <QtWidgets/QAbstractButton>

namespace wexora {

// The look of every chip of the counter panel: a style choice (selected or not) or a plain action chip. Colours
// come from the agency palette of the nearest design scope; when both flags are set, selected wins.
class CounterChip : public QAbstractButton {
    Q_OBJECT
public:
    CounterChip(const QString& text, bool plain, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isPlain() const { return m_plain; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
    bool m_plain = false;
};

// The three dots of the edge meter: those at or below the current edge filled.
class CounterEdgeMeter : public QWidget {
    Q_OBJECT
public:
    explicit CounterEdgeMeter(QWidget* parent = nullptr);
    void setLevel(int level);
    int level() const { return m_level; }
    QSize sizeHint() const override { return {3 * 6 + 2 * 3, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_level = 2;
};

} // namespace wexora

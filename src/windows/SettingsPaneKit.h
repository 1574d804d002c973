#pragma once

#include "design/DesignWidget.h"
#include "design/FontWeight.h"

#include <QtWidgets/QAbstractButton>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace wexora {

// A line or wrapped paragraph of settings text in one of three palette colours.
class SettingsPaneText final : public DesignWidget {
    Q_OBJECT
public:
    enum class Tone { ink, muted, danger };

    SettingsPaneText(const QString& text, double size, FontWeight weight, Tone tone, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    Tone tone() const { return m_tone; }
    void setTone(Tone tone);
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;

    QString m_text;
    double m_size;
    FontWeight m_weight;
    Tone m_tone;
};

// A switch that shows a bound value and only asks for a change: a click reports the wanted value and the
// owner decides whether the shown value follows (a refused change leaves it as it was).
class SettingsPaneSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    SettingsPaneSwitch(const QString& accessibleLabel, QWidget* parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    QSize sizeHint() const override { return QSize(38, 22); }

signals:
    void changeRequested(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on = false;
};

// A button in the skinned secondary style whose text is in the palette's danger colour, for the actions that
// cannot be undone.
class SettingsDangerButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsDangerButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One settings row: the title over an optional subtitle on the left, the control on the right; 16 between
// the parts, 16 across and 11 down as inset.
class SettingsPaneRow final : public QWidget {
    Q_OBJECT
public:
    SettingsPaneRow(const QString& title, std::optional<QString> subtitle, QWidget* control, QWidget* parent = nullptr);

    SettingsPaneText* titleText() const { return m_title; }
    // Null when the row was built without a subtitle.
    SettingsPaneText* subtitleText() const { return m_subtitle; }
    QWidget* control() const { return m_control; }

private:
    SettingsPaneText* m_title;
    SettingsPaneText* m_subtitle = nullptr;
    QWidget* m_control;
};

// The card the rows sit on: radius 14, the palette's surface, a hairline outline; rows follow with no spacing.
class SettingsPaneCard final : public DesignWidget {
    Q_OBJECT
public:
    explicit SettingsPaneCard(QWidget* parent = nullptr);
    void addRow(QWidget* row);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace wexora

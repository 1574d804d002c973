#pragma once

#include "design/DesignWidget.h"
#include "design/FontWeight.h"
#include "design/Symbol.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>

#include <functional>
#include <optional>

class QMenu;

namespace wexora {

struct AgencyPalette;

// The palette colours the settings texts are drawn in.
enum class SettingsTone { ink, muted, soft, danger, success };

QColor settingsToneColor(const AgencyPalette& palette, SettingsTone tone);

// One line, or a wrapped paragraph, of settings text in a palette colour.
class SettingsText : public DesignWidget {
    Q_OBJECT

public:
    SettingsText(const QString& text, double size, FontWeight weight, SettingsTone tone, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    SettingsTone tone() const { return m_tone; }
    void setTone(SettingsTone tone);
    void setWrapping(bool wrapping);
    void setSymbol(std::optional<Symbol> symbol);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrapping; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont font() const;
    double symbolWidth() const;

    QString m_text;
    double m_size;
    FontWeight m_weight;
    SettingsTone m_tone;
    bool m_wrapping = false;
    std::optional<Symbol> m_symbol;
};

// The left side of a settings row: the title and, under it, an optional subtitle in smaller muted type.
class SettingsRowLabel : public QWidget {
    Q_OBJECT

public:
    SettingsRowLabel(const QString& title, const std::optional<QString>& subtitle, QWidget* parent = nullptr);

    QString title() const;
    // Empty when the row has no subtitle.
    QString subtitle() const;
    void setSubtitle(const std::optional<QString>& subtitle);
    SettingsText* subtitleText() const { return m_subtitle; }

private:
    SettingsText* m_title;
    SettingsText* m_subtitle;
};

// A switch-style toggle with no visible label; its accessibility label is the row's title.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit SettingsSwitch(const QString& accessibleLabel, QWidget* parent = nullptr);

    // Shows a value without reporting it as the user's change.
    void showValue(bool on);

signals:
    // Only the user's changes.
    void switched(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A menu picker of a few integer options with a hidden label: the button shows the chosen option's title and
// opens the options as a menu (popped up, not run in a loop of its own).
class SettingsMenuPicker : public QAbstractButton {
    Q_OBJECT

public:
    struct Option {
        qint64 value;
        QString title;
    };

    // `describe` titles a stored value that is none of the options (a damaged or older value), so the button
    // still says what is in force.
    SettingsMenuPicker(QList<Option> options, std::function<QString(qint64)> describe, QWidget* parent = nullptr);

    const QList<Option>& options() const { return m_options; }
    qint64 value() const { return m_value; }
    void setValue(qint64 value);
    QString currentTitle() const;
    // What choosing the option at `index` in the menu does.
    void choose(int index);
    QMenu* menu() const;

    QSize sizeHint() const override;

signals:
    // Only the user's choices.
    void chosen(qint64 value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openMenu();

    QList<Option> m_options;
    std::function<QString(qint64)> m_describe;
    qint64 m_value = 0;
    QPointer<QMenu> m_menu;
};

// A sidebar row: the category's symbol and title, the selected one on a rounded highlight.
class SettingsSidebarButton : public QAbstractButton {
    Q_OBJECT

public:
    SettingsSidebarButton(Symbol symbol, const QString& title, QWidget* parent = nullptr);

    bool selected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol m_symbol;
    bool m_selected = false;
};

// A plain rectangle in a palette colour (the window's background, the sidebar, the separator line).
class SettingsFill : public DesignWidget {
    Q_OBJECT

public:
    SettingsFill(std::function<QColor(const AgencyPalette&)> color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QColor(const AgencyPalette&)> m_color;
};

// The settings card: rows stacked with no spacing on a radius-14 surface with a 1-point outline.
class SettingsCard : public DesignWidget {
    Q_OBJECT

public:
    explicit SettingsCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace wexora

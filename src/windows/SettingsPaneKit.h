#pragma once

#include <QtWidgets/QAbstractButton>

#include <optional>

namespace wexora {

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

class SettingsRow;

// A settings row of the window's form (title over optional subtitle, control on the right), built without a view.
SettingsRow* settingsPaneRow(const QString& title, const std::optional<QString>& subtitle, QWidget* control);

} // namespace wexora

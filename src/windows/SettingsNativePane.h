#pragma once

#include <QtWidgets/QWidget>

#include <functional>

namespace wexora {

class NativeShieldCoordinator;
class SettingsText;
class SettingsView;
class StyledButton;

// "企业微信与钉钉": the native shield switch and, when there is a coordinator, the accessibility row.
QWidget* buildNativePane(SettingsView& view);

// Whether the process may use the desktop's accessibility, with the means to check again. It follows the
// coordinator's published trust on its own.
class NativeAccessRow : public QWidget {
    Q_OBJECT

public:
    // `trustCheck` is the accessibility layer's check, asked without a prompt; none answers "not trusted".
    NativeAccessRow(NativeShieldCoordinator& native, std::function<bool()> trustCheck, QWidget* parent = nullptr);

    // "授权": asks the trust check and writes its answer into the coordinator.
    void authorize();

    SettingsText* status() const { return m_status; }
    StyledButton* authorizeButton() const { return m_authorize; }
    StyledButton* settingsButton() const { return m_settings; }

private:
    void refresh();

    NativeShieldCoordinator& m_native;
    std::function<bool()> m_trustCheck;
    SettingsText* m_status = nullptr;
    StyledButton* m_authorize = nullptr;
    StyledButton* m_settings = nullptr;
};

} // namespace wexora
